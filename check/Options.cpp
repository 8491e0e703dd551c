/*
 * Turns the command line into a CheckOptions, or into a reason for refusing it, and holds the
 * usage text. CommandLineArguments supplies the arguments without the program's name, and
 * ParseOptions goes through them once from left to right, handing options with a value to
 * ReadValue, which checks numbers with ReadCount. Nothing is run or opened here: the caller acts
 * on the filled options, or prints the error with the usage text.
 */
#include "Options.h"

#include <windows.h>
#include <shellapi.h>

#include "SystemText.h"

namespace
{
// Both limits also stand as digits in ReadValue's messages and in the usage text, so a change here
// has to be made there too.
constexpr unsigned kMaxReads = 10000;
constexpr unsigned kMaxIntervalMs = 60000;

// Decimal digits only, within 0..nMax.
bool ReadCount(const wchar_t* pszText, unsigned nMax, unsigned& nValue)
{
    // Null is what ParseOptions passes when the option was the last argument.
    if (pszText == nullptr || *pszText == L'\0')
        return false;
    unsigned long long nAccumulated = 0;
    for (const wchar_t* p = pszText; *p != L'\0'; ++p)
    {
        if (*p < L'0' || *p > L'9')
            return false;
        nAccumulated = nAccumulated * 10 + static_cast<unsigned>(*p - L'0');
        // Checked after each digit, so a long number cannot overflow: with nMax 10000, "10001"
        // reaches 1000 after four digits and is refused at the fifth. Leading zeros pass, a sign
        // or a space does not. nValue is written only on success.
        if (nAccumulated > nMax)
            return false;
    }
    nValue = static_cast<unsigned>(nAccumulated);
    return true;
}
}  // namespace

std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> arguments;
    int nCount = 0;
    // The wide command line is read because main has no arguments of its own, and a file name may
    // hold characters outside the ANSI code page.
    LPWSTR* ppszArguments = ::CommandLineToArgvW(::GetCommandLineW(), &nCount);
    if (ppszArguments == nullptr)
        return arguments;
    // Starts at 1 to leave out the program's name. The strings are copied, since the array and its
    // texts are one block that a single LocalFree releases.
    for (int i = 1; i < nCount; ++i)
        arguments.emplace_back(ppszArguments[i]);
    ::LocalFree(ppszArguments);
    return arguments;
}

namespace
{
bool TakesValue(const std::wstring& option)
{
    // Has to agree with ReadValue, which treats everything that is not --reads or --interval as
    // --record. An option added only here would have its value stored as the recording's path.
    return option == L"--reads" || option == L"--interval" || option == L"--record";
}

// An option that takes the argument after it; false, with the reason, for a
// value missing or out of range.
bool ReadValue(const std::wstring& option, const wchar_t* pszValue, CheckOptions& options,
               std::string& strError)
{
    if (option == L"--reads")
    {
        // ReadCount accepts 0, which --interval allows, so --reads has to refuse it separately.
        if (ReadCount(pszValue, kMaxReads, options.nReads) && options.nReads != 0)
            return true;
        strError = "--reads needs a number of read pairs from 1 to 10000";
        return false;
    }
    if (option == L"--interval")
    {
        if (ReadCount(pszValue, kMaxIntervalMs, options.nIntervalMs))
            return true;
        strError = "--interval needs a number of milliseconds from 0 to 60000";
        return false;
    }
    if (pszValue == nullptr || *pszValue == L'\0')
    {
        strError = "--record needs the name of the file to write";
        return false;
    }
    options.recordPath = pszValue;
    return true;
}
}  // namespace

// strError is set only when the result is false; options may by then hold values from earlier
// arguments. A repeated option overwrites the earlier one, so "--reads 3 --reads 5" gives 5.
// --help and --version do not end the parsing: an unknown option after them is still refused.
bool ParseOptions(const std::vector<std::wstring>& arguments, CheckOptions& options,
                  std::string& strError)
{
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::wstring& option = arguments[i];
        if (option == L"--json")
        {
            options.bJson = true;
        }
        else if (option == L"--help" || option == L"-h" || option == L"/?")
        {
            options.bHelp = true;
        }
        else if (option == L"--version")
        {
            options.bVersion = true;
        }
        else if (TakesValue(option))
        {
            // The next argument is taken as the value even if it looks like an option: "--reads
            // --json" is refused because "--json" is not a number.
            const wchar_t* pszValue = i + 1 < arguments.size() ? arguments[i + 1].c_str() : nullptr;
            if (!ReadValue(option, pszValue, options, strError))
                return false;
            // Steps over the value. For "--reads 10 --json", i goes from 0 to 1 here and the loop
            // moves it on to 2, the next option.
            ++i;
        }
        else
        {
            strError = "unknown option \"" + Utf8(option) + "\"";
            return false;
        }
    }
    return true;
}

const char* UsageText()
{
    // Static, so the text is built once and the returned pointer stays valid after the call. The
    // polling period is inserted from kPollPeriodMs in both places and follows that constant; the
    // other numbers are typed by hand.
    static const std::string text =
        std::string("usage: DuvantelCheck [--json] [--reads N] [--interval MS] [--record FILE]\n"
                    "       DuvantelCheck --version\n"
                    "\n"
                    "Checks the Duvantel module component as DuvantelExample uses it: first the\n"
                    "registration of both classes as this 32-bit process sees it, then the\n"
                    "program's own calls in the program's order. One line per step, and a\n"
                    "summary naming the first failing step.\n"
                    "\n"
                    "  --json          one JSON document instead of text lines\n"
                    "  --reads N       pairs of reads of registers 7 and 6 (1..10000, default 4)\n"
                    "  --interval MS   milliseconds before each pair (0..60000, default ") +
        std::to_string(ModuleProtocol::kPollPeriodMs) +
        ")\n"
        "  --record FILE   write what the component answered to FILE, for the\n"
        "                  simulator's replay=FILE (format in check/README.md)\n"
        "  --version       the version and the commit it was built from; runs nothing\n"
        "  --help          this text\n"
        "\n"
        "Exit status:\n"
        "   0  every step passed: the component answers DuvantelExample's calls,\n"
        "      made once each in its order, as the program needs\n"
        "   1  the recording could not be written (the check itself ran)\n"
        "   2  bad command line (nothing was run)\n"
        "  10  registration: a class is not registered for 32-bit programs, its DLL\n"
        "      is missing, not a PE file, 64-bit, has an unusable ThreadingModel,\n"
        "      or does not load\n"
        "  11  connection: one of the Connect sequence's steps. CoInitializeEx\n"
        "      fails (the program shows \"Application cannot initialize COM\");\n"
        "      creating the module, Open, Configure, GetDevice or the identity\n"
        "      query fails or gives no object (Connect shows \"Cannot connect to\n"
        "      device\"); GetName fails or gives no name (Connect succeeds, and\n"
        "      the status line shows \"Connected to \" without a name); or a\n"
        "      reference is left after the identity's last release (a leak)\n"
        "  12  limits: Scan, SelectTarget, Activate, GetConfigValue (Start shows\n"
        "      \"Unable to get data from the module\")\n"
        "  13  readings: a ReadRaw that fails or a value outside its limits (the\n"
        "      value box shows \"---\")\n"
        "  14  shutdown: Halt, Close, a reference left after the last Release, the\n"
        "      runtime object or its Shutdown\n"
        "The first failing step decides the status. A call, or a tick's two\n"
        "reads together, taking longer than the program's " +
        std::to_string(ModuleProtocol::kPollPeriodMs) +
        " ms polling period\n"
        "gives a WARN line and a note in the summary, and no other status.\n";
    return text.c_str();
}
