// How the parsers of outside input (the fault text, the recording) give up
// at the first error: Fail throws the reason, and the parser's entry point
// catches it and hands the reason back as its error text, so that no half
// read input takes effect.
#pragma once

#include <string>

namespace sim
{

struct ParseFailure
{
    std::string message;
};

[[noreturn]] inline void Fail(const std::string& message)
{
    throw ParseFailure{message};
}

}  // namespace sim
