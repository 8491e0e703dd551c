/*
 * Turns the check's JSON text into a value, with a syntax error handed back as text instead of an
 * exception, and finds one object in an array of it.
 */
#include "ReportJson.h"

ReportJson ParsedReport(const std::string& text, std::string& error)
{
    try
    {
        return ReportJson::parse(text);
    }
    catch (const ReportJson::parse_error& e)
    {
        error = e.what();
        return ReportJson(ReportJson::value_t::discarded);
    }
}

const ReportJson* FindEntry(const ReportJson& array, const std::string& key,
                            const std::string& value)
{
    if (!array.is_array())
        return nullptr;
    for (const ReportJson& entry : array)
    {
        // contains() goes first, because operator[] on a const object needs a key that is there.
        if (entry.is_object() && entry.contains(key) && entry[key] == value)
            return &entry;
    }
    return nullptr;
}
