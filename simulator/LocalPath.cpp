/*
 * Turns the path text of a setting into an absolute drive path, or into a reason for refusing it,
 * without asking the file system. LocalPath works on a copy: it rewrites the slashes, tests the
 * shape of the whole path, then has CharacterReason scan it and ComponentReason judge the names in
 * turn. An empty reason means nothing is wrong so far, and the first one found ends the checks.
 * The caller's windowsPath is set only on success.
 */
#include "LocalPath.h"

#include "contract/AsciiText.h"

namespace sim
{

namespace
{

constexpr size_t kMaxPathCharacters = 259;

std::string Shown(const std::wstring& text)
{
    return "\"" + InertAsciiEscaped(text.data(), text.size()) + "\"";
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The names Windows opens as devices in any folder, whatever the extension:
// CON, PRN, AUX, NUL, COM0..9 and LPT0..9 (also with the superscript digits
// that Windows takes as digits there), CONIN$ and CONOUT$.
bool IsDeviceName(const std::wstring& component)
{
    // Cut at the first dot, so NUL.tar.gz is judged as NUL; blanks before the dot go too, so "CON
    // .txt" is judged as CON.
    std::wstring base = component.substr(0, component.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    std::wstring upper;
    for (wchar_t c : base)
        upper += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" ||
        upper == L"CONIN$" || upper == L"CONOUT$")
        return true;
    // Exactly one digit counts: COM1 is refused, while COM10 has five characters and passes.
    if (upper.size() == 4 && (upper.compare(0, 3, L"COM") == 0 || upper.compare(0, 3, L"LPT") == 0))
    {
        const wchar_t digit = upper[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

// One folder or file name between backslashes; empty when it is fine.
std::string ComponentReason(const std::wstring& component)
{
    if (component.empty())
        return "it has an empty name between two backslashes";
    // Comes before the next test, which a component of dots and blanks would also fail, but with
    // another reason.
    if (component.find_first_not_of(L". ") == std::wstring::npos)
        return "it has a component " + Shown(component) + " (\".\" and \"..\" are refused)";
    if (component.back() == L'.' || component.back() == L' ')
        return "the name " + Shown(component) +
               " ends with a dot or blank, which Windows drops (it would name another file)";
    if (IsDeviceName(component))
        return "the name " + Shown(component) + " is a device's, not a file's";
    return std::string();
}

std::string CharacterReason(const std::wstring& path)
{
    for (size_t i = 0; i < path.size(); ++i)
    {
        // The range below 0x20 includes NUL, which would cut the path short in a call that takes a
        // C string.
        const wchar_t c = path[i];
        if (c < 0x20 || c == L'"' || c == L'*' || c == L'?' || c == L'<' || c == L'>' || c == L'|')
            return "it holds the character " + InertAsciiEscaped(&c, 1) + " (at " +
                   std::to_string(i + 1) + "), which no file name has";
        if (c == L':' && i != 1)
            return "a ':' after the drive names a stream or a device, not a file";
    }
    return std::string();
}

}  // namespace

bool LocalPath(const std::wstring& text, std::wstring& windowsPath, std::string& reason)
{
    std::wstring path = text;
    // Two leading slashes get no drive, so //server/share becomes \\server\share and is refused
    // below as a network path.
    if (!path.empty() && path[0] == L'/' && !(path.size() > 1 && path[1] == L'/'))
        path = L"Z:" + path;  // Wine maps the Unix root to Z:.
    for (wchar_t& c : path)
    {
        if (c == L'/')
            c = L'\\';
    }
    // Each branch sets reason, so text the caller left in it cannot pass for a refusal.
    if (path.empty())
        reason = "the path is empty";
    else if (path.size() > kMaxPathCharacters)
        reason = "it is longer than " + std::to_string(kMaxPathCharacters) + " characters";
    else if (path.compare(0, 2, L"\\\\") == 0)
        reason = "a network (UNC) or device path is not a local file";
    else if (path.size() < 3 || !IsDriveLetter(path[0]) || path[1] != L':' || path[2] != L'\\')
        reason = "it is not an absolute path with a drive letter (C:\\...)";
    else
        reason = CharacterReason(path);
    // Starts after "C:\". For "C:\a\" the first name is "a", then begin is 5, equal to the size,
    // and the path is refused as a folder; with < for <= that last step would be skipped.
    for (size_t begin = 3; reason.empty() && begin <= path.size();)
    {
        size_t end = path.find(L'\\', begin);
        if (end == std::wstring::npos)
            end = path.size();
        if (end == path.size() && begin == end)
            reason = "it names a folder, not a file";
        else
            reason = ComponentReason(path.substr(begin, end - begin));
        begin = end + 1;
    }
    if (!reason.empty())
    {
        reason = Shown(text) + ": " + reason;
        return false;
    }
    windowsPath = path;
    return true;
}

}  // namespace sim
