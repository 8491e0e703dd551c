#include "Replay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

namespace sim {

namespace {

struct ReplayError
{
    std::string message;
};

[[noreturn]] void Fail(const std::string& message)
{
    throw ReplayError{message};
}

std::wstring WindowsPath(std::wstring path)
{
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    if (!path.empty() && path[0] == L'/') {
        // Wine maps the Unix root to Z:.
        for (wchar_t& c : path) {
            if (c == L'/')
                c = L'\\';
        }
        path = L"Z:" + path;
    }
    return path;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return out;
}

bool ReadFileText(const std::wstring& path, std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[4096];
    DWORD read = 0;
    bool ok = true;
    while ((ok = (ReadFile(file, buffer, sizeof buffer, &read, nullptr) != FALSE)) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return ok;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

// Decimal with an optional '-', or 0x and hex digits; the whole word.
long long Integer(const std::string& word, long long min, long long max, const char* what)
{
    const char* begin = word.c_str();
    char* end = nullptr;
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    long long value = hex ? static_cast<long long>(std::strtoull(begin + 2, &end, 16)) : std::strtoll(begin, &end, 10);
    if (word.empty() || end == begin || *end != '\0' || value < min || value > max)
        Fail(std::string("expected ") + what + ", not \"" + word + "\"");
    return value;
}

HRESULT FailureCode(const std::string& word)
{
    if (word.size() < 3 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X'))
        Fail("expected a failure code 0x8..., not \"" + word + "\"");
    HRESULT hr = static_cast<HRESULT>(static_cast<unsigned long>(Integer(word, 0, 0xFFFFFFFFLL, "a failure code")));
    if (hr >= 0)
        Fail("\"" + word + "\" is not a failure code (the top bit must be set)");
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
    if (word.empty() || *end != '\0')
        Fail("expected a limit (a number, nan, inf or -inf), not \"" + word + "\"");
    return static_cast<float>(value);
}

// "text" with the escapes \\ \" \0 and \uXXXX: the rest of the line.
std::wstring QuotedName(const std::string& text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        Fail("a name is null or a text in double quotes");
    std::wstring name;
    for (size_t at = 1; at + 1 < text.size(); ++at) {
        char c = text[at];
        if (c != '\\') {
            name += static_cast<wchar_t>(static_cast<unsigned char>(c));
            continue;
        }
        if (at + 2 >= text.size())
            Fail("a '\\' ends the name");
        char e = text[++at];
        if (e == '\\' || e == '"') {
            name += static_cast<wchar_t>(e);
        } else if (e == '0') {
            name += L'\0';
        } else if (e == 'u' && at + 4 < text.size()) {
            name += static_cast<wchar_t>(Integer("0x" + text.substr(at + 1, 4), 0, 0xFFFF, "\\u and four hex digits"));
            at += 4;
        } else {
            Fail(std::string("unknown escape \\") + e + " in the name");
        }
    }
    return name;
}

int ChannelOfRegister(long long reg)
{
    return reg == 7 ? kTobj1 : kTamb;
}

int LimitOfValue(long long value)
{
    switch (value) {
    case 2: return kTobjMin;
    case 1: return kTobjMax;
    case 20: return kTambMin;
    default: return kTambMax;
    }
}

void ReadScan(const std::vector<std::string>& words, FaultPlan& plan)
{
    plan.scanBytesSet = false;
    plan.scan = ScanFault::None;
    if (words.size() == 2 && words[1] == "none") {
        plan.scan = ScanFault::Nothing;
        return;
    }
    if (words.size() == 2 && words[1] == "null") {
        plan.scan = ScanFault::NullString;
        return;
    }
    if (words.size() == 1) {
        plan.scan = ScanFault::EmptyString;
        return;
    }
    std::string bytes;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].size() != 2)
            Fail("scan bytes are two hex digits each, not \"" + words[i] + "\"");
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

// fail OP[(ARG)] CODE
FailRule ReadFailure(const std::vector<std::string>& words)
{
    if (words.size() != 3)
        Fail("expected fail OPERATION[(ARGUMENT)] CODE");
    FailRule rule;
    const std::string& call = words[1];
    size_t open = call.find('(');
    std::string name = call.substr(0, open);
    std::wstring wide(name.begin(), name.end());
    if (!OperationFromName(wide.data(), wide.size(), rule.op))
        Fail("unknown operation \"" + name + "\"");
    if (open != std::string::npos) {
        if (call.back() != ')' || !OperationHasArgument(rule.op))
            Fail("expected OPERATION(ARGUMENT), not \"" + call + "\"");
        rule.hasArgument = true;
        rule.argument = static_cast<LONG>(
            Integer(call.substr(open + 1, call.size() - open - 2), -2147483648LL, 0xFFFFFFFFLL, "an argument"));
    }
    rule.hr = FailureCode(words[2]);
    return rule;
}

void ReadLine(const std::string& line, FaultPlan& plan)
{
    std::vector<std::string> words = Words(line);
    const std::string& key = words[0];
    if (key == "name") {
        std::string rest = line.substr(line.find("name") + 4);
        rest = rest.substr(rest.find_first_not_of(' '));
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r'))
            rest.pop_back();
        plan.nameSet = true;
        plan.nameNull = rest == "null";
        plan.name = plan.nameNull ? std::wstring() : QuotedName(rest);
    } else if (key == "scan") {
        ReadScan(words, plan);
    } else if (key == "limit") {
        if (words.size() != 3)
            Fail("expected limit VALUE-NUMBER LIMIT");
        long long value = Integer(words[1], 1, 21, "a value number 2, 1, 20 or 21");
        if (value != 2 && value != 1 && value != 20 && value != 21)
            Fail("expected a value number 2, 1, 20 or 21, not " + words[1]);
        int limit = LimitOfValue(value);
        plan.limitSet[limit] = true;
        plan.limit[limit] = Limit(words[2]);
    } else if (key == "reading") {
        if (words.size() != 4 && !(words.size() == 5 && words[3] == "fail"))
            Fail("expected reading MS REGISTER RAW, or reading MS REGISTER fail CODE");
        Integer(words[1], 0, 0xFFFFFFFFLL, "the milliseconds");
        long long reg = Integer(words[2], 6, 7, "register 7 or 6");
        RecordedReading reading;
        if (words[3] == "fail")
            reading.hr = FailureCode(words[4]);
        else
            reading.raw = static_cast<USHORT>(Integer(words[3], 0, 65535, "a raw value 0..65535"));
        int channel = ChannelOfRegister(reg);
        plan.recorded[channel].push_back(reading);
        plan.channelSet[channel] = false;
    } else if (key == "fail") {
        plan.failures.push_back(ReadFailure(words));
    } else {
        Fail("unknown line \"" + key + "\" (known: name scan limit reading fail)");
    }
}

}  // namespace

bool LoadReplay(const std::wstring& path, FaultPlan& plan, std::string& error)
{
    const std::wstring file = WindowsPath(path);
    std::string text;
    if (file.empty() || !ReadFileText(file, text)) {
        error = "replay: cannot read the recording \"" + Narrow(file) + "\"";
        return false;
    }
    // The readings of this recording replace any recorded before.
    for (std::vector<RecordedReading>& readings : plan.recorded)
        readings.clear();
    std::istringstream lines(text);
    unsigned number = 0;
    try {
        std::string line;
        bool headerSeen = false;
        while (std::getline(lines, line)) {
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find_first_not_of(' ') == std::string::npos || line[line.find_first_not_of(' ')] == '#')
                continue;
            if (!headerSeen) {
                if (Words(line) != std::vector<std::string>{"duvantel-recording", "1"})
                    Fail("expected the first line \"duvantel-recording 1\"");
                headerSeen = true;
                continue;
            }
            ReadLine(line, plan);
        }
        if (!headerSeen)
            Fail("the file is empty");
    } catch (const ReplayError& e) {
        error = "replay: line " + std::to_string(number) + " of \"" + Narrow(file) + "\": " + e.message;
        return false;
    }
    return true;
}

}  // namespace sim
