// The rule for the files the simulator's settings name (the trace, a
// recording to replay): an absolute path on a local drive, and nothing that
// Windows would read as something else. Portable C++, as the other parsers
// of outside input, so that a fuzzer drives it natively; the file system's
// part (a network drive, links, the kind of file) is in LocalFile.cpp.
#pragma once

#include <string>

namespace sim
{

// The path as Windows takes it (a Unix path, starting with '/', as under
// Wine's Z:, '/' as '\'), or false with the reason when it is not a path
// to a local file: a network (UNC) or device path (\\server\..., \\?\...,
// \\.\...), a relative path or one relative to a drive's current folder
// (C:x), a component "." or "..", or one that Windows would shorten (a
// trailing dot or blank), a device name (CON, NUL, COM1, LPT1, ... with any
// extension), a stream (a ':' after the drive), a wildcard or control
// character, or more than 259 characters.
bool LocalPath(const std::wstring& text, std::wstring& windowsPath, std::string& reason);

}  // namespace sim
