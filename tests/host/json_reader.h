// A strict JSON reader, so the tests check the tool's --json output with a
// decoder of their own.
#ifndef ZOL_HOST_TESTS_JSON_READER_H
#define ZOL_HOST_TESTS_JSON_READER_H

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zol::host::test {

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;              // String: decoded to UTF-8
    std::vector<Json> items;       // Array elements, or Object values
    std::vector<std::string> keys; // Object keys, parallel to items

    // Object member; throws std::out_of_range when absent.
    const Json &operator[](std::string_view key) const;
    const Json &operator[](std::size_t index) const { return items.at(index); }
    std::size_t size() const { return items.size(); }
};

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole text must be one document (surrounding white space allowed),
// valid UTF-8, with no control characters inside strings.
Json parse_json(std::string_view text);

}  // namespace zol::host::test

#endif
