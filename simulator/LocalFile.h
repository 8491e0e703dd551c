// The file system's part of the rule for the files that the simulator's
// settings name (LocalPath.h has the part about the text): a local drive,
// no link followed on the way, and a plain file at the end.
#pragma once

#include <windows.h>

#include <string>

namespace sim
{

enum class FileUse
{
    AppendTrace,    // created if missing, shared for reading, writing and deleting
    ReadRecording,  // must exist
};

// path as LocalPath gave it. INVALID_HANDLE_VALUE, with the reason, for a
// network drive, a folder on the way or the file itself that is a link
// (reparse point: a junction, a symbolic link, a mount point), anything
// but a plain file on a disk, a trace file with other names (hard links),
// or a file that cannot be opened.
HANDLE OpenLocalFile(const std::wstring& path, FileUse use, std::string& reason);

}  // namespace sim
