#pragma once

#include <string>

// Fixed-notation text of a double, as CString::Format gives it for "%.Nf".
// The C runtime's printf cannot be used: its digits differ from the ones the
// program must show (it rounds exact ties to even, so 26.25 becomes "26.2").
//
// The digits come from the value's exact decimal expansion cut to its first
// 17 significant digits, the 17th rounded half up by the 18th digit alone;
// that 17-digit value is then rounded to `decimals` decimals half away from
// zero. Digits past the 17th show as zeros in large numbers
// (2^63 gives "9223372036854775800").
//
// - A minus sign whenever the sign bit is set, also when the text rounds to
//   zero and for -0.0 ("-0.0"); never a plus sign, never leading spaces.
// - A magnitude below 1 shows a single 0 before the point.
// - With 0 decimals there is no decimal point; a negative `decimals` counts
//   as 0.
// - Infinities give "inf" and "-inf"; every NaN gives "nan", whatever its
//   sign bit and payload, and `decimals` does not apply to them.
std::string AfxFormatFixed(double value, int decimals);
