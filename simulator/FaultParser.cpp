// Parser of the fault text; the grammar is in README.md. Any error rejects
// the whole text, so that a typo never leaves half a fault plan in force.
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>

#include "FaultPlan.h"
#include "ParseFailure.h"
#include "Replay.h"
#include "contract/AsciiText.h"

namespace sim
{

namespace
{

// A text from outside, in a reason: reasons go into the trace too.
std::string Ascii(const std::wstring& text)
{
    return InertAsciiEscaped(text.data(), text.size());
}

// The quotes show where the refused text begins and ends, so an empty piece appears as "" in a
// reason.
std::string Quoted(const std::wstring& text)
{
    return "\"" + Ascii(text) + "\"";
}

// An exception's own text, which may hold any byte, as plain ASCII.
std::string ExceptionText(const std::exception& e)
{
    std::string out;
    // The two bounds hold whether char is signed or not: a byte of 0x80 or more is either negative
    // or above 0x7E, and becomes '?' both ways.
    for (const char* c = e.what(); *c != '\0'; ++c)
        out += (*c >= 0x20 && *c < 0x7F) ? *c : '?';
    return out;
}

// Strips spaces, tabs and line ends at both ends and leaves inner ones alone: " a b " gives "a b".
// A text of nothing else gives an empty string, which ReadClauses takes as a clause to skip.
std::wstring Trim(const std::wstring& text)
{
    size_t begin = text.find_first_not_of(L" \t\r\n");
    if (begin == std::wstring::npos)
        return std::wstring();
    size_t end = text.find_last_not_of(L" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Lowers A to Z and nothing else, whatever the locale. A look-alike letter stays as it is, so it
// can't match a key or keyword by accident. The argument is a copy; the caller's text keeps its
// case for the reasons.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
    {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// ASCII digits only, because callers turn the character into a number by subtracting L'0'.
bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// The digit's value, or -1 for any other character; the readers use the -1 to find where the
// digits end.
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Decimal digits at text[at...], at least one; advances at.
unsigned long long ReadDecimal(const std::wstring& text, size_t& at, unsigned long long max,
                               const char* what)
{
    // Leaves at on the first character that is not a digit; what may follow is for the caller to
    // check. An at equal to the size is allowed and fails here with an empty quote, since substr
    // accepts that position.
    if (at >= text.size() || !IsDigit(text[at]))
        Fail(std::string("expected ") + what + " at " + Quoted(text.substr(at)));
    unsigned long long value = 0;
    while (at < text.size() && IsDigit(text[at]))
    {
        // Checked after each digit, so value is at most max before the next step. With the largest
        // max passed here, 0xFFFFFFFF, value * 10 + 9 stays far inside 64 bits and can't wrap past
        // the check.
        value = value * 10 + static_cast<unsigned>(text[at] - L'0');
        if (value > max)
            Fail(std::string(what) + " too large in " + Quoted(text));
        ++at;
    }
    return value;
}

// A decimal integer with an optional '-', or 0x followed by hex digits.
long long ReadInteger(const std::wstring& text, size_t& at, long long min, long long max,
                      const char* what)
{
    bool negative = false;
    if (at < text.size() && text[at] == L'-')
    {
        negative = true;
        ++at;
    }
    long long value = 0;
    // Needs a character after the '0', so a lone "0" goes to the decimal branch. "0x" with no
    // digit behind it is refused below rather than read as 0 with an 'x' left over.
    if (at + 1 < text.size() && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X'))
    {
        at += 2;
        if (at >= text.size() || HexValue(text[at]) < 0)
            Fail(std::string("expected hex digits for ") + what + " in " + Quoted(text));
        while (at < text.size() && HexValue(text[at]) >= 0)
        {
            value = value * 16 + HexValue(text[at]);
            // The same cap as the decimal branch: 32 bits. As it is tested at each digit, a long
            // row of hex digits can't overflow value.
            if (value > 0xFFFFFFFFLL)
                Fail(std::string(what) + " too large in " + Quoted(text));
            ++at;
        }
    }
    else
    {
        value = static_cast<long long>(ReadDecimal(text, at, 0xFFFFFFFFULL, what));
    }
    // The sign applies to both forms: "-0x10" gives -16. The magnitude is at most 0xFFFFFFFF, so
    // negating it can't overflow, and the caller's range is tested on the signed result.
    if (negative)
        value = -value;
    if (value < min || value > max)
        Fail(std::string(what) + " out of range in " + Quoted(text));
    return value;
}

// ReadInteger stops at the first character it can't use, so the whole text counts as a number only
// if at has reached the end: "12ab" stops at 2 and is refused.
long long WholeInteger(const std::wstring& text, long long min, long long max, const char* what)
{
    size_t at = 0;
    long long value = ReadInteger(text, at, min, max, what);
    if (at != text.size())
        Fail(std::string("expected ") + what + ", not " + Quoted(text));
    return value;
}

// For counts, which take neither a sign nor hex: "0x10" reads as 0, stops at the 'x' and is
// refused. The cast loses nothing, because max is itself an unsigned long.
unsigned long WholeCount(const std::wstring& text, unsigned long max, const char* what)
{
    size_t at = 0;
    unsigned long long value = ReadDecimal(text, at, max, what);
    if (at != text.size())
        Fail(std::string("expected ") + what + ", not " + Quoted(text));
    return static_cast<unsigned long>(value);
}

// [+-]digits[.digits] or [+-].digits, exactly; no exponent. The digits are
// gathered as an integer and divided once, which rounds correctly for any
// figure of up to 15 significant digits.
double WholeNumber(const std::wstring& text, const char* what)
{
    // Traced for "-12.50": negative is set, the mantissa grows to 1250 over 4 digits, 2 of them
    // decimals, and 1250 / 100 gives 12.5, returned as -12.5.
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
    {
        negative = text[at] == L'-';
        ++at;
    }
    unsigned long long mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; at < text.size(); ++at)
    {
        wchar_t c = text[at];
        // A second point is not taken here; it fails the digit test below, ends the loop early and
        // is refused because at is short of the end.
        if (c == L'.' && !point)
        {
            point = true;
            continue;
        }
        if (!IsDigit(c))
            break;
        // Fifteen digits keep the mantissa below 10^15, which a double holds exactly (it is exact
        // up to 2^53, about 9.007 * 10^15). Leading zeros count towards the fifteen too.
        if (++digits > 15)
            Fail(std::string("too many digits in ") + what + " " + Quoted(text));
        mantissa = mantissa * 10 + static_cast<unsigned>(c - L'0');
        if (point)
            ++decimals;
    }
    // No digits at all covers the empty text, a lone sign and a lone point.
    if (digits == 0 || at != text.size())
        Fail(std::string("expected a number for ") + what + ", not " + Quoted(text));
    double value = static_cast<double>(mantissa);
    if (decimals > 0)
        value /= std::pow(10.0, decimals);
    return negative ? -value : value;
}

struct NamedFailure
{
    const wchar_t* name;
    HRESULT hr;
};

constexpr NamedFailure kFailureNames[] = {
    {L"E_FAIL", E_FAIL},
    {L"E_UNEXPECTED", E_UNEXPECTED},
    {L"E_INVALIDARG", E_INVALIDARG},
    {L"E_OUTOFMEMORY", E_OUTOFMEMORY},
    {L"E_POINTER", E_POINTER},
    {L"E_NOTIMPL", E_NOTIMPL},
    {L"E_ACCESSDENIED", E_ACCESSDENIED},
    {L"E_ABORT", E_ABORT},
    {L"E_HANDLE", E_HANDLE},
};

// Tries the names first, in any case, then a hex code. ReadFailRule hands over everything after
// the ':', so the whole text must be the code.
HRESULT ReadFailureCode(const std::wstring& text)
{
    for (const NamedFailure& named : kFailureNames)
    {
        if (Lower(text) == Lower(named.name))
            return named.hr;
    }
    // Asks for the 0x prefix before WholeInteger sees the text, since that would also take a
    // decimal number.
    if (text.size() < 3 || text[0] != L'0' || (text[1] != L'x' && text[1] != L'X'))
        Fail("expected a failure code (0x8... or a name such as E_FAIL), not " + Quoted(text));
    // Goes through a 32-bit unsigned value so that the bits are kept: 0x80004005 becomes a
    // negative HRESULT, which is what the test below expects of a failure. 0x00000001 stays
    // positive and is refused.
    HRESULT hr = static_cast<HRESULT>(
        static_cast<unsigned long>(WholeInteger(text, 0, 0xFFFFFFFFLL, "failure code")));
    if (hr >= 0)
        Fail(Quoted(text) + " is not a failure code (the top bit must be set)");
    return hr;
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A character outside ASCII in a word that should be ASCII is named: a
// look-alike (a full-width O, a Cyrillic a) shows as the letter it copies.
std::string LookAlikeNote(const std::wstring& word)
{
    for (wchar_t c : word)
    {
        // Stops at the first such character: one is enough to explain why a word that looks right
        // is unknown.
        if (static_cast<unsigned long>(c) >= 0x80)
        {
            char note[64];
            std::snprintf(note, sizeof note, " (U+%04lX is not an ASCII letter)",
                          static_cast<unsigned long>(c));
            return note;
        }
    }
    return std::string();
}

// Moves at past the letters and leaves the rest, such as '(' or '@' or ':', to the caller. Callers
// that expect nothing but a name must check that at reached the end.
Operation ReadOperation(const std::wstring& text, size_t& at)
{
    size_t begin = at;
    while (at < text.size() && IsAsciiLetter(text[at]))
        ++at;
    Operation op;
    if (OperationFromName(text.data() + begin, at - begin, op))
        return op;
    // The name as a person sees it: letters and whatever looks like them.
    size_t end = at;
    // Widens the word for the reason only. If a look-alike comes first, the loop above took no
    // letter at all, and without this the reason would quote an empty name.
    while (end < text.size() &&
           (IsAsciiLetter(text[end]) || static_cast<unsigned long>(text[end]) >= 0x80))
        ++end;
    std::wstring name = text.substr(begin, end - begin);
    Fail("unknown operation " + Quoted(name) + LookAlikeNote(name));
}

// The "@N[xCOUNT]" of a rule, if there is one.
void ReadCalls(const std::wstring& value, size_t& at, unsigned long& from, unsigned long& count,
               const char* what)
{
    // Without an '@' both numbers keep the values the rule was made with; "@3" changes from alone,
    // and "@3x2" sets from to 3 and count to 2.
    if (at >= value.size() || value[at] != L'@')
        return;
    ++at;
    // Read as plain decimal because an 'x' here separates the two numbers and must not start a hex
    // one: "@0x5" reads a 0 and is refused by the next test.
    from = static_cast<unsigned long>(ReadDecimal(value, at, 0xFFFFFFFFUL, "call number"));
    if (from == 0)
        Fail("calls count from 1 in " + Quoted(value));
    if (at < value.size() && (value[at] == L'x' || value[at] == L'X'))
    {
        ++at;
        count = static_cast<unsigned long>(ReadDecimal(value, at, 0xFFFFFFFFUL, "number of calls"));
        if (count == 0)
            Fail(std::string("the number of ") + what + " calls must be at least 1 in " +
                 Quoted(value));
    }
}

// fail=OP[(ARG)][@N[xCOUNT]][:CODE]
FailRule ReadFailRule(const std::wstring& value)
{
    // The parts are read in one fixed order, each leaving at where the next begins. A part that is
    // left out keeps the default of FailRule, and whatever no part took is refused at the end.
    FailRule rule;
    size_t at = 0;
    rule.op = ReadOperation(value, at);
    if (at < value.size() && value[at] == L'(')
    {
        if (!OperationHasArgument(rule.op))
            Fail(std::string(OperationName(rule.op)) + " takes no argument to select");
        ++at;
        rule.hasArgument = true;
        // The range covers both ways of writing a 32-bit value: -1 and 0xFFFFFFFF end as the same
        // LONG, -1.
        rule.argument = static_cast<LONG>(
            ReadInteger(value, at, -2147483648LL, 0xFFFFFFFFLL, "argument"));
        if (at >= value.size() || value[at] != L')')
            Fail("expected ')' in " + Quoted(value));
        ++at;
    }
    ReadCalls(value, at, rule.from, rule.count, "failing");
    if (at < value.size() && value[at] == L':')
    {
        rule.hr = ReadFailureCode(value.substr(at + 1));
        // ReadFailureCode has either used the whole rest or failed, so nothing can be left over.
        at = value.size();
    }
    if (at != value.size())
        Fail("unexpected " + Quoted(value.substr(at)) + " in " + Quoted(value));
    return rule;
}

// The names must be in lower case, because ReadPumpRule compares them with lowered text.
struct NamedButton
{
    const wchar_t* name;
    Click click;
};

// The buttons a pump may click, in the order the reasons list them.
constexpr NamedButton kButtons[] = {
    {L"connect", Click::Connect}, {L"disconnect", Click::Disconnect}, {L"start", Click::Start},
    {L"close", Click::Close},     {L"about", Click::About},           {L"none", Click::None},
};

// "connect, disconnect, ... or none"
std::string KnownButtons()
{
    std::string names;
    constexpr size_t count = sizeof kButtons / sizeof kButtons[0];
    // The separator goes before a name: none before the first, " or " before the last, ", " before
    // the others.
    for (size_t i = 0; i < count; ++i)
        names += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + Ascii(kButtons[i].name);
    return names;
}

// pump=OP[@N[xCOUNT]]:BUTTON
PumpRule ReadPumpRule(const std::wstring& value)
{
    PumpRule rule;
    size_t at = 0;
    rule.op = ReadOperation(value, at);
    ReadCalls(value, at, rule.from, rule.count, "pumping");
    // Unlike the code of a fail rule, the button has no default, so the ':' is required.
    if (at >= value.size() || value[at] != L':')
        Fail("expected ':' and a button (" + KnownButtons() + ") in " + Quoted(value));
    std::wstring button = Lower(value.substr(at + 1));
    for (const NamedButton& named : kButtons)
    {
        if (button == named.name)
        {
            rule.click = named.click;
            return rule;
        }
    }
    // Quotes the button as it was written, not the lowered copy. Fail must not return: there is no
    // rule to give back here.
    Fail("the button is " + KnownButtons() + ", not " + Quoted(value.substr(at + 1)));
}

// Two forms: a bare delay, which sets the general one, and OP:delay, which sets the entry of that
// operation. Neither touches the other's fields, so both can stand in one plan; a repeated clause
// overwrites its own earlier value.
void ReadSlow(const std::wstring& value, FaultPlan& plan)
{
    constexpr unsigned long kMaxDelayMs = 60000;
    size_t colon = value.find(L':');
    if (colon == std::wstring::npos)
    {
        plan.slowAllSet = true;
        plan.slowAllMs = static_cast<DWORD>(
            WholeCount(value, kMaxDelayMs, "a delay in ms (at most 60000)"));
        return;
    }
    size_t at = 0;
    std::wstring name = value.substr(0, colon);
    Operation op = ReadOperation(name, at);
    // ReadOperation stops after the letters, so a known name with something behind it, a digit or
    // a space, gets this far and is refused here.
    if (at != name.size())
        Fail("unknown operation " + Quoted(name));
    // The operation's number is the index into both arrays, so they need an entry for each
    // Operation.
    plan.slowSet[static_cast<int>(op)] = true;
    plan.slowMs[static_cast<int>(op)] = static_cast<DWORD>(
        WholeCount(value.substr(colon + 1), kMaxDelayMs, "a delay in ms (at most 60000)"));
}

// "text" with the escapes \\ \" \0 and \uXXXX.
std::wstring ReadQuoted(const std::wstring& value)
{
    // The size test comes first: a single '"' would otherwise count as both the opening and the
    // closing quote.
    if (value.size() < 2 || value.front() != L'"' || value.back() != L'"')
        Fail("a name is null, empty or a text in double quotes, not " + Quoted(value));
    std::wstring out;
    // Runs from after the opening quote to before the closing one.
    for (size_t at = 1; at + 1 < value.size(); ++at)
    {
        wchar_t c = value[at];
        if (c == L'"')
            Fail("a '\"' inside a name must be written \\\" in " + Quoted(value));
        if (c != L'\\')
        {
            out += c;
            continue;
        }
        // The character after the '\' must lie before the closing quote, or the escape would use
        // up the quote that ends the text.
        if (at + 2 >= value.size())
            Fail("a '\\' ends the text " + Quoted(value));
        wchar_t e = value[++at];
        if (e == L'\\' || e == L'"')
        {
            out += e;
        }
        else if (e == L'0')
        {
            // A real NUL inside the text: the string carries its own length, so what follows the
            // NUL is kept.
            out += L'\0';
        }
        else if (e == L'u')
        {
            unsigned code = 0;
            for (int k = 0; k < 4; ++k)
            {
                int digit = at + 1 + 1 < value.size() ? HexValue(value[at + 1]) : -1;
                if (digit < 0)
                    Fail("\\u needs four hex digits in " + Quoted(value));
                code = code * 16 + static_cast<unsigned>(digit);
                ++at;
            }
            out += static_cast<wchar_t>(code);
        }
        else
        {
            Fail("unknown escape \\" + Ascii(std::wstring(1, e)) + " in " + Quoted(value) +
                 " (known: \\\\ \\\" \\0 \\uXXXX)");
        }
    }
    return out;
}

// The words let a plan set limits that are no ordinary number. Other texts go through WholeNumber,
// whose 15 digits keep the value well within a float's range, though the cast may round it.
float ReadLimit(const std::wstring& value)
{
    std::wstring lower = Lower(value);
    if (lower == L"nan")
        return std::numeric_limits<float>::quiet_NaN();
    if (lower == L"inf" || lower == L"+inf")
        return std::numeric_limits<float>::infinity();
    if (lower == L"-inf")
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(WholeNumber(value, "a limit"));
}

// What a clause gives its reader: the key as written in lower case, the
// value without the spaces around it, and the value in lower case.
struct Clause
{
    std::wstring key;
    std::wstring value;
    // For comparing with keywords only. Texts whose case matters, such as a quoted name, must be
    // read from value.
    std::wstring word;
};

void ReadFail(const Clause& clause, FaultPlan& plan)
{
    // Rules add up in the order of the text, where most other clauses overwrite what an earlier
    // one of their kind set.
    plan.failures.push_back(ReadFailRule(clause.value));
}

void ReadPump(const Clause& clause, FaultPlan& plan)
{
    plan.pumps.push_back(ReadPumpRule(clause.value));
}

void ReadCreate(const Clause& clause, FaultPlan& plan)
{
    if (clause.word == L"null")
        plan.createNull = true;
    else if (clause.word == L"same")
        plan.createSame = true;
    else
        Fail("create is null or same, not " + Quoted(clause.value));
}

void ReadSlowClause(const Clause& clause, FaultPlan& plan)
{
    ReadSlow(clause.value, plan);
}

void ReadScan(const Clause& clause, FaultPlan& plan)
{
    const std::wstring& word = clause.word;
    if (word == L"empty")
        plan.scan = ScanFault::EmptyString;
    else if (word == L"null")
        plan.scan = ScanFault::NullString;
    else if (word == L"none")
        plan.scan = ScanFault::Nothing;
    else if (word == L"i4")
        plan.scan = ScanFault::Integer;
    else if (word == L"ui1")
        plan.scan = ScanFault::Byte;
    else
        Fail("scan is empty, null, none, i4 or ui1, not " + Quoted(clause.value));
    // Cleared here as in ReadTarget, so scan bytes already marked in the plan give way to this
    // clause; the order of clauses therefore matters.
    plan.scanBytesSet = false;
}

void ReadTarget(const Clause& clause, FaultPlan& plan)
{
    plan.scanBytesSet = false;
    plan.targetSet = true;
    // Takes hex as well as decimal: 0x5A and 90 are the same address.
    plan.target = static_cast<BYTE>(WholeInteger(clause.value, 0, 255, "a target address 0..255"));
}

void ReadDevice(const Clause& clause, FaultPlan& plan)
{
    if (clause.word == L"none")
        plan.device = DeviceFault::NoObject;
    else if (clause.word == L"noidentity")
        plan.device = DeviceFault::NoIdentity;
    else
        Fail("device is none or noidentity, not " + Quoted(clause.value));
}

void ReadName(const Clause& clause, FaultPlan& plan)
{
    plan.nameSet = true;
    // Null and empty both leave the name empty; nameNull tells them apart. The quoted text "null"
    // is an ordinary name, because word still has its quotes and so doesn't match.
    plan.nameNull = clause.word == L"null";
    plan.name = (clause.word == L"null" || clause.word == L"empty") ? std::wstring()
                                                                    : ReadQuoted(clause.value);
}

void ReadChannel(const Clause& clause, FaultPlan& plan)
{
    // The table sends just tobj1 and tamb here, so anything but the first is tamb. Another key
    // given this reader needs a case of its own.
    int channel = clause.key == L"tobj1" ? kTobj1 : kTamb;
    plan.channelSet[channel] = true;
    plan.channelCelsius[channel] = WholeNumber(clause.value, "a temperature in degrees C");
    // A fixed temperature replaces the values recorded for this channel so far and leaves the
    // other channel's alone.
    plan.recorded[channel].clear();
}

void ReadLimitClause(const Clause& clause, FaultPlan& plan)
{
    const std::wstring& key = clause.key;
    // The last branch stands for tambmax, the one key left of the four that the table sends here.
    int limit = key == L"tobj1min"   ? kTobjMin
                : key == L"tobj1max" ? kTobjMax
                : key == L"tambmin"  ? kTambMin
                                     : kTambMax;
    plan.limitSet[limit] = true;
    plan.limit[limit] = ReadLimit(clause.value);
}

void ReadUnplug(const Clause& clause, FaultPlan& plan)
{
    plan.unplugSet = true;
    plan.unplugAfterReads = WholeCount(clause.value, 0xFFFFFFFFUL, "a number of reads");
}

void ReadLeak(const Clause& clause, FaultPlan& plan)
{
    if (clause.word == L"module")
        plan.leak[kLeakModule] = true;
    else if (clause.word == L"device")
        plan.leak[kLeakDevice] = true;
    else if (clause.word == L"runtime")
        plan.leak[kLeakRuntime] = true;
    else
        Fail("leak is module, device or runtime, not " + Quoted(clause.value));
}

void ReadReplay(const Clause& clause, FaultPlan& plan)
{
    std::string error;
    // Writes straight into the plan it is given, which is the one still being parsed, so a replay
    // that fails halfway is dropped with the rest. Its reason is passed on as this clause's.
    if (!LoadReplay(clause.value, plan, error))
        Fail(error);
}

// Ties a key to its reader. All readers share one signature, so a new clause needs a reader and a
// row in the table, and the list of known keys follows by itself. The name must be in lower case,
// as the key is lowered before the search.
struct ClauseKey
{
    const wchar_t* name;
    void (*read)(const Clause& clause, FaultPlan& plan);
};

// Every key of the grammar, in the order the unknown-key reason lists them.
constexpr ClauseKey kClauseKeys[] = {
    {L"fail", ReadFail},
    {L"pump", ReadPump},
    {L"create", ReadCreate},
    {L"slow", ReadSlowClause},
    {L"scan", ReadScan},
    {L"target", ReadTarget},
    {L"device", ReadDevice},
    {L"name", ReadName},
    {L"tobj1", ReadChannel},
    {L"tamb", ReadChannel},
    {L"tobj1min", ReadLimitClause},
    {L"tobj1max", ReadLimitClause},
    {L"tambmin", ReadLimitClause},
    {L"tambmax", ReadLimitClause},
    {L"unplug", ReadUnplug},
    {L"leak", ReadLeak},
    {L"replay", ReadReplay},
};

std::string KnownKeys()
{
    std::string names;
    for (const ClauseKey& key : kClauseKeys)
    {
        if (!names.empty())
            names += ' ';
        names += Ascii(key.name);
    }
    return names;
}

void ReadClause(const std::wstring& text, FaultPlan& plan)
{
    // Splits at the first '=', so the value may contain more of them.
    size_t equals = text.find(L'=');
    if (equals == std::wstring::npos)
        Fail("expected key=value");
    Clause clause;
    clause.key = Lower(Trim(text.substr(0, equals)));
    clause.value = Trim(text.substr(equals + 1));
    clause.word = Lower(clause.value);
    for (const ClauseKey& key : kClauseKeys)
    {
        if (clause.key == key.name)
        {
            key.read(clause, plan);
            return;
        }
    }
    Fail("unknown key " + Quoted(clause.key) + LookAlikeNote(clause.key) +
         " (known: " + KnownKeys() + ")");
}

// Splits at ';' outside double quotes; a '\' inside quotes protects the
// next character.
std::vector<std::wstring> SplitClauses(const std::wstring& text)
{
    // Starts with one empty piece so that back() is valid from the first character. Empty pieces
    // are kept: "a=1;;b=2" gives three.
    std::vector<std::wstring> clauses(1);
    bool quoted = false;
    for (size_t at = 0; at < text.size(); ++at)
    {
        wchar_t c = text[at];
        // Keeps the '\' as well as the character behind it, since ReadQuoted decodes the escape
        // later. In "a\";b" the protected quote doesn't end the text, so the ';' stays inside.
        // Outside quotes a '\' is an ordinary character.
        if (quoted && c == L'\\' && at + 1 < text.size())
        {
            clauses.back() += c;
            clauses.back() += text[++at];
            continue;
        }
        if (c == L'"')
            quoted = !quoted;
        if (c == L';' && !quoted)
        {
            clauses.emplace_back();
            continue;
        }
        clauses.back() += c;
    }
    if (quoted)
        Fail("a double quote is not closed");
    return clauses;
}

// One clause read into the plan; the reason when it is refused, or empty.
std::string ClauseReason(const std::wstring& clause, FaultPlan& plan)
{
    try
    {
        ReadClause(clause, plan);
    }
    catch (const ParseFailure& e)
    {
        // The reason must not be empty, because ReadClauses takes an empty one to mean that the
        // clause was accepted.
        return e.message;
    }
    catch (const std::bad_alloc&)
    {
        // Has to come before std::exception, its base class, or running out of memory would be
        // reported as a fault of this clause. ParseFaults catches it and names the cause.
        throw;
    }
    catch (const std::exception& e)
    {
        return "internal error: " + ExceptionText(e);
    }
    return std::string();
}

// Every clause read into a plan of its own, which becomes the plan only when
// all of them were read.
bool ReadClauses(const std::wstring& text, FaultPlan& plan, std::string& error)
{
    FaultPlan parsed;
    std::vector<std::wstring> clauses;
    try
    {
        clauses = SplitClauses(text);
    }
    catch (const ParseFailure& e)
    {
        error = e.message;
        return false;
    }
    for (size_t i = 0; i < clauses.size(); ++i)
    {
        std::wstring clause = Trim(clauses[i]);
        // Blank pieces are skipped, so a ';' at the end does no harm, but they still count: in
        // "a=1;;b=2" a refusal of the last names clause 3. Reading stops at the first refusal.
        if (clause.empty())
            continue;
        std::string reason = ClauseReason(clause, parsed);
        if (!reason.empty())
        {
            error = "clause " + std::to_string(i + 1) + " " + Quoted(clause) + ": " + reason;
            return false;
        }
    }
    // The one place the caller's plan changes. It is replaced whole, not merged: nothing of the
    // former plan remains, and a text without clauses yields a default plan.
    plan = std::move(parsed);
    return true;
}

}  // namespace

// Returns true with the new plan, or false with the reason in error and the caller's plan as it
// was. On success error is not touched, so the return value tells the outcome, not the text.
// Standard exceptions end here as a reason instead of reaching the caller.
bool ParseFaults(const std::wstring& text, FaultPlan& plan, std::string& error)
{
    try
    {
        return ReadClauses(text, plan, error);
    }
    catch (const std::bad_alloc&)
    {
        error = "out of memory while reading the fault text";
        return false;
    }
    catch (const std::exception& e)
    {
        error = "internal error while reading the fault text: " + ExceptionText(e);
        return false;
    }
}

}  // namespace sim
