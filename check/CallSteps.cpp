/*
 * Turns the outcome of component calls that have already been made into Step records for the
 * report. Each builder receives a call's HRESULT and output values, and fills in the call's text,
 * what was delivered in words, and the same facts as named JSON values. Except for releases, they
 * start from CallStep, which marks a failed HRESULT as the problem; the specific builders then add
 * detail or a more precise problem. The limit and reading steps also repeat the program's display
 * arithmetic, so that a step says what its labels and bars would show.
 */
#include "CallSteps.h"

#include <oleauto.h>

#include <cstdio>

#include "SystemText.h"
#include "device/AnsiName.h"
#include "device/ModuleProtocol.h"
#include "device/Temperature.h"

namespace
{
// The cast to unsigned long matches the %lX in the format, which pads to eight digits.
std::string Pointer(const void* p)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08lX",
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(p)));
    return text;
}

// "U+0044 U+0075 ...": code points, a surrogate pair as one.
std::string CodePoints(const wchar_t* pszText, size_t nLength)
{
    std::string text;
    for (size_t i = 0; i < nLength; ++i)
    {
        unsigned nCode = pszText[i];
        // The length test comes before the look at the next unit, so a high surrogate at the very
        // end reads nothing beyond the text. An unpaired surrogate is printed as its own value.
        if (nCode >= 0xD800 && nCode < 0xDC00 && i + 1 < nLength && pszText[i + 1] >= 0xDC00 &&
            pszText[i + 1] < 0xE000)
        {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600.
            nCode = 0x10000 + ((nCode - 0xD800) << 10) + (pszText[i + 1] - 0xDC00);
            ++i;
        }
        char code[16];
        std::snprintf(code, sizeof code, "%sU+%04X", text.empty() ? "" : " ", nCode);
        text += code;
    }
    return text;
}

const char* VariantTypeName(VARTYPE vt)
{
    switch (vt)
    {
    case VT_EMPTY:
        return "VT_EMPTY";
    case VT_NULL:
        return "VT_NULL";
    case VT_I2:
        return "VT_I2";
    case VT_I4:
        return "VT_I4";
    case VT_R4:
        return "VT_R4";
    case VT_R8:
        return "VT_R8";
    case VT_BSTR:
        return "VT_BSTR";
    case VT_BOOL:
        return "VT_BOOL";
    case VT_UI1:
        return "VT_UI1";
    case VT_UI2:
        return "VT_UI2";
    case VT_UI4:
        return "VT_UI4";
    case VT_I1:
        return "VT_I1";
    case VT_INT:
        return "VT_INT";
    case VT_UINT:
        return "VT_UINT";
    default:
        // A type combined with VT_BYREF or VT_ARRAY matches no case and ends here too. VariantType
        // adds the number, so VT_BYREF | VT_I2 still reads "VT_? (16386)".
        return "VT_?";
    }
}

std::string VariantType(VARTYPE vt)
{
    return std::string(VariantTypeName(vt)) + " (" + std::to_string(vt) + ")";
}

std::string HexBytes(const BYTE* pBytes, size_t cb)
{
    std::string text;
    for (size_t i = 0; i < cb; ++i)
    {
        // Exactly a space, two digits and the terminator.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", pBytes[i]);
        text += hex;
    }
    return text;
}

