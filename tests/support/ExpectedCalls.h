// The expected sequences, spelled once: the entries many tests expect, and
// builders for what Connect, Start, a tick, Disconnect and the exit log
// when every call succeeds, with the helpers that cut and join them. The
// entries are the call log's one vocabulary (the fake component's and the
// platform spies' lines); the boxes' texts are the program's own, from its
// header. Tests write their expected sequences with these and compare them
// with EXPECT_SEQUENCE.
#pragma once

#include "ui/MessageTexts.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace expected
{
// A box as the message-box probe logs it: the owner ("main dialog",
// "none"), the caption, the text with its line breaks as \n, the icon.
inline std::string Box(const std::string& owner, const std::string& caption, std::string text,
                       const std::string& icon)
{
    for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos;)
        text.replace(i, 1, "\\n");
    return "MessageBox(" + owner + ", \"" + caption + "\", \"" + text + "\", " + icon + ")";
}

// An error box of the program's over the main dialog.
inline std::string ErrorBox(const std::string& text)
{
    return Box("main dialog", kMessageCaption, text, "error");
}

inline const std::string kCannotConnectBox = ErrorBox(kCannotConnectText);
inline const std::string kNoConnectionBox = Box("main dialog", kMessageCaption, kNoConnectionText,
                                                "none");
inline const std::string kNoDataBox = ErrorBox(kNoDataText);
inline const std::string kNoTimerBox = ErrorBox(kNoTimerText);
inline const std::string kComFailureBox = Box("none", kComFailureCaption, kComFailureText, "error");
inline const std::string kStatusDisconnected = "SetDlgItemText(IDC_STATUS, \"Disconnected\")";
inline const std::string kStartText = "SetDlgItemText(IDC_START, \"&Start\")";
inline const std::string kStopText = "SetDlgItemText(IDC_START, \"&Stop\")";
inline const std::string kPollingTimer = "SetTimer(1, 500)";
inline const std::string kPollingTimerKilled = "KillTimer(1)";
inline const std::string kModuleCreated = "Module.Create";
inline const std::string kRuntimeCreated = "Runtime.Create";
inline const std::string kComEnded = "CoUninitialize()";

// The last reference to the nth module or device object went.
inline std::string ModuleReleased(int n)
{
    return "Module" + std::to_string(n) + ".Released";
}
inline std::string DeviceReleased(int n)
{
    return "Device" + std::to_string(n) + ".Released";
}

inline std::string Status(const std::string& quotedText)
{
    return "SetDlgItemText(IDC_STATUS, " + quotedText + ")";
}

// Appends the entries to a sequence.
inline std::vector<std::string>& Append(std::vector<std::string>& sequence,
                                        const std::vector<std::string>& entries)
{
    sequence.insert(sequence.end(), entries.begin(), entries.end());
    return sequence;
}

// The sequences one after the other.
inline std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> sequence;
    for (const auto& part : parts)
        Append(sequence, part);
    return sequence;
}

// The first n entries of a sequence, and the ones after them.
inline std::vector<std::string> FirstOf(std::vector<std::string> sequence, size_t n)
{
    sequence.resize(std::min(n, sequence.size()));
    return sequence;
}
inline std::vector<std::string> AfterFirst(const std::vector<std::string>& sequence, size_t n)
{
    return {sequence.begin() + static_cast<std::ptrdiff_t>(std::min(n, sequence.size())),
            sequence.end()};
}

// The sequence without the bar messages, for a test that watches no bars.
inline std::vector<std::string> WithoutBars(std::vector<std::string> sequence)
{
    sequence.erase(std::remove_if(sequence.begin(), sequence.end(),
                                  [](const std::string& entry)
                                  { return entry.compare(0, 4, "PBM_") == 0; }),
                   sequence.end());
    return sequence;
}

// The component calls of Connect on the nth module object and the given
// device object (the nth too unless said), up to the nSteps-th: the
// creation, Open, Configure, GetDevice, the identity query, GetName.
inline std::vector<std::string> ConnectCalls(int n, size_t nSteps = 6, int nDevice = 0)
{
    const std::string module = "Module" + std::to_string(n);
    const std::string device = "Device" + std::to_string(nDevice != 0 ? nDevice : n);
    std::vector<std::string> calls = {
        kModuleCreated,
        module + ".Open(0)",
        module + ".Configure(10000)",
        module + ".GetDevice()",
        device + ".QueryInterface(IModuleIdentity)",
        device + ".GetName()",
    };
    calls.resize(std::min(nSteps, calls.size()));
    return calls;
}

// A Connect whose every step succeeds, on the nth module object and the
// given device object (the nth too unless said), showing the status text
// given quoted ("\"Connected to Fake Sensor\"").
inline std::vector<std::string> SuccessfulConnect(int n, const std::string& quotedStatus,
                                                  int nDevice = 0)
{
    return Joined({ConnectCalls(n, 6, nDevice),
                   {Status(quotedStatus), DeviceReleased(nDevice != 0 ? nDevice : n)}});
}

