// --record FILE: what the component answered, as a small text file that the
// simulator's replay=FILE answers from again. The format is described in
// check/README.md and simulator/README.md:
//
//   duvantel-recording 2
//   name "Duvantel TS-2 Thermometer"
//   scan 5A
//   limit 2 -20
//   reading 503 7 15449
//   reading 1006 6 fail 0x8007048F
//   fail Open(0) 0x80004005
//   end 6
//
// The closing line counts the lines of answers, so that a file cut off
// anywhere is refused rather than replayed as if whole.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

class Recording
{
public:
    Recording() = default;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording();

    // Sees that the file can be written before anything runs, so that a
    // path that cannot be is refused as bad input; false with the reason.
    // Nothing is written to it until Close.
    bool Open(const std::wstring& path, std::string& strError);
    bool IsOpen() const { return !m_path.empty(); }

    // The name GetName delivered (null too).
    void Name(BSTR bstrName);
    // What Scan delivered: the string's bytes, or that there was none.
    void Scan(const VARIANT& var);
    // The value the program reads from a GetConfigValue VARIANT.
    void Limit(LONG nValue, float fLimit);
    // A read: milliseconds since the module object was made, the register,
    // and the raw value or the failure.
    void Reading(DWORD nMs, LONG nRegister, HRESULT hr, USHORT nRaw);
    // A call that failed, by the simulator's operation name, with its
    // integer argument when it has one.
    void Failure(const char* pszOperation, bool bHasArgument, LONG nArgument, HRESULT hr);

    // Writes the recording, with its closing line, to a new file beside
    // the named one and renames
    // it to the name, so that the file named (the recording being
    // replayed, perhaps) is replaced whole or not at all: a run that
    // fails, or is stopped, leaves it as it was. False when the file could
    // not be written.
    bool Close();

private:
    void Line(const std::string& line);
    // A line of answers, which the closing line counts.
    void Answer(const std::string& line);

    std::wstring m_path;
    std::string m_text;
    unsigned long m_nAnswers = 0;
};
