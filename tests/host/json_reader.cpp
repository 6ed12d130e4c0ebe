#include "json_reader.h"

#include "utf16.h"

#include <cctype>
#include <cstdlib>

namespace zol::host::test {
namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Json document() {
        Json value = parse_value();
        skip_space();
        if (pos_ != text_.size()) fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string &why) const {
        throw JsonError(why + " at offset " + std::to_string(pos_));
    }

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    unsigned char byte(std::size_t at) const { return static_cast<unsigned char>(text_[at]); }

    void skip_space() {
        while (pos_ < text_.size() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')) ++pos_;
    }

    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    void literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) fail("bad literal");
        pos_ += word.size();
    }

    Json parse_value() {
        skip_space();
        Json value;
        switch (peek()) {
            case '{': parse_object(value); break;
            case '[': parse_array(value); break;
            case '"': value.kind = Json::Kind::String; value.text = parse_string(); break;
            case 't': literal("true"); value.kind = Json::Kind::Bool; value.boolean = true; break;
            case 'f': literal("false"); value.kind = Json::Kind::Bool; break;
            case 'n': literal("null"); break;
            default: parse_number(value);
        }
        return value;
    }

    void parse_object(Json &value) {
        value.kind = Json::Kind::Object;
        expect('{');
        skip_space();
        if (peek() == '}') return void(++pos_);
        for (;;) {
            skip_space();
            value.keys.push_back(parse_string());
            skip_space();
            expect(':');
            value.items.push_back(parse_value());
            skip_space();
            if (peek() == '}') return void(++pos_);
            expect(',');
        }
    }

    void parse_array(Json &value) {
        value.kind = Json::Kind::Array;
        expect('[');
        skip_space();
        if (peek() == ']') return void(++pos_);
        for (;;) {
            value.items.push_back(parse_value());
            skip_space();
            if (peek() == ']') return void(++pos_);
            expect(',');
        }
    }

    void parse_number(Json &value) {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        if (!std::isdigit(static_cast<unsigned char>(peek()))) fail("bad value");
        if (peek() == '0') {
            ++pos_;
        } else {
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
        }
        if (peek() == '.') {
            ++pos_;
            if (!std::isdigit(static_cast<unsigned char>(peek()))) fail("bad fraction");
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!std::isdigit(static_cast<unsigned char>(peek()))) fail("bad exponent");
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
        }
        value.kind = Json::Kind::Number;
        value.number = std::strtod(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr);
    }

    unsigned hex4() {
        if (pos_ + 4 > text_.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else fail("bad \\u escape");
        }
        return v;
    }

    // Copies one raw UTF-8 sequence, checking it is well formed.
    void copy_utf8(std::string &out) {
        const unsigned char lead = byte(pos_);
        const std::size_t length = lead < 0x80 ? 1 : (lead >= 0xC2 && lead <= 0xDF) ? 2
                                 : (lead >= 0xE0 && lead <= 0xEF) ? 3 : (lead >= 0xF0 && lead <= 0xF4) ? 4 : 0;
        if (length == 0 || pos_ + length > text_.size()) fail("invalid UTF-8");
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(pos_ + i) & 0xC0) != 0x80) fail("invalid UTF-8");
            cp = (cp << 6) | (byte(pos_ + i) & 0x3F);
        }
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("invalid UTF-8");
        out.append(text_.substr(pos_, length));
        pos_ += length;
    }

    std::string parse_string() {
        expect('"');
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("unterminated string");
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
            if (c != '\\') {
                copy_utf8(out);
                continue;
            }
            ++pos_;
            const char e = peek();
            ++pos_;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::u16string units(1, static_cast<char16_t>(hex4()));
                    if (units[0] >= 0xDC00 && units[0] <= 0xDFFF) fail("unpaired low surrogate");
                    if (units[0] >= 0xD800 && units[0] <= 0xDBFF) {
                        if (text_.substr(pos_, 2) != "\\u") fail("unpaired high surrogate");
                        pos_ += 2;
                        units += static_cast<char16_t>(hex4());
                        if (units[1] < 0xDC00 || units[1] > 0xDFFF) fail("bad low surrogate");
                    }
                    out += utf16_to_utf8(units);
                    break;
                }
                default: fail("bad escape");
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

const Json &Json::operator[](std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return items[i];
    }
    throw std::out_of_range("no member " + std::string(key));
}

Json parse_json(std::string_view text) { return Parser(text).document(); }

}  // namespace zol::host::test
