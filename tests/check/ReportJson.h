// The check's --json output read back with nlohmann-json, as a script reads
// it with any JSON parser.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

using ReportJson = nlohmann::ordered_json;

// The document; a discarded value when the text is not exactly one JSON
// document, with the parser's reason in error.
ReportJson ParsedReport(const std::string& text, std::string& error);

// The first object of an array whose key holds that text, or null.
const ReportJson* FindEntry(const ReportJson& array, const std::string& key,
                            const std::string& value);
