// The C++ runtime's default terminate handler, replaced by one of ours. The
// library's own names the type of the exception in flight, which links its
// demangler (about 46 KB) into every binary, though nothing of ours lets an
// exception reach std::terminate. This one says what it can without it and
// ends the process as the library's does. It must be linked as an object,
// not from a library: the linker takes it only because it defines the
// handler before the C++ runtime's archive is searched for it.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace
{
void Say(const char* pszText)
{
    std::fputs(pszText, stderr);
}

void SayWhatIsInFlight()
{
    const std::exception_ptr pException = std::current_exception();
    if (!pException)
    {
        Say("terminate called without an active exception\n");
        return;
    }
    try
    {
        std::rethrow_exception(pException);
    }
    catch (const std::exception& e)
    {
        Say("terminate called after throwing an exception: ");
        Say(e.what());
        Say("\n");
    }
    catch (...)
    {
        Say("terminate called after throwing an exception\n");
    }
}
}  // namespace

void __gnu_cxx::__verbose_terminate_handler()
{
    // A second terminate, from inside what() for instance, only ends.
    static bool bTerminating = false;
    if (!bTerminating)
    {
        bTerminating = true;
        SayWhatIsInFlight();
    }
    std::abort();
}