// What Disconnect does with the window open and the nth module held.
inline std::vector<std::string> DisconnectHeld(int n)
{
    const std::string module = "Module" + std::to_string(n);
    return {kStatusDisconnected, kStartText, module + ".Halt(0)", module + ".Close(-1)",
            ModuleReleased(n)};
}

// What Disconnect does to the nth module once the window is gone.
inline std::vector<std::string> ReleaseModule(int n)
{
    const std::string module = "Module" + std::to_string(n);
    return {module + ".Halt(0)", module + ".Close(-1)", ModuleReleased(n)};
}

// What the nth module's Start calls before the limits: the scan, the
// target it selects ("0x07", the fake's scan), Activate.
inline std::vector<std::string> StartScan(int n, const std::string& target = "0x07")
{
    const std::string module = "Module" + std::to_string(n);
    return {module + ".Scan(2)", module + ".SelectTarget(" + target + ")", module + ".Activate()"};
}

// The limits a Start shows: the labels' texts and the bars' ranges.
struct ShownLimits
{
    const char* tobjMin;
    const char* tobjMax;
    const char* tambMin;
    const char* tambMax;
    int nTobjLow, nTobjHigh, nTambLow, nTambHigh;
};
// The fake's own limits, 0 to 100 and 0 to 50.
inline constexpr ShownLimits kFakeLimits = {"0", "101", "0", "51", 0, 100, 0, 50};

// Reading the nth module's four limits and showing them: labels, then bars.
inline std::vector<std::string> LimitsRead(int n, const ShownLimits& limits = kFakeLimits)
{
    const std::string module = "Module" + std::to_string(n);
    auto text = [](const char* pszControl, const char* pszText)
    { return std::string("SetDlgItemText(") + pszControl + ", \"" + pszText + "\")"; };
    auto range = [](const char* pszBar, int nLow, int nHigh)
    {
        return std::string("PBM_SETRANGE32(") + pszBar + ", " + std::to_string(nLow) + ", " +
               std::to_string(nHigh) + ")";
    };
    return {module + ".GetConfigValue(2)",
            module + ".GetConfigValue(1)",
            module + ".GetConfigValue(20)",
            module + ".GetConfigValue(21)",
            text("IDC_TOBJ1_MIN", limits.tobjMin),
            text("IDC_TOBJ1_MAX", limits.tobjMax),
            text("IDC_TAMB_MIN", limits.tambMin),
            text("IDC_TAMB_MAX", limits.tambMax),
            range("IDC_TOBJ1_BAR", limits.nTobjLow, limits.nTobjHigh),
            range("IDC_TAMB_BAR", limits.nTambLow, limits.nTambHigh)};
}

// A Start on the nth module whose every step succeeds: the scan, the
// limits, the polling timer, the button reading "&Stop".
inline std::vector<std::string> SuccessfulStart(int n, const ShownLimits& limits = kFakeLimits,
                                                const std::string& target = "0x07")
{
    return Joined({StartScan(n, target), LimitsRead(n, limits), {kPollingTimer, kStopText}});
}

// One polling tick on the nth module: each channel read, its bar set and
// its value shown (quoted texts, "\"26.8\"").
inline std::vector<std::string> Tick(int n, int nTobjBar, const std::string& quotedTobj,
                                     int nTambBar, const std::string& quotedTamb)
{
    const std::string module = "Module" + std::to_string(n);
    return {module + ".ReadRaw(7)",
            "PBM_SETPOS(IDC_TOBJ1_BAR, " + std::to_string(nTobjBar) + ")",
            "SetDlgItemText(IDC_TOBJ1_VALUE, " + quotedTobj + ")",
            module + ".ReadRaw(6)",
            "PBM_SETPOS(IDC_TAMB_BAR, " + std::to_string(nTambBar) + ")",
            "SetDlgItemText(IDC_TAMB_VALUE, " + quotedTamb + ")"};
}

// A tick of the fake's steady readings, 15000 and 14970.
inline std::vector<std::string> SteadyTick(int n = 1)
{
    return Tick(n, 26, "\"26.8\"", 26, "\"26.3\"");
}

// What Stop does: the timer killed, the button reading "&Start".
inline std::vector<std::string> StopPolling()
{
    return {kPollingTimerKilled, kStartText};
}

// What Disconnect does with the window open, the nth module held and
// polling.
inline std::vector<std::string> DisconnectPolling(int n)
{
    return Joined({{kPollingTimerKilled}, DisconnectHeld(n)});
}

// The exit's runtime part: the nth runtime object made, shut down and
// released.
inline std::vector<std::string> RuntimeShutdown(int n = 1)
{
    const std::string runtime = "Runtime" + std::to_string(n);
    return {kRuntimeCreated, runtime + ".Shutdown()", runtime + ".Released"};
}

// The whole exit after the dialog has gone: the nth module released if one
// is held (0: none), the runtime shut down, COM ended.
inline std::vector<std::string> Exit(int nHeldModule)
{
    return Joined({nHeldModule != 0 ? ReleaseModule(nHeldModule) : std::vector<std::string>{},
                   RuntimeShutdown(),
                   {kComEnded}});
}
}  // namespace expected
