// Reads little-endian fields from a resource's bytes with bounds checks, so
// that a malformed resource fails a test instead of crashing it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

class TemplateReader
{
public:
    TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

    size_t Offset() const { return m_offset; }
    size_t Remaining() const { return m_size - m_offset; }

    bool Byte(BYTE& value)
    {
        if (Remaining() < 1)
            return false;
        value = m_data[m_offset++];
        return true;
    }

    bool PeekWord(WORD& value) const
    {
        if (Remaining() < 2)
            return false;
        value = static_cast<WORD>(m_data[m_offset] | (m_data[m_offset + 1] << 8));
        return true;
    }

    bool Word(WORD& value)
    {
        if (!PeekWord(value))
            return false;
        m_offset += 2;
        return true;
    }

    bool Short(short& value)
    {
        WORD word = 0;
        if (!Word(word))
            return false;
        value = static_cast<short>(word);
        return true;
    }

    bool Dword(DWORD& value)
    {
        WORD low = 0, high = 0;
        if (Remaining() < 4)
            return false;
        Word(low);
        Word(high);
        value = static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
        return true;
    }

    // A zero-terminated UTF-16 string; the terminator is consumed.
    bool String(std::wstring& value)
    {
        value.clear();
        for (;;)
        {
            WORD unit = 0;
            if (!Word(unit))
                return false;
            if (unit == 0)
                return true;
            value.push_back(static_cast<wchar_t>(unit));
        }
    }

    bool Skip(size_t count)
    {
        if (Remaining() < count)
            return false;
        m_offset += count;
        return true;
    }

    // Offsets count from the start of the resource, which is DWORD aligned.
    void AlignToDword()
    {
        size_t aligned = (m_offset + 3) & ~static_cast<size_t>(3);
        m_offset = aligned < m_size ? aligned : m_size;
    }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_offset = 0;
};
