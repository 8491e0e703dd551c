// The fuzzers read no files: replay=FILE in a fuzzed fault text is refused
// as a file that cannot be read, and the recording fuzzer hands its input
// to the recording parser straight.
#include "simulator/Replay.h"

namespace sim
{

bool ReadRecordingFile(const std::wstring&, std::string&, std::string& error)
{
    error = "the fuzzer reads no files";
    return false;
}

}  // namespace sim
