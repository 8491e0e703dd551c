#include "Replay.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <vector>

#include "LocalPath.h"
#include "ParseFailure.h"
#include "contract/AsciiText.h"

namespace sim
{

namespace
{

// The path as written in the fault text, without the double quotes it may
// have around it (LocalPath takes a Unix path as under Z:).
std::wstring Unquoted(std::wstring path)
{
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    return path;
}

// The whitespace that separates words; every one of them is also what makes
// a line blank, so that no line can be neither blank nor hold a word.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size())
    {
        while (at < line.size() && IsSpace(line[at]))
            ++at;
        size_t begin = at;
        while (at < line.size() && !IsSpace(line[at]))
            ++at;
        // Whitespace at the end of a line leaves begin equal to at. Without this test it would add
        // an empty word and upset the word counts that the readers check. The '\r' of a CRLF line
        // disappears the same way.
        if (at > begin)
            words.push_back(line.substr(begin, at - begin));
    }
    return words;
}

// The code point of the UTF-8 sequence at text[at], advancing at past it;
// -1 (and one byte) for a byte that starts no valid sequence.
long DecodeUtf8(const std::string& text, size_t& at)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    int length = lead >= 0xF0 && lead < 0xF5   ? 4
                 : lead >= 0xE0                ? 3
                 : lead >= 0xC2 && lead < 0xE0 ? 2
                                               : 0;
    // Leads from 0xF5 up also pass the >= 0xE0 test above and would get length 3, but no valid
    // sequence starts with them.
    if (lead >= 0xF5)
        length = 0;
    if (length == 0 || at + static_cast<size_t>(length) > text.size())
    {
        ++at;
        return -1;
    }
    // The mask keeps the payload bits of the lead: for length 3, 0x7F >> 3 is 0x0F. E2 82 AC then
    // goes 0x2, 0x82, 0x20AC as each following byte adds six bits.
    long code = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
    {
        unsigned char next = static_cast<unsigned char>(text[at + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80)
        {
            // Only the lead is skipped, so the byte that broke the sequence is looked at again as
            // a possible start of its own.
            ++at;
            return -1;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length: the least code point that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as an overlong form. The surrogates D800 to DFFF are refused
    // too, as UTF-8 does not encode them.
    const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
    {
        ++at;
        return -1;
    }
    at += static_cast<size_t>(length);
    return code;
}

// Bytes of the file for a reason, so that the trace stays plain ASCII that
// no shell acts on: printable ASCII as it is but for '\' (escaped with '\')
// and the characters InertAsciiEscaped escapes ('"' among them), which are
// written \xNN as every other byte outside printable ASCII; a character
// written in UTF-8 as \uXXXX (\U00XXXXXX beyond the first plane).
std::string Escaped(const std::string& bytes)
{
    std::string out;
    char escape[16];
    for (size_t at = 0; at < bytes.size();)
    {
        char c = bytes[at];
        if (c == '\\')
        {
            out += "\\\\";
            ++at;
            continue;
        }
        if (IsInertAscii(static_cast<wchar_t>(c)))
        {
            out += c;
            ++at;
            continue;
        }
        unsigned char byte = static_cast<unsigned char>(c);
        long code = -1;
        if (byte >= 0x80)
            code = DecodeUtf8(bytes, at);
        else
            ++at;
        if (code > 0xFFFF)
            std::snprintf(escape, sizeof escape, "\\U%08lX", code);
        else if (code >= 0)
            std::snprintf(escape, sizeof escape, "\\u%04lX", code);
        else
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
        out += escape;
    }
    return out;
}

std::string Quoted(const std::string& bytes)
{
    return "\"" + Escaped(bytes) + "\"";
}

// A character outside ASCII that looks like one of the format's letters
// (a full-width O, a Cyrillic a) is named, since it shows as the letter.
std::string NonAsciiNote(const std::string& word)
{
    for (size_t at = 0; at < word.size();)
    {
        if (static_cast<unsigned char>(word[at]) < 0x80)
        {
            ++at;
            continue;
        }
        long code = DecodeUtf8(word, at);
        char note[64];
        // Only the first such character is noted. After a -1, DecodeUtf8 has advanced by exactly
        // one byte, so word[at - 1] is the offending byte.
        if (code >= 0)
            std::snprintf(note, sizeof note, " (U+%04lX is not an ASCII character)", code);
        else
            std::snprintf(note, sizeof note, " (a byte 0x%02X that is not ASCII)",
                          static_cast<unsigned>(static_cast<unsigned char>(word[at - 1])));
        return note;
    }
    return std::string();
}

int DigitValue(char c, int base)
{
    int value = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    // One test serves both bases: 'a' is 10, which passes for base 16 and fails for base 10, while
    // the 99 of a non-digit fails for both.
    return value < base ? value : -1;
}

// Decimal with an optional '-', or 0x and hex digits; the whole word.
long long Integer(const std::string& word, long long min, long long max, const char* what)
{
    // A bare "0x" is too short to be hex, so it is read as decimal and fails at the 'x'. A sign
    // goes with decimal only: "-0x10" fails in the same way.
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    bool negative = !hex && !word.empty() && word[0] == '-';
    size_t at = hex ? 2 : negative ? 1 : 0;
    // An empty word or a lone "-" has no digits left and is invalid from the start.
    bool valid = at < word.size();
    unsigned long long value = 0;
    for (; valid && at < word.size(); ++at)
    {
        int digit = DigitValue(word[at], hex ? 16 : 10);
        value = value * (hex ? 16u : 10u) + static_cast<unsigned>(digit);
        // Checked after every digit, so a long word stops the loop before value can wrap: it is at
        // most 0xFFFFFFFF when multiplied by 16. A digit of -1 makes a meaningless sum, but it
        // also clears valid, and the sum is then not used.
        valid = digit >= 0 && value <= 0xFFFFFFFFull;
    }
    long long signedValue = negative ? -static_cast<long long>(value)
                                     : static_cast<long long>(value);
    if (!valid || signedValue < min || signedValue > max)
        Fail(std::string("expected ") + what + ", not " + Quoted(word));
    return signedValue;
}

// Decimal is refused even where its value would fit. 0x80070005 passes through 32 unsigned bits to
// become the negative HRESULT -2147024891; 0x00000001 stays positive, which is a success code, and
// is refused.
HRESULT FailureCode(const std::string& word)
{
    if (word.size() < 3 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X'))
        Fail("expected a failure code 0x8..., not " + Quoted(word));
    HRESULT hr = static_cast<HRESULT>(
        static_cast<unsigned long>(Integer(word, 0, 0xFFFFFFFFLL, "a failure code")));
    if (hr >= 0)
        Fail(Quoted(word) + " is not a failure code (the top bit must be set)");
    return hr;
}

float Limit(const std::string& word)
{
    if (word == "nan")
        return std::numeric_limits<float>::quiet_NaN();
    if (word == "inf")
        return std::numeric_limits<float>::infinity();
    if (word == "-inf")
        return -std::numeric_limits<float>::infinity();
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    // strtod stops at the first character it cannot use, so end must be at the terminator for the
    // whole word to be a number. An empty word would pass that test, hence its own check.
    if (word.empty() || *end != '\0')
        Fail("expected a limit (a number, nan, inf or -inf), not " + Quoted(word));
    return static_cast<float>(value);
}

// "text" with the escapes \\ \" \0 and \uXXXX: the rest of the line.
std::wstring QuotedName(const std::string& text)
{
    // The size test matters for a lone quote, which is both the front and the back of the text.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        Fail("a name is null or a text in double quotes");
    std::wstring name;
    for (size_t at = 1; at + 1 < text.size(); ++at)
    {
        char c = text[at];
        if (c != '\\')
        {
            // The byte becomes the character of the same number. Going through unsigned char keeps
            // 0xE9 at U+00E9, where a signed char would be sign-extended.
            name += static_cast<wchar_t>(static_cast<unsigned char>(c));
            continue;
        }
        // The only character left is the closing quote, which must not be taken as an escaped one:
        // in "a\" the backslash is at 2 and the size is 4.
        if (at + 2 >= text.size())
            Fail("a '\\' ends the name");
        char e = text[++at];
        if (e == '\\' || e == '"')
        {
            name += static_cast<wchar_t>(e);
        }
        else if (e == '0')
        {
            name += L'\0';
        }
        else if (e == 'u' && at + 4 < text.size())
        {
            name += static_cast<wchar_t>(
                Integer("0x" + text.substr(at + 1, 4), 0, 0xFFFF, "\\u and four hex digits"));
            at += 4;
        }
        else
        {
            Fail("unknown escape \\" + Escaped(std::string(1, e)) + " in the name");
        }
    }
    return name;
}

// ReadReading has already limited reg to 6 or 7, so anything but 7 is 6 here.
int ChannelOfRegister(long long reg)
{
    return reg == 7 ? kTobj1 : kTamb;
}

// ReadLimit lets only 2, 1, 20 and 21 through, so the default case stands for 21. A new value
// number needs a change in both places.
int LimitOfValue(long long value)
{
    switch (value)
    {
    case 2:
        return kTobjMin;
    case 1:
        return kTobjMax;
    case 20:
        return kTambMin;
    default:
        return kTambMax;
    }
}

void ReadName(const std::string& line, FaultPlan& plan)
{
    // The rest of the line after the word "name", without the whitespace
    // around it; the name itself may hold any.
    size_t begin = 0;
    while (begin < line.size() && IsSpace(line[begin]))
        ++begin;
    // Steps over the four letters of "name", which ReadLine has matched as the first word. The raw
    // line is used instead of the split words because splitting would lose the runs of blanks
    // inside a name.
    begin += 4;
    while (begin < line.size() && IsSpace(line[begin]))
        ++begin;
    size_t end = line.size();
    // This also removes the '\r' of a CRLF line, which would otherwise hide the closing quote from
    // QuotedName.
    while (end > begin && IsSpace(line[end - 1]))
        --end;
    std::string rest = line.substr(begin, end - begin);
    plan.nameSet = true;
    // Only the bare word means a null name; "null" in quotes is a name of four letters.
    plan.nameNull = rest == "null";
    plan.name = plan.nameNull ? std::wstring() : QuotedName(rest);
}

// Both scan fields are reset first, so a later scan line replaces an earlier one whatever their
// forms. The word alone gives an empty string, "none" and "null" have their own states, and
// anything else must be bytes: "scan 41 42" stores "AB" and makes 0x41 the target.
void ReadScan(const std::vector<std::string>& words, FaultPlan& plan)
{
    plan.scanBytesSet = false;
    plan.scan = ScanFault::None;
    if (words.size() == 2 && words[1] == "none")
    {
        plan.scan = ScanFault::Nothing;
        return;
    }
    if (words.size() == 2 && words[1] == "null")
    {
        plan.scan = ScanFault::NullString;
        return;
    }
    if (words.size() == 1)
    {
        plan.scan = ScanFault::EmptyString;
        return;
    }
    std::string bytes;
    for (size_t i = 1; i < words.size(); ++i)
    {
        // Integer alone would not hold the width: it would accept "5" as 0x5 and "041" as 0x41.
        if (words[i].size() != 2)
            Fail("scan bytes are two hex digits each, not " + Quoted(words[i]));
        bytes += static_cast<char>(Integer("0x" + words[i], 0, 255, "two hex digits"));
    }
    plan.scanBytesSet = true;
    plan.scanBytes = bytes;
    // SelectTarget accepts what the program takes from the scan.
    plan.targetSet = true;
    // A one-word scan line returned above: there is a byte.
    // cppcheck-suppress containerOutOfBounds
    plan.target = static_cast<BYTE>(bytes[0]);
}

void ReadLimit(const std::vector<std::string>& words, FaultPlan& plan)
{
    if (words.size() != 3)
        Fail("expected limit VALUE-NUMBER LIMIT");
    long long value = Integer(words[1], 1, 21, "a value number 2, 1, 20 or 21");
    // The range given to Integer also admits numbers such as 5, so the four allowed ones are
    // tested again. The word can go into the message unquoted, since Integer has accepted it as a
    // plain number.
    if (value != 2 && value != 1 && value != 20 && value != 21)
        Fail("expected a value number 2, 1, 20 or 21, not " + words[1]);
    int limit = LimitOfValue(value);
    plan.limitSet[limit] = true;
    plan.limit[limit] = Limit(words[2]);
}

// reading MS REG RAW, or reading MS REG fail CODE
void ReadReading(const std::vector<std::string>& words, FaultPlan& plan)
{
    // The fourth word decides how many are required: "reading 0 7 fail" counts as a failed
    // reading, needs five words and is refused for having four.
    bool failed = words.size() >= 4 && words[3] == "fail";
    if (words.size() != (failed ? 5u : 4u))
        Fail("expected reading MS REGISTER RAW, or reading MS REGISTER fail CODE");
    // The time is checked but not stored; the readings of a channel are kept by their order in the
    // file alone.
    Integer(words[1], 0, 0xFFFFFFFFLL, "the milliseconds");
    long long reg = Integer(words[2], 6, 7, "register 7 or 6");
    RecordedReading reading;
    if (failed)
        reading.hr = FailureCode(words[4]);
    else
        reading.raw = static_cast<USHORT>(Integer(words[3], 0, 65535, "a raw value 0..65535"));
    int channel = ChannelOfRegister(reg);
    plan.recorded[channel].push_back(reading);
    // Applies to the channel of this line only; the other one keeps its setting.
    plan.channelSet[channel] = false;
}

// fail OP[(ARG)] CODE
FailRule ReadFailure(const std::vector<std::string>& words)
{
    if (words.size() != 3)
        Fail("expected fail OPERATION[(ARGUMENT)] CODE");
    FailRule rule;
    const std::string& call = words[1];
    size_t open = call.find('(');
    // Without a parenthesis open is npos, and substr then takes the whole word as the name.
    std::string name = call.substr(0, open);
    std::wstring wide;
    for (char c : name)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    if (!OperationFromName(wide.data(), wide.size(), rule.op))
        Fail("unknown operation " + Quoted(name) + NonAsciiNote(name));
    if (open != std::string::npos)
    {
        // Testing the last character first also protects the length below: "X(" would make size -
        // open - 2 wrap around. "X(7)" gives a length of 1, and "X()" an empty argument that
        // Integer refuses.
        if (call.back() != ')' || !OperationHasArgument(rule.op))
            Fail("expected OPERATION(ARGUMENT), not " + Quoted(call));
        rule.hasArgument = true;
        // The range covers signed and unsigned 32-bit spellings, so -1 and 0xFFFFFFFF give the
        // same LONG.
        rule.argument = static_cast<LONG>(Integer(call.substr(open + 1, call.size() - open - 2),
                                                  -2147483648LL, 0xFFFFFFFFLL, "an argument"));
    }
    rule.hr = FailureCode(words[2]);
    return rule;
}

// A line that holds a word (blank lines and comments are passed over).
void ReadLine(const std::string& line, FaultPlan& plan)
{
    std::vector<std::string> words = Words(line);
    // at() throws if a caller passes a line without words, and ParseRecording would report that as
    // an internal error.
    const std::string& key = words.at(0);
    if (key == "name")
        ReadName(line, plan);
    else if (key == "scan")
        ReadScan(words, plan);
    else if (key == "limit")
        ReadLimit(words, plan);
    else if (key == "reading")
        ReadReading(words, plan);
    else if (key == "fail")
        plan.failures.push_back(ReadFailure(words));
    else
        Fail("unknown line " + Quoted(key) + NonAsciiNote(key) +
             " (known: name scan limit reading fail end)");
}

bool IsBlankOrComment(const std::string& line)
{
    for (char c : line)
    {
        // The first character that is not whitespace decides, so a '#' after a word does not start
        // a comment.
        if (!IsSpace(c))
            return c == '#';
    }
    return true;
}

// Where the reading of a file stands. A recording of version 2 closes with
// "end COUNT", the number of lines of answers before it, so that a file
// cut off anywhere (after the header, inside a line, between lines) is
// told from a whole one; version 1, written before, has no such line.
struct RecordingState
{
    int version = 0;  // 0 until the header is read
    // Counts accepted answer lines only: the header, blank lines and comments are left out, and
    // "end COUNT" must leave them out too.
    unsigned long answers = 0;
    bool closed = false;
};

void ReadHeader(const std::string& line, RecordingState& state)
{
    const std::vector<std::string> words = Words(line);
    if (words.size() == 2 && words[0] == "duvantel-recording" &&
        (words[1] == "1" || words[1] == "2"))
    {
        state.version = words[1][0] - '0';
        return;
    }
    // Nothing of the line is shown: a file that is no recording may hold
    // anything, and the reason goes into the trace and onto the screen.
    Fail("this is not a recording: its first line is not \"duvantel-recording 2\" (or 1)");
}

void ReadEnd(const std::vector<std::string>& words, RecordingState& state)
{
    if (words.size() != 2)
        Fail("expected the closing line end COUNT");
    const long long count = Integer(words[1], 0, 0xFFFFFFFFLL, "the count of lines");
    // An "end 3" after two answers is refused. The check applies to a version 1 file as well if it
    // has such a line, although it may do without one.
    if (static_cast<unsigned long long>(count) != state.answers)
        Fail("the closing line counts " + std::to_string(count) + " lines, but " +
             std::to_string(state.answers) + " come before it: the file is cut off or edited");
    state.closed = true;
}

// One line of the file, the header included.
void ReadNumberedLine(const std::string& line, RecordingState& state, FaultPlan& plan)
{
    // Tested before comments are passed over, so a NUL is refused in them too. Columns are counted
    // from 1.
    size_t nul = line.find('\0');
    if (nul != std::string::npos)
        Fail("a NUL byte at column " + std::to_string(nul + 1) + ": a recording is a text file");
    // Coming before the header and closing checks, this allows blank lines and comments ahead of
    // the header and after the closing line.
    if (IsBlankOrComment(line))
        return;
    if (state.version == 0)
    {
        ReadHeader(line, state);
        return;
    }
    if (state.closed)
        Fail("a line after the closing line \"end " + std::to_string(state.answers) + "\"");
    const std::vector<std::string> words = Words(line);
    if (words.at(0) == "end")
    {
        ReadEnd(words, state);
        return;
    }
    ReadLine(line, plan);
    // Reached only when ReadLine has accepted the line.
    ++state.answers;
}

}  // namespace

std::string PathText(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
    {
        if (c == L'\\' || IsInertAscii(c))
        {
            out += static_cast<char>(c);
        }
        else
        {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out;
}

bool ParseRecording(const std::string& text, const std::string& file, FaultPlan& plan,
                    std::string& error)
{
    // The readings of this recording replace any recorded before.
    for (std::vector<RecordedReading>& readings : plan.recorded)
        readings.clear();
    // Raised before each line is read, so a failure names the line it happened in. After the loop
    // it is the number of the last line, or 0 for an empty text.
    unsigned long number = 0;
    std::string reason;
    try
    {
        RecordingState state;
        for (size_t begin = 0; begin < text.size();)
        {
            size_t end = text.find('\n', begin);
            if (end == std::string::npos)
                end = text.size();
            ++number;
            ReadNumberedLine(text.substr(begin, end - begin), state, plan);
            // A last line without '\n' sets begin past the size and ends the loop. A final '\n'
            // adds no empty line: "a\nb" and "a\nb\n" both count two.
            begin = end + 1;
        }
        if (state.version == 0)
            Fail(text.empty() ? "the file is empty"
                              : "the file holds no line \"duvantel-recording 2\" (or 1)");
        if (state.version >= 2 && !state.closed)
            Fail("the file stops here, without its closing line \"end COUNT\": it is cut off");
    }
    catch (const ParseFailure& e)
    {
        reason = e.message;
    }
    catch (const std::bad_alloc&)
    {
        reason = "out of memory";
    }
    catch (const std::exception& e)
    {
        reason = "internal error (" + Escaped(e.what()) + ")";
    }
    // Only the handlers above fill reason, so an empty one means that the whole text was accepted.
    if (reason.empty())
        return true;
    error = "replay: line " + std::to_string(number) + " of \"" + file + "\": " + reason;
    return false;
}

bool LoadReplay(const std::wstring& path, FaultPlan& plan, std::string& error)
{
    std::wstring file;
    std::string reason;
    if (!LocalPath(Unquoted(path), file, reason))
    {
        error = "replay: cannot read the recording " + reason;
        return false;
    }
    std::string text;
    if (!ReadRecordingFile(file, text, reason))
    {
        error = "replay: cannot read the recording \"" + PathText(file) + "\"" +
                (reason.empty() ? "" : ": ") + reason;
        return false;
    }
    return ParseRecording(text, PathText(file), plan, error);
}

}  // namespace sim
