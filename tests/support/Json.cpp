/*
 * Reads JSON text into a JsonValue tree. JsonParser walks the text with one position: parseValue
 * picks the kind of value by its first character and recurses into objects and arrays up to a
 * depth of 64, and parseString decodes escapes into UTF-8. parse gives a null value when the text
 * is malformed or when anything but whitespace follows the value. Lookups by key or index return
 * one shared static null on a miss, so chains such as v["a"][0] read without checks.
 */
#include "Json.h"

#include "text/Text.h"

#include <cstdlib>

namespace {

// One static null, so a lookup that misses can return a reference that stays valid after the call.
const JsonValue& nullValue()
{
    static const JsonValue null;
    return null;
}

} // namespace

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : m_text(text) {}

    bool parseDocument(JsonValue& value)
    {
        if (!parseValue(value, 0))
            return false;
        skipSpace();
        // Only whitespace may follow the value, so "1 2" fails here.
        return m_at == m_text.size();
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool literal(std::string_view word)
    {
        // substr stops at the end of the text, so a word cut short by the end just compares
        // unequal.
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool hex4(unsigned& code)
    {
        // Four characters must be left; for example "00e9" gives 0xE9.
        if (m_at + 4 > m_text.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= unsigned(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool parseString(std::string& out)
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return false;
        ++m_at;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            // Any other byte, including raw UTF-8 sequences, is copied unchanged.
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return false;
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF && literal("\\u")) {
                    unsigned low = 0;
                    if (!hex4(low))
                        return false;
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        // When the second escape is not a low surrogate, the high one becomes
                        // U+FFFD and the second code is written as it stands.
                        text::appendUtf8(out, 0xFFFD);
                        code = low;
                    }
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    // A surrogate with no partner becomes U+FFFD.
                    code = 0xFFFD;
                }
                text::appendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    bool parseValue(JsonValue& value, int depth)
    {
        // Bounds recursion, so 65 or more nested brackets fail.
        if (depth > 64)
            return false;
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at];
        if (c == '{') {
            ++m_at;
            value.m_type = JsonValue::Type::Object;
            skipSpace();
            if (m_at < m_text.size() && m_text[m_at] == '}') {
                ++m_at;
                return true;
            }
            for (;;) {
                skipSpace();
                std::string key;
                if (!parseString(key))
                    return false;
                skipSpace();
                if (!literal(":"))
                    return false;
                JsonValue member;
                if (!parseValue(member, depth + 1))
                    return false;
                // Members keep document order, duplicates included; operator[] finds the first.
                value.m_members.emplace_back(std::move(key), std::move(member));
                skipSpace();
                if (literal("}"))
                    return true;
                if (!literal(","))
                    return false;
            }
        }
        if (c == '[') {
            ++m_at;
            value.m_type = JsonValue::Type::Array;
            skipSpace();
            if (literal("]"))
                return true;
            for (;;) {
                JsonValue item;
                if (!parseValue(item, depth + 1))
                    return false;
                value.m_items.push_back(std::move(item));
                skipSpace();
                if (literal("]"))
                    return true;
                if (!literal(","))
                    return false;
            }
        }
        if (c == '"') {
            value.m_type = JsonValue::Type::String;
            return parseString(value.m_string);
        }
        if (literal("true")) {
            value.m_type = JsonValue::Type::Bool;
            value.m_bool = true;
            return true;
        }
        if (literal("false")) {
            value.m_type = JsonValue::Type::Bool;
            return true;
        }
        // null leaves the type at its default, Null.
        if (literal("null"))
            return true;
        // strtod needs a terminated string, so it reads a copy of at most 64 characters, and
        // strtod's own grammar decides what counts as a number.
        const std::string rest(m_text.substr(m_at, 64));
        char* end = nullptr;
        const double number = std::strtod(rest.c_str(), &end);
        if (end == rest.c_str())
            return false;
        value.m_type = JsonValue::Type::Number;
        value.m_number = number;
        // m_at moves past exactly the characters strtod consumed.
        m_at += static_cast<size_t>(end - rest.c_str());
        return true;
    }

    std::string_view m_text;
    size_t m_at = 0;
};

const JsonValue& JsonValue::operator[](std::string_view key) const
{
    for (const auto& [name, value] : m_members)
        if (name == key)
            return value;
    return nullValue();
}

const JsonValue& JsonValue::operator[](std::size_t index) const
{
    return index < m_items.size() ? m_items[index] : nullValue();
}

bool JsonValue::contains(std::string_view key) const
{
    for (const auto& member : m_members)
        if (member.first == key)
            return true;
    return false;
}

JsonValue JsonValue::parse(std::string_view text)
{
    JsonValue value;
    JsonParser parser(text);
    // A failed parse drops whatever was built and gives a null value.
    if (!parser.parseDocument(value))
        return JsonValue();
    return value;
}