// A text for a line of its own: control characters (an embedded NUL
// above all) as \uXXXX.
std::string Printable(const std::string& utf8)
{
    std::string text;
    for (const char ch : utf8)
    {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass for control characters; as unsigned they are 0x80 or more and are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            text += escape;
        }
        else
        {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// The program's own number texts.
std::string Formatted(const char* pszFormat, double value)
{
    CString strText;
    strText.Format(pszFormat, value);
    return static_cast<LPCSTR>(strText);
}

// The data bytes of a VARIANT, whatever its type: where bVal starts.
const BYTE* DataBytes(const VARIANT& var)
{
    return reinterpret_cast<const BYTE*>(&var.bVal);
}

// Besides returning the text, this records "bytes" in the step, for a VT_BSTR only. VT_EMPTY adds
// nothing; another type shows its first eight data bytes.
std::string ScanBytesText(const VARIANT& targets, Step& step)
{
    if (targets.vt != VT_BSTR)
        return targets.vt == VT_EMPTY ? std::string() : ", data " + HexBytes(DataBytes(targets), 8);
    // The string is a container for raw bytes, so its length is taken in bytes: an odd count and
    // zero bytes inside both survive. Two bytes 03 07 give ", 2 bytes: 03 07".
    const UINT cb = targets.bstrVal ? ::SysStringByteLen(targets.bstrVal) : 0;
    const std::string bytes = HexBytes(reinterpret_cast<const BYTE*>(targets.bstrVal), cb);
    step.Value("bytes", JsonString(bytes));
    if (targets.bstrVal == nullptr)
        return ", a null string";
    return ", " + std::to_string(cb) + " byte" + (cb == 1 ? "" : "s") +
           (cb > 0 ? ": " + bytes : std::string());
}
}  // namespace

Step CallStep(Stage stage, std::string call, HRESULT hr)
{
    Step step;
    step.stage = stage;
    step.call = std::move(call);
    step.SetResult(hr);
    if (FAILED(hr))
        step.problem = "the call failed";
    return step;
}

std::string CallText(const char* pszOperation, LONG nArgument)
{
    return std::string(pszOperation) + "(" + std::to_string(nArgument) + ")";
}

// The address goes into the text alone; the JSON value says only whether there was an object. Both
// follow the pointer, not the HRESULT.
Step ObjectStep(Stage stage, std::string call, HRESULT hr, const char* pszInterface,
                const void* pObject)
{
    Step step = CallStep(stage, std::move(call), hr);
    step.delivered = pObject ? std::string(pszInterface) + " " + Pointer(pObject) : "no object";
    step.Value("object", JsonBool(pObject != nullptr));
    return step;
}

// Release returns a count, not an HRESULT, so this step does not start from CallStep. A count
// above zero is normal until the final release.
Step ReleaseStep(Stage stage, const char* pszWhat, ULONG nCount, bool bFinal)
{
    Step step;
    step.stage = stage;
    step.call = std::string("Release(") + pszWhat + ")";
    step.delivered = "returns " + std::to_string(nCount);
    step.Value("count", JsonInteger(nCount));
    if (bFinal && nCount != 0)
    {
        step.problem = "a reference is left after the last release: a leak in the component";
        step.consequence = "the program goes on, but the component keeps the object alive";
    }
    return step;
}

Step NameStep(HRESULT hr, BSTR bstrName)
{
    Step step = CallStep(Stage::Connection, "GetName(&name)", hr);
    CString strStatus("Connected to ");
    AppendAnsiName(strStatus, bstrName);
    const std::string status = Utf8FromAnsi(strStatus);
    const size_t nLength = bstrName ? ::SysStringLen(bstrName) : 0;
    if (bstrName == nullptr)
        step.delivered = "no name";
    else
        step.delivered = "\"" + Printable(Utf8(bstrName, nLength)) + "\" = [" +
                         CodePoints(bstrName, nLength) + "]";
    step.delivered += "; the status line shows \"" + Printable(status) + "\"";
    step.Value("name", bstrName ? JsonString(Utf8(bstrName, nLength)) : JsonValue());
    step.Value("codePoints", JsonString(bstrName ? CodePoints(bstrName, nLength) : ""));
    step.Value("statusLine", JsonString(status));
    if (SUCCEEDED(hr) && bstrName == nullptr)
        step.problem = "succeeded without a name";
    // Set on success and failure alike.
    step.consequence = "the program connects, and its status line shows \"" + Printable(status) +
                       "\"";
    return step;
}

Step ScanStep(HRESULT hr, BYTE nFound, const VARIANT& targets)
{
    Step step = CallStep(
        Stage::Limits, "Scan(&found, " + std::to_string(ModuleProtocol::kScanKind) + ", &targets)",
        hr);
    // Recorded before the failure check, so a failed call also shows what its output arguments
    // held.
    step.delivered = "found " + std::to_string(nFound) + ", " + VariantType(targets.vt);
    step.Value("found", JsonInteger(nFound));
    step.Value("vt", JsonInteger(targets.vt));
    step.delivered += ScanBytesText(targets, step);
    // Leaves CallStep's problem in place; the type check below would replace it.
    if (FAILED(hr))
        return step;
    // A null string has byte length 0 and takes the other branch, so the first byte is read only
    // when there is one.
    if (targets.vt == VT_BSTR && ::SysStringByteLen(targets.bstrVal) > 0)
        step.delivered += "; the program selects target 0x" +
                          HexBytes(reinterpret_cast<const BYTE*>(targets.bstrVal), 1);
    else
        step.problem = "not a VT_BSTR with at least one byte (the program makes this E_UNEXPECTED)";
    return step;
}

Step LimitStep(const LimitInfo& limit, HRESULT hr, const VARIANT& value)
{
    Step step = CallStep(Stage::Limits,
                         "GetConfigValue(" + std::to_string(limit.nValue) + ", &value)", hr);
    // The program takes the first four data bytes, where VT_R4 keeps its
    // value, whatever the type.
    const float fLimit = value.fltVal;
    // A lower limit that arrives as VT_I4 100 is a tiny fraction when its bits are read as a
    // float, and gets the label "0".
    const double bound = limit.bUpper ? UpperLimitPlusHalf(fLimit) : static_cast<double>(fLimit);
    const std::string label = Formatted("%.0f", bound);
    // The label is rounded but the bar end is truncated, so they can differ: a lower limit of 20.7
    // has the label "21" and the bar end 20.
    const std::int32_t nBarEnd = TruncateToInt32(bound);
    step.delivered = VariantType(value.vt) + " " + FloatText(fLimit) + ": " + limit.pszChannel +
                     (limit.bUpper ? " upper" : " lower") + " limit; label \"" + label +
                     "\", bar " + (limit.bUpper ? "high" : "low") + " end " +
                     std::to_string(nBarEnd);
    step.Value("vt", JsonInteger(value.vt));
    step.Value("value", JsonNumber(fLimit));
    step.Value("valueText", JsonString(FloatText(fLimit)));
    step.Value("label", JsonString(label));
    step.Value("barEnd", JsonInteger(nBarEnd));
    if (value.vt == VT_EMPTY)
        step.problem = "succeeded without a value";
    else if (value.vt != VT_R4)
        step.problem = "not VT_R4; the program reads its first four data bytes as a float";
    return step;
}

Step ReadingStep(const ChannelInfo& channel, const ReadingResult& reading)
{
    // The tick number tells repeated reads of one register apart.
    Step step = CallStep(Stage::Readings,
                         "ReadRaw(" + std::to_string(channel.nRegister) + ", &raw) tick " +
                             std::to_string(reading.nTick),
                         reading.hr);
    const float fCelsius = RawToCelsius(reading.nRaw);
    const bool bWithin = IsWithinLimits(fCelsius, reading.fLower, reading.fUpper);
    // Both conditions are needed, since the conversion above also runs on the raw value of a
    // failed read.
    const bool bShown = SUCCEEDED(reading.hr) && bWithin;
    const std::string shown = bShown ? Formatted("%.1f", static_cast<double>(fCelsius)) : "---";
    // Without a value to show, the bar rests at the lower limit. With limits 0 to 50, a reading of
    // 61.5 shows "---" and bar 0, while 21.96 shows "22.0" and bar 21.
    const std::int32_t nBar = TruncateToInt32(bShown ? fCelsius : reading.fLower);
    // A failed read gets no "raw" or "celsius" value and keeps the problem from CallStep; its
    // time, shown text and bar are still recorded.
    if (SUCCEEDED(reading.hr))
    {
        step.delivered = "raw " + std::to_string(reading.nRaw) + " = " + FloatText(fCelsius) + " C";
        if (!bWithin)
        {
            step.delivered += ", outside " + FloatText(reading.fLower) + ".." +
                              FloatText(reading.fUpper);
            step.problem = "the reading is outside the channel's limits";
        }
        step.delivered += "; ";
        step.Value("raw", JsonInteger(reading.nRaw));
        step.Value("celsius", JsonNumber(fCelsius));
    }
    step.delivered += std::string(channel.pszName) + " shows \"" + shown + "\", bar at " +
                      std::to_string(nBar);
    step.Value("ms", JsonInteger(reading.nMs));
    step.Value("shown", JsonString(shown));
    step.Value("bar", JsonInteger(nBar));
    return step;
}
