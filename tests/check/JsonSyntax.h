// Whether a text is exactly one JSON document (RFC 8259 syntax), so that a
// script can read the check's --json output with any JSON parser.
#pragma once

#include <string>

// False with the offset of the first error.
bool IsOneJsonDocument(const std::string& text, size_t& nErrorAt);
