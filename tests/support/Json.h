#pragma once
// A small JSON reader for what the tests' own servers print (request logs, state).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JsonValue {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool asBool() const { return m_bool; }
    double asNumber() const { return m_number; }
    std::int64_t asInt() const { return static_cast<std::int64_t>(m_number); }
    // UTF-8.
    const std::string& asString() const { return m_string; }
    const std::vector<JsonValue>& items() const { return m_items; }
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return m_members; }
    std::size_t size() const { return m_type == Type::Array ? m_items.size() : m_members.size(); }
    // A member (null when missing) or an array item (null when out of range).
    const JsonValue& operator[](std::string_view key) const;
    const JsonValue& operator[](std::size_t index) const;
    bool contains(std::string_view key) const;

    // Null on malformed input.
    static JsonValue parse(std::string_view text);

private:
    friend class JsonParser;
    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    std::vector<std::pair<std::string, JsonValue>> m_members;
};
