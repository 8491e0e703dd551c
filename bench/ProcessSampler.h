// Counts what another process holds, from outside it, in the ways that work
// under Wine as well as on Windows: GetGuiResources and
// GetProcessHandleCount answer 0 under Wine, so each figure is counted at
// its source instead. The soak and the benchmark share these figures.
#pragma once

#include <windows.h>

#include <string>

struct ProcessSample
{
    // The process's entries in the system handle table
    // (NtQuerySystemInformation, SystemHandleInformation).
    unsigned nHandles = 0;
    // Used entries of its GDI handle table (the table its PEB points to),
    // the stock objects included.
    unsigned nGdiObjects = 0;
    // Windows of its threads: top-level ones, hidden ones included, every
    // descendant, and message-only windows.
    unsigned nWindows = 0;
    // Its committed private pages, summed over VirtualQueryEx (KB).
    unsigned nPrivateKB = 0;
    // From its Linux process: the peak resident set (VmHWM, KB), the CPU
    // time of all its threads (schedstat, ns) and the times they went to
    // sleep and were woken again (voluntary context switches).
    unsigned nPeakResidentKB = 0;
    unsigned long long nCpuNs = 0;
    unsigned long long nWakeups = 0;
};

class ProcessSampler
{
public:
    // hProcess needs PROCESS_QUERY_INFORMATION and PROCESS_VM_READ. The
    // Linux process is the one whose command line holds the mark (see
    // FindHostProcess): the Windows process id says nothing about it.
    bool Attach(HANDLE hProcess, DWORD nProcessId, const std::string& mark);
    ProcessSample Sample() const;
    int HostProcessId() const { return m_nHostPid; }

private:
    HANDLE m_hProcess = nullptr;
    DWORD m_nProcessId = 0;
    int m_nHostPid = 0;
};
