// The check's JSON values, written with nlohmann-json: the document's keys
// stay in the order they are set, as the report lists them.
#pragma once

#include <nlohmann/json.hpp>

using JsonValue = nlohmann::ordered_json;
