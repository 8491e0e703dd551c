// Says why DllRegisterServer registered nothing, to whoever can hear it
// where it runs. A failing result is what every caller acts on (regsvr32's
// exit status, which the installer's deferred action checks), and
// neither of them can tell the reason, so it goes also:
//  - to the trace and to OutputDebugString, always;
//  - to the process's standard error, when it has one (regsvr32 run by a
//    script with 2> redirected): the scripts print it as the cause;
//  - in a message box only inside regsvr32 run without /s, where a person
//    is there to read regsvr32's own boxes anyway. Never elsewhere: a box
//    would stop a silent installation (regsvr32 /s, msiexec /qn, an
//    installer's service with no desktop) until someone closed it.
#pragma once

#include <string>

namespace sim
{

// The trace's reason is its ASCII form (paths quoted and escaped as the
// trace quotes them); the message says the same to a person.
void ReportRegistrationRefused(const char* traceReason, const std::wstring& message);

}  // namespace sim
