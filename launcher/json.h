// The launcher's JSON value and its reader. Every JSON text the launcher reads
// (script events, the PC-check report, the game's settings schema) goes
// through Json::parse; nothing is ever written back as JSON.
//
// Reading is forgiving: a member or element that is missing reads as the one
// shared null value, so a chain of lookups needs no check at each step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

class Json {
public:
    enum class Type : std::int32_t {
        Null = 0,
        Bool = 1,
        Number = 2,
        String = 3,
        Array = 4,
        Object = 5
    };

    using Array = std::vector<Json>;
    // Ordered by key, byte-wise; std::less<> lets lookups take a string_view
    // without building a std::string.
    using Object = std::map<std::string, Json, std::less<>>;

    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    // Copies share these; the parser gives every container its own allocation.
    std::shared_ptr<Array> array;
    std::shared_ptr<Object> object;

    // The parsed value, or Null when the text is not accepted; `ok` (when
    // given) tells the two apart.
    static Json parse(std::string_view text, bool* ok = nullptr);

    // The member `key`, or nullJson when this holds no object map or the map
    // lacks the key.
    const Json& operator[](std::string_view key) const;
    // The element `index`, or nullJson when this holds no array or the index
    // is past its end.
    const Json& operator[](std::size_t index) const;
};

// The one Null that every missed lookup returns. Never written.
extern const Json nullJson;

// Parser state over a text that need not be NUL-terminated. Reads are bounded
// by `length`; nesting is bounded by maxDepth, so no input exhausts the stack.
class JsonParser {
public:
    static constexpr int maxDepth = 64;

    const char* text = nullptr;
    std::size_t length = 0;
    std::size_t pos = 0;

    // One value at `depth` (0 for the top level) into `out`, which must be
    // Null on entry.
    bool parseValue(Json& out, int depth);
    // A string starting at the opening quote; decoded bytes are appended.
    bool parseString(std::string& out);
    // Four hex digits at the position.
    bool parseHex4(std::uint32_t& out);
    // Past space, tab, line feed and carriage return only.
    void skipWhitespace();

private:
    bool parseNumber(Json& out);
    bool parseArray(Json& out, int depth);
    bool parseObject(Json& out, int depth);
    // The key at the position: a view into the text when it has no escape,
    // else a view of `keyScratch`.
    bool parseKey(std::string_view& key);
    bool parseEscape(const char*& p, std::string& out);

    std::string keyScratch;
};

// Readers of members as the scripts' events and reports use them: a
// string's text (else empty, or the fallback given), a number as an int
// (fraction dropped, clamped to the int range, NaN as 0; else 0) or as it is
// (sizes in bytes such as free_bytes; else 0), an array's length (else 0),
// true only for the boolean true, and whether an object has the member at
// all; an array's elements (else none).
int clampToInt(double value);
const std::string& textOf(const Json& value);
std::string textOr(const Json& value, std::string_view fallback);
int numberOf(const Json& value);
double realOf(const Json& value);
std::size_t lengthOf(const Json& value);
const Json::Array& elementsOf(const Json& value);
bool isTrue(const Json& value);
bool hasMember(const Json& object, std::string_view key);

}  // namespace launcher
