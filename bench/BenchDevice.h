// The device both dialog programs talk to in the soak and the benchmark:
// the simulator registered in the prefix, with a fixed seed and no faults,
// so that every run sees the same readings.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Registers the simulator DLL (a Windows path) in this process's prefix.
bool RegisterSimulator(const std::string& dllPath);

// The variables that give the started program that device.
std::vector<std::pair<std::string, std::string>> BenchDeviceEnvironment();
