// The C++ library's error helpers (std::__throw_length_error and the rest,
// which the inline code of std::string, std::vector and std::map calls),
// replaced for the program. The library keeps them in one object with
// every standard exception class, whose copy-on-write strings bring in
// about 50 KB. The program throws none of these and catches none by type:
// its barriers catch everything, so the library's errors arrive there as a
// std::exception that says what the library said, and the few small
// classes that need no strings stay what they are. As with the terminate
// handler, this must be linked as an object: it replaces the library's
// object only by defining every helper before the archive is searched.
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

namespace
{
class LibraryError : public std::exception
{
public:
    // The library passes string literals, which outlive any exception.
    explicit LibraryError(const char* pszWhat) noexcept : m_pszWhat(pszWhat) {}
    const char* what() const noexcept override { return m_pszWhat; }

private:
    const char* m_pszWhat;
};
}  // namespace

namespace std
{
void __throw_bad_exception()
{
    throw std::bad_exception();
}
void __throw_bad_alloc()
{
    throw std::bad_alloc();
}
void __throw_bad_array_new_length()
{
    throw std::bad_array_new_length();
}
void __throw_bad_cast()
{
    throw std::bad_cast();
}
void __throw_bad_typeid()
{
    throw std::bad_typeid();
}
void __throw_logic_error(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
void __throw_domain_error(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
void __throw_invalid_argument(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
void __throw_length_error(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
void __throw_out_of_range(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
// The format's arguments are left out: formatting them would bring back
// what this file keeps out.
void __throw_out_of_range_fmt(const char* pszFormat, ...)
{
    throw LibraryError(pszFormat);
}
void __throw_runtime_error(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
void __throw_range_error(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
void __throw_overflow_error(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
void __throw_underflow_error(const char* pszWhat)
{
    throw LibraryError(pszWhat);
}
}  // namespace std
