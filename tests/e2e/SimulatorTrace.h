// The simulator's trace file, read back: one event a line, after the
// process id and a sequence number.
#pragma once

#include <string>
#include <vector>

class SimulatorTrace
{
public:
    explicit SimulatorTrace(const std::string& path);

    // The entries of `wanted` in the order their first line (each found
    // after the one before) appears; a missing one ends the list.
    std::vector<std::string> Order(const std::vector<std::string>& wanted) const;
    // Lines that contain the text.
    int Count(const std::string& text) const;
    // No line follows the last line that starts with the text.
    bool NothingAfter(const std::string& text) const;
    std::string Dump() const;

private:
    std::vector<std::string> m_events;  // without process id and number
};
