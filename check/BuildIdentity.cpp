/*
 * Joins the version macro's fields with dots and hands out the commit macro as it stands.
 */
#include "BuildIdentity.h"

#include "res/version.h"

std::string VersionText()
{
    constexpr unsigned kFields[] = {DUVANTEL_VERSION};
    std::string text;
    for (unsigned field : kFields)
        text += (text.empty() ? "" : ".") + std::to_string(field);
    return text;
}

std::string CommitText()
{
    return DUVANTEL_COMMIT_TEXT;
}
