// Walks a raw VS_VERSIONINFO block, whose string keys the version API finds
// by name but does not list, so that a test can see them in stored order.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// One node of the block: a key, an optional value and child nodes.
struct VersionNode
{
    std::wstring key;
    WORD type = 0;         // 1 for text values, 0 for binary ones
    WORD valueLength = 0;  // in UTF-16 units for text, in bytes for binary
    std::vector<BYTE> value;
    std::vector<VersionNode> children;
};

// Parses the node at the start of `data`. Returns false and says why in
// `error` when a length points outside the block.
bool ParseVersionBlock(const BYTE* data, size_t size, VersionNode& root, std::string& error);

// The node and its descendants, one line each, indented two spaces a level:
// `key = "text"` for a text value, `key: N bytes` for a binary one and the
// bare key for a node without a value.
std::string DescribeVersionTree(const VersionNode& root);
