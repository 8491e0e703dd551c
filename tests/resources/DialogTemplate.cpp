/*
 * Walks the bytes of a dialog template once, front to back, and copies the header, the font and
 * then each control into plain fields. ParseDialogTemplate tells the extended form from the
 * classic one by the first two words, and that choice sets the order and width of the fields read
 * later. One TemplateReader is passed down to ReadItem and ReadName, and its position is all that
 * ties the steps together, so fields must be read in stored order. A read that fails ends the
 * parse with an error text, leaving `out` partly filled.
 */
#include "DialogTemplate.h"

#include "TemplateReader.h"

namespace
{

// A menu, class or control-text field: 0x0000 is none, 0xFFFF introduces an
// ordinal, anything else starts a zero-terminated UTF-16 text.
bool ReadName(TemplateReader& in, TemplateName& name)
{
    // Only peeked at, because in the text case this word is already the first character and String
    // must still read it.
    WORD first = 0;
    if (!in.PeekWord(first))
        return false;
    if (first == 0x0000)
    {
        in.Skip(2);
        name = TemplateName::None();
        return true;
    }
    if (first == 0xFFFF)
    {
        in.Skip(2);
        WORD ordinal = 0;
        if (!in.Word(ordinal))
            return false;
        name = TemplateName::Ordinal(ordinal);
        return true;
    }
    std::wstring text;
    if (!in.String(text))
        return false;
    name = TemplateName::Text(text);
    return true;
}

bool ReadItem(TemplateReader& in, bool extended, DialogItem& item)
{
    in.AlignToDword();  // every item starts on a DWORD boundary
    if (extended)
    {
        // The two forms order these fields differently: extended has help id, extended style,
        // style; classic has style, extended style.
        if (!in.Dword(item.helpId) || !in.Dword(item.exStyle) || !in.Dword(item.style))
            return false;
    }
    else
    {
        if (!in.Dword(item.style) || !in.Dword(item.exStyle))
            return false;
    }
    if (!in.Short(item.x) || !in.Short(item.y) || !in.Short(item.cx) || !in.Short(item.cy))
        return false;
    if (extended)
    {
        if (!in.Dword(item.id))
            return false;
    }
    else
    {
        WORD id = 0;
        if (!in.Word(id))
            return false;
        item.id = id;
    }
    if (!ReadName(in, item.windowClass) || !ReadName(in, item.text))
        return false;
    if (!in.Word(item.creationDataSize))
        return false;
    // In a classic template the count includes the count word itself when
    // it is not zero; in an extended one it counts the data alone.
    size_t data = item.creationDataSize;
    // A count of 6 skips 4 more bytes in a classic template but 6 in an extended one.
    if (!extended && data >= 2)
        data -= 2;
    return in.Skip(data);
}

}  // namespace

bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& out, std::string& error)
{
    // Items are appended below, so a reused result must be emptied first or the old controls would
    // stay in front.
    out = DialogTemplate{};
    TemplateReader in(data, size);

    WORD first = 0, second = 0;
    if (!in.PeekWord(first) || size < 4)
    {
        error = "resource too short for a dialog template";
        return false;
    }
    // Little-endian, read straight from the bytes; the size check above keeps data[3] within the
    // resource.
    second = static_cast<WORD>(data[2] | (data[3] << 8));
    out.extended = first == 1 && second == 0xFFFF;

    bool ok = true;
    if (out.extended)
    {
        ok = in.Word(out.version) && in.Word(out.signature) && in.Dword(out.helpId) &&
             in.Dword(out.exStyle) && in.Dword(out.style);
    }
    else
    {
        ok = in.Dword(out.style) && in.Dword(out.exStyle);
    }
    ok = ok && in.Word(out.itemCount) && in.Short(out.x) && in.Short(out.y) && in.Short(out.cx) &&
         in.Short(out.cy) && ReadName(in, out.menu) && ReadName(in, out.windowClass) &&
         in.String(out.caption);
    if (!ok)
    {
        error = "dialog template header ends early";
        return false;
    }

    // DS_SHELLFONT includes DS_SETFONT: either bit announces the font fields.
    out.hasFont = (out.style & DS_SETFONT) != 0;
    if (out.hasFont)
    {
        ok = in.Word(out.pointSize);
        if (out.extended)
            ok = ok && in.Word(out.weight) && in.Byte(out.italic) && in.Byte(out.charset);
        ok = ok && in.String(out.typeface);
        if (!ok)
        {
            error = "dialog template font ends early";
            return false;
        }
    }

    for (WORD i = 0; i < out.itemCount; ++i)
    {
        DialogItem item;
        if (!ReadItem(in, out.extended, item))
        {
            error = "dialog item " + std::to_string(i + 1) + " ends early";
            return false;
        }
        out.items.push_back(item);
    }
    // Taken before any padding after the last item, since only the start of a further item would
    // align.
    out.parsedSize = in.Offset();
    return true;
}
