// The application icon: one group of two 16-colour images, 32 x 32 and
// 16 x 16, each a bitmap with the standard VGA palette and an AND mask.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "ModuleResources.h"
#include "TextFormat.h"
#include "TemplateReader.h"
#include "resource.h"

namespace
{

// One image's entry in the group, with members in stored order. It is filled field by field, not
// copied whole: the stored entry takes 14 bytes, while the compiler would normally pad this struct
// to 16.
struct GroupEntry
{
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};

// The group's header words and its entries; `entries` has `count` elements once ReadGroup has
// succeeded.
struct IconGroup
{
    WORD reserved = 0, type = 0, count = 0;
    std::vector<GroupEntry> entries;
};

// GRPICONDIR: three words, then 14 bytes per image.
bool ReadGroup(const ResourceBytes& bytes, IconGroup& group)
{
    TemplateReader in(bytes.data, bytes.size);
    if (!in.Word(group.reserved) || !in.Word(group.type) || !in.Word(group.count))
        return false;
    for (WORD i = 0; i < group.count; ++i)
    {
        GroupEntry e{};
        if (!in.Byte(e.width) || !in.Byte(e.height) || !in.Byte(e.colourCount) ||
            !in.Byte(e.reserved) || !in.Word(e.planes) || !in.Word(e.bitCount) ||
            !in.Dword(e.bytesInRes) || !in.Word(e.id))
            return false;
        group.entries.push_back(e);
    }
    // Bytes left over mean that the count and the data disagree. Two images need exactly 6 + 2 *
    // 14 = 34 bytes.
    return in.Remaining() == 0;
}

// Leaves out the byte size and the identifier, which depend on the build; the image test checks
// them against the images themselves.
std::string DescribeEntries(const std::vector<GroupEntry>& entries)
{
    std::vector<std::string> lines;
    for (const GroupEntry& e : entries)
    {
        lines.push_back(std::to_string(e.width) + " x " + std::to_string(e.height) + ", " +
                        std::to_string(e.colourCount) + " colours, reserved " +
                        std::to_string(e.reserved) + ", " + std::to_string(e.planes) + " plane, " +
                        std::to_string(e.bitCount) + " bits per pixel");
    }
    return Lines(lines);
}

// The 16 colours of the standard VGA palette in palette order, as RGBQUAD
// values read as a DWORD: 0xRRGGBB, blue in the low byte.
const DWORD kVgaPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Reads the icon group afresh for each test. The tests find the images through the identifiers in
// m_group, not through fixed numbers.
class IconTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResourceBytes bytes = FindResourceBytes(m_module, RT_GROUP_ICON, IDR_MAINFRAME);
        ASSERT_NE(bytes.data, nullptr) << "no U.S. English icon group " << IDR_MAINFRAME;
        ASSERT_TRUE(ReadGroup(bytes, m_group)) << "icon group is not well formed";
    }

    HMODULE m_module = GetModuleHandleW(nullptr);
    IconGroup m_group;
};

TEST_F(IconTest, GroupHoldsTwoSixteenColourImages)
{
    EXPECT_EQ(0, m_group.reserved);
    EXPECT_EQ(1, m_group.type) << "1 marks an icon group, 2 a cursor group";
    EXPECT_EQ("32 x 32, 16 colours, reserved 0, 1 plane, 4 bits per pixel\n"
              "16 x 16, 16 colours, reserved 0, 1 plane, 4 bits per pixel\n",
              DescribeEntries(m_group.entries));
}

