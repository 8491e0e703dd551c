// Reads a dialog template resource, classic (DLGTEMPLATE) or extended
// (DLGTEMPLATEEX), into plain fields, so that tests can compare what the
// resource compiler wrote with what the dialog is meant to be.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// A field that holds nothing, a 16-bit ordinal or a text: a template's menu
// and window class, a control's class and text.
struct TemplateName
{
    enum class Kind
    {
        None,
        Ordinal,
        Text
    };
    Kind kind = Kind::None;
    WORD ordinal = 0;
    std::wstring text;

    static TemplateName None() { return {}; }
    static TemplateName Ordinal(WORD value) { return {Kind::Ordinal, value, {}}; }
    static TemplateName Text(std::wstring value) { return {Kind::Text, 0, std::move(value)}; }
};

struct DialogItem
{
    DWORD helpId = 0;  // extended templates only
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;  // 16 bits in a classic template
    TemplateName windowClass;
    TemplateName text;
    WORD creationDataSize = 0;
};

struct DialogTemplate
{
    bool extended = false;
    WORD version = 0;    // dlgVer of an extended template
    WORD signature = 0;  // 0xFFFF in an extended template
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    WORD itemCount = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu;
    TemplateName windowClass;
    std::wstring caption;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;   // extended templates only
    BYTE italic = 0;   // extended templates only
    BYTE charset = 0;  // extended templates only
    std::wstring typeface;
    std::vector<DialogItem> items;
    size_t parsedSize = 0;  // bytes up to the end of the last item
};

// Parses `size` bytes at `data`. Returns false and says why in `error` when
// the bytes end early or hold no template.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& out, std::string& error);
