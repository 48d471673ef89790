/*
 * Turns JSON text into a tree of Value objects that test code walks with chained lookups. parse
 * runs a Parser over the text, and the Parser descends recursively with a single cursor that its
 * methods share and move forward. A missing member reads as a null value, so lookups can be
 * chained without checks, while str and integer throw on the wrong type. The tree holds its own
 * copies, so the source text is needed only during parsing.
 */
#pragma once
// A small JSON reader for test data files: objects, arrays, strings (with \u escapes written as
// UTF-8), numbers, true, false, null. Raises std::runtime_error on malformed text.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace json_lite {

// One struct serves all JSON types, and type tells which fields count; the others keep their
// defaults. Reading text or boolean directly from a missing member therefore gives "" or false,
// while the typed getters raise an error.
struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    // Both vectors grow together and keep the order of the source.
    std::vector<std::string> keys;  // object members: keys[i] names values[i]
    std::vector<Value> values;

    bool isNull() const { return type == Type::Null; }
    // The member of an object, or a null value when there is none.
    const Value& operator[](std::string_view key) const {
        // Static, so that the returned reference outlives the call.
        static const Value none;
        // With duplicate keys the first one wins, as the search runs in source order.
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return values[i];
        return none;
    }
    // Tells a member that is present with the value null from one that is absent, which the lookup
    // operator cannot.
    bool has(std::string_view key) const {
        for (const auto& name : keys)
            if (name == key) return true;
        return false;
    }
    const std::string& str() const {
        if (type != Type::String) throw std::runtime_error("JSON value is not a string");
        return text;
    }
    int integer() const {
        if (type != Type::Number) throw std::runtime_error("JSON value is not a number");
        // The fraction is dropped, so 12.9 gives 12. The number must fit an int.
        return static_cast<int>(number);
    }
};

// The cursor i_ marks the next unread character. Each parse method starts at its own first
// character and leaves the cursor just behind what it consumed.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Value parseDocument() {
        Value v = parseValue();
        skipBlanks();
        // A document is one value with optional blanks around it: "1 2" fails at offset 2.
        if (i_ != s_.size()) fail("text after the value");
        return v;
    }

private:
    // Being noreturn, it lets callers go on without a return or break after it.
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(i_));
    }
    void skipBlanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // Moves past blanks and throws at the end of the text, so the character it returns exists and
    // i_ points at it.
    char peek() {
        skipBlanks();
        if (i_ >= s_.size()) fail("unexpected end");
        return s_[i_];
    }
    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++i_;
    }
    // Consumes the word only on a full match and otherwise leaves the cursor alone, so
    // alternatives can be tried in turn. Near the end substr returns a shorter piece, which then
    // does not match.
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    Value parseValue() {
        Value v;
        const char c = peek();
        if (c == '{') {
            v.type = Value::Type::Object;
            ++i_;
            // The empty object is handled ahead of the loop, because the loop demands a member
            // each time round. That is also why {"a":1,} fails: after the comma a quote is
            // expected.
            if (peek() == '}') {
                ++i_;
                return v;
            }
            for (;;) {
                std::string key = parseString();
                expect(':');
                v.keys.push_back(std::move(key));
                v.values.push_back(parseValue());
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.type = Value::Type::Array;
            ++i_;
            // Same scheme as for objects: in [1,] the bracket after the comma is no value and
            // raises an error.
            if (peek() == ']') {
                ++i_;
                return v;
            }
            for (;;) {
                v.items.push_back(parseValue());
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.type = Value::Type::String;
            v.text = parseString();
            return v;
        }
        if (literal("true")) {
            v.type = Value::Type::Bool;
            v.boolean = true;
            return v;
        }
        if (literal("false")) {
            v.type = Value::Type::Bool;
            return v;
        }
        // A new Value is already null, so there is nothing to set.
        if (literal("null")) return v;
        const std::size_t start = i_;
        while (i_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[i_]) != std::string_view::npos)
            ++i_;
        if (start == i_) fail("unexpected character");
        v.type = Value::Type::Number;
        // The copy into a std::string supplies the terminating zero that strtod needs and a
        // string_view lacks.
        v.number = std::strtod(std::string(s_.substr(start, i_ - start)).c_str(), nullptr);
        return v;
    }

    unsigned hex4() {
        if (i_ + 4 > s_.size()) fail("short \\u escape");
        unsigned code = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<unsigned>(h - 'A' + 10);
            else
                fail("bad \\u escape");
        }
        return code;
    }

    // Appends one code point as one to four bytes, with six bits in each continuation byte: 0xB0
    // becomes C2 B0.
    static void utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string parseString() {
        // Blanks before the opening quote are skipped here; from then on characters are read
        // directly, so blanks inside the string are kept.
        expect('"');
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            const char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                // Bytes outside escapes are copied unchanged, so UTF-8 in the source passes
                // through.
                out += c;
                continue;
            }
            if (i_ >= s_.size()) fail("unterminated escape");
            const char e = s_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = hex4();
                    // Code points above FFFF are written as two escapes, a high and a low
                    // surrogate, each carrying ten bits: D83D and DE00 give 10000 + F400 + 200 =
                    // 1F600.
                    if (code >= 0xD800 && code < 0xDC00 && literal("\\u")) {
                        const unsigned low = hex4();
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    utf8(out, code);
                    break;
                }
                default:
                    fail("bad escape");
            }
        }
    }

    // A view without a copy: the text must stay alive while the parser runs.
    std::string_view s_;
    std::size_t i_ = 0;
};

inline Value parse(std::string_view text) {
    return Parser(text).parseDocument();
}

}  // namespace json_lite