// Each image is a 4-bit bitmap of twice its height (colour bits over the AND
// mask) with the VGA palette, and its transparent pixels are colour 0, so
// that the background shows through unchanged instead of being inverted.
TEST_F(IconTest, EachImageIsAVgaBitmapWithTransparentCorners)
{
    for (const GroupEntry& entry : m_group.entries)
    {
        SCOPED_TRACE(std::to_string(entry.width) + " x " + std::to_string(entry.height));
        ResourceBytes image = FindResourceBytes(m_module, RT_ICON, entry.id);
        ASSERT_NE(image.data, nullptr) << "no icon image " << entry.id;
        // The size is recorded twice, in the group entry and in the resource directory, and the
        // two must agree.
        EXPECT_EQ(entry.bytesInRes, image.size);

        // Stands for the height too, as the images are square.
        const int size = entry.width;
        // Bitmap rows are padded to whole DWORDs. At 4 bits per pixel a row takes 16 bytes for 32
        // pixels and 8 for 16; at 1 bit per pixel both widths take 4.
        const size_t xorStride = ((size * 4 + 31) / 32) * 4;
        const size_t andStride = ((size + 31) / 32) * 4;
        // For 32 x 32 this is 40 + 64 + 512 + 128 = 744 bytes, for 16 x 16 it is 40 + 64 + 128 +
        // 64 = 296.
        const size_t expectedSize = sizeof(BITMAPINFOHEADER) + sizeof kVgaPalette +
                                    xorStride * size + andStride * size;
        // Fatal, because the pointers computed below stay inside the resource only if the size is
        // exactly this.
        ASSERT_EQ(expectedSize, image.size);

        BITMAPINFOHEADER header;
        memcpy(&header, image.data, sizeof header);
        EXPECT_EQ(sizeof(BITMAPINFOHEADER), header.biSize);
        EXPECT_EQ(size, header.biWidth);
        EXPECT_EQ(2 * size, header.biHeight);
        EXPECT_EQ(1, header.biPlanes);
        EXPECT_EQ(4, header.biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression);
        // Zero means the full palette for the bit depth, which at 4 bits is also 16 colours.
        EXPECT_TRUE(header.biClrUsed == 0 || header.biClrUsed == 16) << header.biClrUsed;

        const BYTE* palette = image.data + sizeof header;
        for (int i = 0; i < 16; ++i)
        {
            DWORD colour;
            memcpy(&colour, palette + 4 * i, 4);
            EXPECT_EQ(Hex(kVgaPalette[i], 6), Hex(colour, 6)) << "palette entry " << i;
        }

        const BYTE* colourBits = palette + sizeof kVgaPalette;
        const BYTE* maskBits = colourBits + xorStride * size;
        // The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, shifted right by 5.
        // A set bit means transparent.
        auto transparent = [&](int x, int row)
        { return (maskBits[row * andStride + x / 8] >> (7 - x % 8)) & 1; };
        auto colourIndex = [&](int x, int row)
        {
            // Two pixels share a byte, the left one in the high half: x = 4 and x = 5 are the high
            // and low halves of byte 2.
            BYTE pair = colourBits[row * xorStride + x / 2];
            return x % 2 ? pair & 0x0F : pair >> 4;
        };
        int transparentPixels = 0, wrongColour = 0;
        for (int row = 0; row < size; ++row)
        {
            for (int x = 0; x < size; ++x)
            {
                if (!transparent(x, row))
                    continue;
                ++transparentPixels;
                if (colourIndex(x, row) != 0)
                    ++wrongColour;
            }
        }
        EXPECT_EQ(0, wrongColour) << "transparent pixels with a colour other than 0";
        EXPECT_GT(transparentPixels, 0);
        EXPECT_LT(transparentPixels, size * size) << "the picture is all transparent";
        // Rows are stored bottom up, but since the first and last are both checked, the direction
        // does not matter here.
        for (int corner : {0, size - 1})
        {
            EXPECT_TRUE(transparent(0, corner)) << "left corner of row " << corner;
            EXPECT_TRUE(transparent(size - 1, corner)) << "right corner of row " << corner;
        }
    }
}

// The system picks the image of each standard size out of the group, and
// loads both.
TEST_F(IconTest, SystemFindsAnImageForEachSize)
{
    HRSRC found = FindResourceA(m_module, MAKEINTRESOURCEA(IDR_MAINFRAME), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr);
    auto* directory = static_cast<PBYTE>(LockResource(LoadResource(m_module, found)));
    ASSERT_NE(directory, nullptr);
    for (const GroupEntry& entry : m_group.entries)
    {
        SCOPED_TRACE(std::to_string(entry.width) + " x " + std::to_string(entry.height));
        // Returns the identifier of the best fitting image, which for an exact size must be that
        // entry's own.
        int id = LookupIconIdFromDirectoryEx(directory, TRUE, entry.width, entry.height,
                                             LR_DEFAULTCOLOR);
        EXPECT_EQ(entry.id, id);

        // Loaded without LR_SHARED, so this icon belongs to the test and is destroyed below.
        HICON icon = static_cast<HICON>(LoadImageW(m_module, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                   IMAGE_ICON, entry.width, entry.height, 0));
        ASSERT_NE(icon, nullptr) << "LoadImage failed, error " << GetLastError();
        ICONINFO info = {};
        // GetIconInfo creates new bitmaps for the mask and the colours, and the caller must delete
        // both.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP mask = {};
        GetObjectW(info.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(entry.width, mask.bmWidth);
        EXPECT_TRUE(info.fIcon);
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
        DestroyIcon(icon);
    }
    // LoadIcon returns a shared icon, which must not be destroyed.
    EXPECT_NE(LoadIconW(m_module, MAKEINTRESOURCEW(IDR_MAINFRAME)), nullptr);
}

}  // namespace
