// A random fault plan for the scripted fake: every operation may fail at a
// random call for a random number of calls with a random code, or succeed
// with S_FALSE or another success code, and may run the message loop at a
// random call with clicks made there (Connect, Disconnect, Start/Stop,
// Close, the About command, or Disconnect then Connect); SetTimer may fail
// at any of its calls; the module's class may hand out its one live object
// again; a class factory may succeed without an object, GetDevice may yield
// no object or one without an identity, the identity query may succeed
// without an interface; the name, the scan result, the four limits (a limit
// may be exactly a reading's temperature) and the raw readings take odd
// values; a channel's bar may stop being that channel's bar while the
// channel is read (renumbered, or moved under another window, as a message
// dispatched inside the call could do), until the next event.
#pragma once

#include "SplitMix.h"

#include <FakeComponent.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

enum class BarChange
{
    Renumbered,
    MovedUnderTheStatusLine,
};

struct FaultPlan
{
    FakeScript script;
    // What happens to the bar of the channel read, by ReadRaw call (1 for
    // the run's first).
    std::map<int, BarChange> barChanges;
    // What the program's SetTimer calls give, one per call in order; when
    // the list runs out, 1.
    std::deque<UINT_PTR> timerResults;
    // One line per fault, for a report.
    std::vector<std::string> lines;
};

FaultPlan RandomFaultPlan(SplitMix& rng);

// A raw reading over the whole 16-bit range, most often read successfully.
std::pair<HRESULT, USHORT> RandomReading(SplitMix& rng);

// A raw reading at a limit or next to it: the raw value whose temperature is
// nearest to the limit, or one count below or above; false for a limit that
// no reading comes near (not a number, or beyond the 16-bit range).
bool RawNextToLimit(SplitMix& rng, float fLimit, USHORT* pnRaw);

// How many of the plan's faults reached the program: the scripted results
// other than S_OK that it used up (`left` is the script after the run), and
// each odd output of a call it made (from the call log).
int FaultsMet(const FaultPlan& plan, const FakeScript& left, const std::vector<std::string>& log);
