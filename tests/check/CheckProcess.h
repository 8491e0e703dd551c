// Runs DuvantelCheck.exe as a child process, as an engineer would, and
// gives back what it wrote (standard output and error together) and its
// exit status.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

using Environment = std::vector<std::pair<std::string, std::string>>;

struct CheckRun
{
    DWORD nExitStatus = 0xFFFFFFFF;  // also when it could not be started or did not end
    std::string output;

    std::vector<std::string> Lines() const;
    // The summary: the last line.
    std::string Summary() const;
    // The first line that starts with the text, or empty.
    std::string LineStartingWith(const std::string& start) const;
};

// The check's path, the simulator DLL's and a folder for the tests' files
// (Windows paths), from the command line.
struct CheckPaths
{
    std::string check;
    std::string simulator;
    std::string work;
};
const CheckPaths& Paths();
void SetPaths(CheckPaths paths);

// The output goes through a file rather than a pipe: Wine's background
// processes, started by the first program that needs them, inherit the
// child's handles and would keep a pipe open after the child has ended.
// The arguments are UTF-8, and reach the check through the wide command
// line.
CheckRun RunCheck(const std::string& arguments, const Environment& environment);
// As RunCheck, but the check is ended from outside (as a crash would end
// it) as soon as its output holds the text.
CheckRun RunCheckUntil(const std::string& arguments, const Environment& environment,
                       const std::string& stopAt);

// A file's bytes, by a UTF-8 path; empty when it cannot be read.
std::string FileText(const std::string& pathUtf8);
std::wstring Wide(const std::string& utf8);

// Registers or unregisters the simulator's classes in this prefix through
// the DLL's own exports, as regsvr32 does.
bool CallSimulatorExport(const char* pszExport);
