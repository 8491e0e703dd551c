/*
 * Parses a version block into a tree by recursion and prints that tree as indented lines. Each
 * parsing call reads one node's header and key, copies its value, then parses children until the
 * node's declared end, which in turn is the limit for those children. Offsets stay relative to the
 * whole block, since alignment is counted from there. A failure at any depth leaves its message in
 * the shared error string and stops the walk, so the tree may then be only partly filled.
 */
#include "VersionBlock.h"

#include "TemplateReader.h"
#include "TextFormat.h"

namespace
{

size_t AlignedToDword(size_t offset)
{
    return (offset + 3) & ~static_cast<size_t>(3);
}

// Offsets count from the start of the whole block, which is DWORD aligned:
// each node's key, value and children start on a DWORD boundary.
bool ParseNode(const BYTE* data, size_t size, size_t offset, VersionNode& node, size_t& end,
               std::string& error)
{
    TemplateReader header(data + offset, size - offset);
    WORD length = 0;
    if (!header.Word(length) || !header.Word(node.valueLength) || !header.Word(node.type) ||
        !header.String(node.key))
    {
        error = "version node at offset " + std::to_string(offset) + " ends early";
        return false;
    }
    end = offset + length;
    // Six bytes are the three header WORDs; the minimum also makes every child move the cursor
    // forward, so the loop below ends.
    if (length < 6 || end > size)
    {
        error = "version node " + Utf8(node.key) + " has the impossible length " +
                std::to_string(length);
        return false;
    }
    // With the node at offset 0, the key Translation ends at 6 + 24 = 30, so its value starts at
    // 32.
    size_t cursor = AlignedToDword(offset + header.Offset());
    // A text length of 11 units takes 22 bytes.
    size_t valueBytes = node.type == 1 ? node.valueLength * 2u : node.valueLength;
    if (cursor + valueBytes > end)
    {
        error = "value of " + Utf8(node.key) + " runs past its node";
        return false;
    }
    node.value.assign(data + cursor, data + cursor + valueBytes);
    cursor = AlignedToDword(cursor + valueBytes);
    while (cursor < end)
    {
        VersionNode child;
        size_t childEnd = 0;
        if (!ParseNode(data, end, cursor, child, childEnd, error))
            return false;
        node.children.push_back(child);
        cursor = AlignedToDword(childEnd);
    }
    return true;
}

void Describe(const VersionNode& node, int depth, std::vector<std::string>& lines)
{
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += Utf8(node.key);
    if (node.type == 1 && node.children.empty())
    {
        // Text ends at its terminator, which the length may or may not count.
        std::wstring text;
        for (size_t i = 0; i + 1 < node.value.size(); i += 2)
        {
            wchar_t unit = static_cast<wchar_t>(node.value[i] | (node.value[i + 1] << 8));
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        line += " = " + Quoted(text);
    }
    else if (!node.value.empty())
    {
        line += ": " + std::to_string(node.value.size()) + " bytes";
    }
    lines.push_back(line);
    for (const VersionNode& child : node.children)
        Describe(child, depth + 1, lines);
}

}  // namespace

bool ParseVersionBlock(const BYTE* data, size_t size, VersionNode& root, std::string& error)
{
    root = VersionNode{};
    size_t end = 0;
    return ParseNode(data, size, 0, root, end, error);
}

std::string DescribeVersionTree(const VersionNode& root)
{
    std::vector<std::string> lines;
    Describe(root, 0, lines);
    return Lines(lines);
}
