// The Linux side of a Wine process, read through Wine's Z: drive from
// /proc: which Linux process it is, and what the kernel counts for it.
#pragma once

#include <string>

// The Linux process whose command line contains this mark, a word of its
// own; 0 when there is none. Wine shows a process's Windows command line
// as the Linux one, and a word given to CreateProcess is the one link from
// a Windows process to its Linux process that needs nothing of Wine's own.
int FindHostProcess(const std::string& mark);

// The calling process's own Linux process id.
int OwnHostProcess();

struct HostFigures
{
    unsigned long long nCpuNs = 0;    // run time of all its threads
    unsigned long long nWakeups = 0;  // voluntary context switches of all its threads
    unsigned nPeakResidentKB = 0;     // VmHWM
};

bool ReadHostFigures(int nHostPid, HostFigures& figures);
