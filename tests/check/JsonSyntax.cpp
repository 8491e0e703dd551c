/*
 * Recursive descent over the text with one cursor, m_at, which the parsing methods share and only
 * move forward. Document reads a single value between optional white space; Value picks a method
 * by the first character, and Sequence calls back into Value for nested arrays and objects. A
 * method that returns false leaves the cursor where it stopped and its callers return at once, so
 * that position becomes the reported offset. Nothing is stored: names and values are checked for
 * syntax alone, and a repeated name in an object is accepted.
 */
#include "JsonSyntax.h"

#include <cctype>
#include <cstring>

namespace
{
class JsonReader
{
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    bool Document()
    {
        Space();
        if (!Value())
            return false;
        Space();
        // A valid value is not enough: "1 2" stops here with the cursor at 2 and is refused.
        return m_at == m_text.size();
    }
    size_t At() const { return m_at; }

private:
    bool More() const { return m_at < m_text.size(); }
    char Peek() const { return More() ? m_text[m_at] : '\0'; }
    void Space()
    {
        while (More() && std::strchr(" \t\r\n", m_text[m_at]) != nullptr)
            ++m_at;
    }
    bool Literal(const char* pszWord)
    {
        // A mismatch leaves the cursor at the word's start. Letters after a match are left for the
        // caller: "trues" matches here, and Document then fails at offset 4.
        const size_t n = std::strlen(pszWord);
        if (m_text.compare(m_at, n, pszWord) != 0)
            return false;
        m_at += n;
        return true;
    }
    bool Digits()
    {
        const size_t nStart = m_at;
        while (Peek() >= '0' && Peek() <= '9')
            ++m_at;
        return m_at > nStart;
    }
    bool Number()
    {
        if (Peek() == '-')
            ++m_at;
        // A leading zero stands alone, so "012" ends as a number after the 0 and the caller fails
        // on the 1, at offset 1.
        if (Peek() == '0')
            ++m_at;
        else if (!Digits())
            return false;
        if (Peek() == '.')
        {
            ++m_at;
            if (!Digits())
                return false;
        }
        if (Peek() == 'e' || Peek() == 'E')
        {
            ++m_at;
            if (Peek() == '+' || Peek() == '-')
                ++m_at;
            if (!Digits())
                return false;
        }
        return true;
    }
    bool String()
    {
        if (Peek() != '"')
            return false;
        ++m_at;
        while (More())
        {
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
            // and would be refused as control characters below.
            const unsigned char c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c == '\\')
            {
                const char e = Peek();
                ++m_at;
                if (e == 'u')
                {
                    for (int i = 0; i < 4; ++i, ++m_at)
                    {
                        if (!More() || !std::isxdigit(static_cast<unsigned char>(m_text[m_at])))
                            return false;
                    }
                }
                else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0')
                {
                    // strchr also finds the zero that ends its set, hence the separate test for
                    // '\0', which refuses a backslash at the text's end.
                    return false;
                }
            }
        }
        return false;
    }
    template <class Member>
    bool Sequence(char cOpen, char cClose, Member member)
    {
        if (Peek() != cOpen)
            return false;
        ++m_at;
        Space();
        // The empty case is settled before the loop because a comma must be followed by a member:
        // in "[1,]" the loop calls member at the ']', offset 3, and fails.
        if (Peek() == cClose)
        {
            ++m_at;
            return true;
        }
        for (;;)
        {
            Space();
            if (!member())
                return false;
            Space();
            if (Peek() == cClose)
            {
                ++m_at;
                return true;
            }
            if (Peek() != ',')
                return false;
            ++m_at;
        }
    }
    bool Value()
    {
        switch (Peek())
        {
        case '{':
            return Sequence('{', '}',
                            [this]
                            {
                                if (!String())
                                    return false;
                                Space();
                                if (Peek() != ':')
                                    return false;
                                ++m_at;
                                Space();
                                return Value();
                            });
        case '[':
            return Sequence('[', ']', [this] { return Value(); });
        case '"':
            return String();
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            return Number();
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
};
}  // namespace

bool IsOneJsonDocument(const std::string& text, size_t& nErrorAt)
{
    JsonReader reader(text);
    const bool bValid = reader.Document();
    // Set on success too, where it equals the text's length.
    nErrorAt = reader.At();
    return bValid;
}
