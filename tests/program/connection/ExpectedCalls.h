// Call-log entries that many connection tests expect, spelled once.
#pragma once

#include <string>
#include <vector>

namespace expected
{
inline const std::string kCannotConnectBox =
    "MessageBox(main dialog, \"Duvantel Example\", \"Cannot connect to device\", error)";
inline const std::string kNoConnectionBox =
    "MessageBox(main dialog, \"Duvantel Example\", \"No connection to a device.\\nPlease use "
    "Connect button to establish a connection.\", none)";
inline const std::string kStatusDisconnected = "SetDlgItemText(IDC_STATUS, \"Disconnected\")";
inline const std::string kStartText = "SetDlgItemText(IDC_START, \"&Start\")";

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

// A Connect whose every step succeeds, on the nth module object and the
// given device object (the nth too unless said), showing the status text
// given quoted ("\"Connected to Fake Sensor\"").
inline std::vector<std::string> SuccessfulConnect(int n, const std::string& quotedStatus,
                                                  int nDevice = 0)
{
    const std::string module = "Module" + std::to_string(n);
    const std::string device = "Device" + std::to_string(nDevice != 0 ? nDevice : n);
    return {
        "Module.Create",
        module + ".Open(0)",
        module + ".Configure(10000)",
        module + ".GetDevice()",
        device + ".QueryInterface(IModuleIdentity)",
        device + ".GetName()",
        Status(quotedStatus),
        device + ".Released",
    };
}

// What Disconnect does with the window open and the nth module held.
inline std::vector<std::string> DisconnectHeld(int n)
{
    const std::string module = "Module" + std::to_string(n);
    return {kStatusDisconnected, kStartText, module + ".Halt(0)", module + ".Close(-1)",
            module + ".Released"};
}

// What Disconnect does to the nth module once the window is gone.
inline std::vector<std::string> ReleaseModule(int n)
{
    const std::string module = "Module" + std::to_string(n);
    return {module + ".Halt(0)", module + ".Close(-1)", module + ".Released"};
}
}  // namespace expected
