#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr unsigned kMaxReads = 10000;
constexpr unsigned kMaxIntervalMs = 60000;

// Decimal digits only, within 0..nMax.
bool ReadCount(const char* pszText, unsigned nMax, unsigned& nValue)
{
    if (pszText == nullptr || *pszText == '\0')
        return false;
    unsigned long long nAccumulated = 0;
    for (const char* p = pszText; *p != '\0'; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        nAccumulated = nAccumulated * 10 + static_cast<unsigned>(*p - '0');
        if (nAccumulated > nMax)
            return false;
    }
    nValue = static_cast<unsigned>(nAccumulated);
    return true;
}
}  // namespace

bool ParseOptions(int argc, char** argv, CheckOptions& options, std::string& strError)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string strOption = argv[i];
        const char* pszValue = i + 1 < argc ? argv[i + 1] : nullptr;
        if (strOption == "--json")
        {
            options.bJson = true;
        }
        else if (strOption == "--help" || strOption == "-h" || strOption == "/?")
        {
            options.bHelp = true;
        }
        else if (strOption == "--reads")
        {
            if (!ReadCount(pszValue, kMaxReads, options.nReads) || options.nReads == 0)
            {
                strError = "--reads needs a number of read pairs from 1 to 10000";
                return false;
            }
            ++i;
        }
        else if (strOption == "--interval")
        {
            if (!ReadCount(pszValue, kMaxIntervalMs, options.nIntervalMs))
            {
                strError = "--interval needs a number of milliseconds from 0 to 60000";
                return false;
            }
            ++i;
        }
        else if (strOption == "--record")
        {
            if (pszValue == nullptr || *pszValue == '\0')
            {
                strError = "--record needs the name of the file to write";
                return false;
            }
            options.strRecordPath = pszValue;
            ++i;
        }
        else
        {
            strError = "unknown option \"" + strOption + "\"";
            return false;
        }
    }
    return true;
}

const char* UsageText()
{
    return "usage: DuvantelCheck [--json] [--reads N] [--interval MS] [--record FILE]\n"
           "\n"
           "Checks the Duvantel module component as DuvantelExample uses it: first the\n"
           "registration of both classes as this 32-bit process sees it, then the\n"
           "program's own calls in the program's order. One line per step, and a\n"
           "summary naming the first failing step.\n"
           "\n"
           "  --json          one JSON document instead of text lines\n"
           "  --reads N       pairs of reads of registers 7 and 6 (1..10000, default 4)\n"
           "  --interval MS   milliseconds before each pair (0..60000, default 500)\n"
           "  --record FILE   write what the component answered to FILE, for the\n"
           "                  simulator's replay=FILE (format in check/README.md)\n"
           "  --help          this text\n"
           "\n"
           "Exit status:\n"
           "   0  every step passed: DuvantelExample will work with this component\n"
           "   1  the recording could not be written (the check itself ran)\n"
           "   2  bad command line (nothing was run)\n"
           "  10  registration: a class is not registered for 32-bit programs, its DLL\n"
           "      is missing, not a PE file, 64-bit, has an unusable ThreadingModel,\n"
           "      or does not load\n"
           "  11  connection: creating the module, Open, Configure, GetDevice, the\n"
           "      identity query, GetName (Connect shows \"Cannot connect to device\")\n"
           "  12  limits: Scan, SelectTarget, Activate, GetConfigValue (Start shows\n"
           "      \"Unable to get data from the module\")\n"
           "  13  readings: a ReadRaw that fails or a value outside its limits (the\n"
           "      value box shows \"---\")\n"
           "  14  shutdown: Halt, Close, a reference left after the last Release, the\n"
           "      runtime object or its Shutdown\n"
           "The first failing step decides the status.\n";
}
