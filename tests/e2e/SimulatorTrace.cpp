/*
 * Reads the whole trace file once, in the constructor, and answers from the events kept in memory.
 * Order and NothingAfter match the start of an event, while Count looks anywhere in it.
 */
#include "SimulatorTrace.h"

#include <fstream>

SimulatorTrace::SimulatorTrace(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        // "PID SEQ event"
        size_t first = line.find(' ');
        // A line without a space passes npos on, since npos + 1 would wrap to 0 and search from
        // the start. "12 3 open" has its spaces at 2 and 4 and is kept as "open".
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second != std::string::npos)
            m_events.push_back(line.substr(second + 1));
    }
}

std::vector<std::string> SimulatorTrace::Order(const std::vector<std::string>& wanted) const
{
    std::vector<std::string> found;
    size_t at = 0;
    for (const std::string& entry : wanted)
    {
        // The position never goes back, so an entry wanted twice needs two matching events.
        while (at < m_events.size() && m_events[at].rfind(entry, 0) != 0)
            ++at;
        if (at == m_events.size())
            break;
        found.push_back(entry);
        ++at;
    }
    return found;
}

int SimulatorTrace::Count(const std::string& text) const
{
    int n = 0;
    for (const std::string& event : m_events)
        n += event.find(text) != std::string::npos;
    return n;
}

bool SimulatorTrace::NothingAfter(const std::string& text) const
{
    // The test comes before the decrement, so i runs from size - 1 down to 0 and an empty trace
    // skips the loop.
    for (size_t i = m_events.size(); i-- > 0;)
    {
        if (m_events[i].rfind(text, 0) == 0)
            return i + 1 == m_events.size();
    }
    return false;
}

std::string SimulatorTrace::Dump() const
{
    std::string text = "trace:\n";
    for (const std::string& event : m_events)
        text += "  " + event + "\n";
    return text;
}
