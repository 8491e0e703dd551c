// The device's name as the status line shows it: the component's wide
// string in the ANSI code page.
#pragma once

#include <AfxString.h>

#include <oleauto.h>

// Appends the name up to an embedded NUL; nothing for a null name or a
// failed conversion.
void AppendAnsiName(CString& strText, BSTR bstrName);
