/*
 * Takes one reading of a running process: its handles, GDI objects, windows and private memory are
 * counted through Windows calls, its CPU time, wakeups and peak memory through its Linux process.
 * Attach must come first, since it stores the handle and the two process ids that Sample works
 * from. Sample then runs the counters one after another, so a reading is not one instant's
 * snapshot of a busy process. The counters keep no state between calls, and a failed query shows
 * as 0 rather than as an error.
 */
#include "ProcessSampler.h"

#include "HostProcess.h"

#include <winternl.h>

#include <vector>

namespace
{
constexpr ULONG kSystemHandleInformation = 16;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

// Where a 32-bit PEB keeps its GDI handle table's address, and that
// table's shape: 0x10000 entries of 24 bytes, an entry in use when its
// kernel-object field is set.
constexpr DWORD kPebGdiSharedHandleTable = 0x94;
constexpr unsigned kGdiHandleEntries = 0x10000;
constexpr unsigned kGdiHandleEntrySize = 24;

unsigned CountHandles(DWORD nProcessId)
{
    // Starts at 64 KB and doubles for as long as the call says the buffer is too small. The loop
    // has to ask again each time, because the table covers the whole system and can grow between
    // two calls.
    std::vector<BYTE> buffer(1 << 16);
    for (;;)
    {
        ULONG nNeeded = 0;
        const NTSTATUS status = ::NtQuerySystemInformation(
            static_cast<SYSTEM_INFORMATION_CLASS>(kSystemHandleInformation), buffer.data(),
            static_cast<ULONG>(buffer.size()), &nNeeded);
        if (status == kInfoLengthMismatch)
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0)
            return 0;
        break;
    }
    const auto* pTable = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    unsigned nCount = 0;
    for (ULONG i = 0; i < pTable->Count; ++i)
        nCount += pTable->Handle[i].OwnerPid == nProcessId;
    return nCount;
}

unsigned CountGdiObjects(HANDLE hProcess)
{
    PROCESS_BASIC_INFORMATION basic = {};
    if (::NtQueryInformationProcess(hProcess, ProcessBasicInformation, &basic, sizeof basic,
                                    nullptr) != 0)
        return 0;
    // Four bytes, the pointer size of a 32-bit PEB. The address is valid only in the target
    // process, so the table too is read with ReadProcessMemory. It is 0 when there is no table to
    // count.
    DWORD nTable = 0;
    if (!::ReadProcessMemory(
            hProcess,
            static_cast<const BYTE*>(static_cast<const void*>(basic.PebBaseAddress)) +
                kPebGdiSharedHandleTable,
            &nTable, sizeof nTable, nullptr) ||
        nTable == 0)
        return 0;
    // In slices: the table may be committed only in part.
    constexpr unsigned kSliceEntries = 4096;
    std::vector<BYTE> slice(kSliceEntries * kGdiHandleEntrySize);
    unsigned nCount = 0;
    // 16 slices of 98304 bytes. Entry 5000, for example, is in the second slice at byte (5000 -
    // 4096) * 24 = 21696. The first slice that can't be read ends the count, and what the earlier
    // ones gave is kept.
    for (unsigned nFirst = 0; nFirst < kGdiHandleEntries; nFirst += kSliceEntries)
    {
        if (!::ReadProcessMemory(
                hProcess, reinterpret_cast<const void*>(nTable + nFirst * kGdiHandleEntrySize),
                slice.data(), slice.size(), nullptr))
            break;
        for (unsigned i = 0; i < kSliceEntries; ++i)
        {
            ULONGLONG nObject = 0;
            memcpy(&nObject, &slice[i * kGdiHandleEntrySize], sizeof nObject);
            nCount += nObject != 0;
        }
    }
    return nCount;
}

struct WindowCount
{
    DWORD nProcessId;
    unsigned nCount;
};

BOOL CALLBACK CountChild(HWND, LPARAM lParam)
{
    ++reinterpret_cast<WindowCount*>(lParam)->nCount;
    return TRUE;
}

// Also called directly by CountWindows for message-only windows. Descendants are counted under
// their top-level window's process, with no owner check of their own; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK CountTopLevel(HWND hWnd, LPARAM lParam)
{
    auto* pCount = reinterpret_cast<WindowCount*>(lParam);
    DWORD nOwner = 0;
    ::GetWindowThreadProcessId(hWnd, &nOwner);
    if (nOwner == pCount->nProcessId)
    {
        ++pCount->nCount;
        ::EnumChildWindows(hWnd, CountChild, lParam);  // every descendant
    }
    return TRUE;
}

unsigned CountWindows(DWORD nProcessId)
{
    WindowCount count = {nProcessId, 0};
    ::EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
    // Message-only windows are not top-level windows of the desktop.
    for (HWND hWnd = ::FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); hWnd != nullptr;
         hWnd = ::FindWindowExA(HWND_MESSAGE, hWnd, nullptr, nullptr))
        CountTopLevel(hWnd, reinterpret_cast<LPARAM>(&count));
    return count.nCount;
}

unsigned CountPrivateKB(HANDLE hProcess)
{
    unsigned long long nBytes = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const BYTE* p = nullptr;
         ::VirtualQueryEx(hProcess, p, &region, sizeof region) == sizeof region;
         p = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize)
    {
        // Reserved ranges, mapped files and program images stay out of the sum.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            nBytes += region.RegionSize;
        // At the top, base plus size can wrap: 0xFFFF0000 + 0x10000 gives 0 in 32 bits. Without
        // this check the walk would start over from the bottom.
        if (static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize <= p)
            break;  // the top of the address space
    }
    return static_cast<unsigned>(nBytes / 1024);
}
}  // namespace

bool ProcessSampler::Attach(HANDLE hProcess, DWORD nProcessId, const std::string& mark)
{
    // The handle is not duplicated, so the caller must keep it open for as long as Sample is
    // called.
    m_hProcess = hProcess;
    m_nProcessId = nProcessId;
    m_nHostPid = FindHostProcess(mark);
    return m_nHostPid != 0;
}

ProcessSample ProcessSampler::Sample() const
{
    ProcessSample sample;
    sample.nHandles = CountHandles(m_nProcessId);
    sample.nGdiObjects = CountGdiObjects(m_hProcess);
    sample.nWindows = CountWindows(m_nProcessId);
    sample.nPrivateKB = CountPrivateKB(m_hProcess);
    HostFigures host;
    // When the Linux process can't be read, these three figures stay 0 and the Windows counts
    // still stand.
    if (ReadHostFigures(m_nHostPid, host))
    {
        sample.nPeakResidentKB = host.nPeakResidentKB;
        sample.nCpuNs = host.nCpuNs;
        sample.nWakeups = host.nWakeups;
    }
    return sample;
}
