/*
 * Parses JSON text into a tree of Json values by recursive descent, and gives forgiving access to
 * the result. Json::parse drives a JsonParser whose position moves forward through the text as the
 * value, array, object, string and number methods call each other; a false return from one of them
 * ends the whole parse. Strings and plain numbers have fast paths, with slower general code behind
 * them. The access functions at the end turn a missing or wrongly typed value into an empty or
 * zero result, so callers can read optional members without checking types first.
 */
#include "launcher/json.h"

#include <locale.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

namespace launcher {

// Both index operators return a reference to this one object when nothing is found, so chained
// lookups such as a["b"]["c"] need no checks between the steps.
const Json nullJson;

namespace {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool isAlnum(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// First double quote or backslash in [p, end), or end. Eight bytes at a time:
// string runs are most of the bytes of a script event.
inline const char* scanString(const char* p, const char* end) {
    // The bit trick finds the first match in memory only when the lowest byte of the word is the
    // first one; other byte orders use the plain loop below.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // The exclusive or turns a matching byte into zero, so the search for a character
            // becomes a search for a zero byte.
            const std::uint64_t quote = word ^ (ones * '"');
            const std::uint64_t slash = word ^ (ones * '\\');
            // The lowest flagged byte of each term is its first zero byte.
            const std::uint64_t hit =
                (((quote - ones) & ~quote) | ((slash - ones) & ~slash)) & highs;
            // The flag of byte k is bit 8k+7, so dividing the bit number by eight gives the byte.
            // A quote in the third byte sets bit 23, and 23 >> 3 is 2.
            if (hit != 0) return p + (std::countr_zero(hit) >> 3);
            p += 8;
        }
    }
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
}

// U+20AC, for example, becomes the bytes E2 82 AC. A surrogate that stands alone takes the
// three-byte form like any other value in that range.
void appendUtf8(std::string& out, std::uint32_t cp) {
    char bytes[4];
    std::size_t n;
    if (cp <= 0x7F) {
        bytes[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp <= 0x7FF) {
        bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp <= 0xFFFF) {
        bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        // The largest value a surrogate pair can form is 0x10FFFF, so four bytes are enough.
        bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.append(bytes, n);
}

// strtod in the C locale, so a decimal comma in the user's locale can never
// change what a script's number means.
double strtodC(const char* s, char** end) {
    // Created on the first call and kept for the life of the process, since making a locale for
    // each number would be costly.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr)) return std::strtod(s, end);
    return strtod_l(s, end, cLocale);
}

// Indexed by the size of the exponent, so the range check in fastDecimal must come before any
// lookup.
constexpr double powersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain decimal numbers that make up nearly every script number, converted
// without strtod. Returns false, with nothing consumed, whenever the result
// could differ from strtod's on the same bytes; the caller then uses strtod.
// Exact because a mantissa below 2^53 and a power of ten up to 1e22 are both
// exact doubles, and one IEEE multiplication or division rounds correctly.
bool fastDecimal(const char* p, const char* end, double& value, std::size_t& consumed) {
#if FLT_EVAL_METHOD == 0
    // Compiled only where doubles are evaluated in their own precision; wider intermediate results
    // would be rounded twice and could differ from strtod.
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (negative) ++q;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int exponent = 0;
    const char* intStart = q;
    for (; q < end && isDigit(*q); ++q) {
        // Nineteen decimal digits fit in 64 bits, so the mantissa cannot overflow. Leading zeros
        // count towards the limit too.
        if (++digits > 19) return false;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
    }
    if (q == intStart) return false;  // "+1", ".5", "inf", "-" and the like
    if (q < end && *q == '.') {
        for (++q; q < end && isDigit(*q); ++q) {
            if (++digits > 19) return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
            // Each fraction digit joins the mantissa and lowers the exponent: "12.50" gives 1250
            // and -2, and 1250 / 100 is 12.5.
            --exponent;
        }
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        bool negativeExponent = false;
        if (e < end && (*e == '+' || *e == '-')) negativeExponent = *e++ == '-';
        // For "1e" or "1e+" strtod takes just the "1", so the decision is left to it.
        if (e == end || !isDigit(*e)) return false;
        int written = 0;
        for (; e < end && isDigit(*e); ++e) {
            // Further digits are skipped once the value reaches 10000, which keeps the int from
            // overflowing. At most 19 fraction digits can offset it, so such an exponent still
            // fails the range test below.
            if (written < 10000) written = written * 10 + (*e - '0');
        }
        // Added to the shift from the fraction: "1.5e3" has mantissa 15 and exponent -1 + 3 = 2,
        // giving 1500.
        exponent += negativeExponent ? -written : written;
        q = e;
    }
    // A letter or point here (hex forms, "1.2.3") is left to strtod.
    if (q < end && (isAlnum(*q) || *q == '.')) return false;
    if (mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
    double v = static_cast<double>(mantissa);
    // Negative exponents divide by an exact power; multiplying by 0.1 or 0.01 would bring in a
    // second rounding error.
    v = exponent < 0 ? v / powersOf10[-exponent] : v * powersOf10[exponent];
    // The sign is applied last, so "-0" gives negative zero, as strtod does.
    value = negative ? -v : v;
    consumed = static_cast<std::size_t>(q - p);
    return true;
#else
    (void)p, (void)end, (void)value, (void)consumed;
    return false;
#endif
}

}  // namespace

const Json& Json::operator[](std::string_view key) const {
    if (!object) return nullJson;
    const auto it = object->find(key);
    return it == object->end() ? nullJson : it->second;
}

const Json& Json::operator[](std::size_t index) const {
    if (!array || index >= array->size()) return nullJson;
    return (*array)[index];
}

Json Json::parse(std::string_view text, bool* ok) {
    JsonParser parser;
    parser.text = text.data();
    parser.length = text.size();
    Json value;
    bool accepted = parser.parseValue(value, 0);
    // Only whitespace may follow the value, so "1 2" is refused although its first number parsed.
    if (accepted) {
        parser.skipWhitespace();
        accepted = parser.pos == parser.length;
    }
    if (ok) *ok = accepted;
    // A partly filled tree is dropped. As the text "null" also yields a default value, ok is what
    // tells the two cases apart.
    if (!accepted) return Json();
    return value;
}

void JsonParser::skipWhitespace() {
    while (pos < length) {
        const char c = text[pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos;
    }
}

bool JsonParser::parseValue(Json& out, int depth) {
    // Each nested array or object adds one level, so this check bounds the stack that deeply
    // nested text can use.
    if (depth > maxDepth) return false;
    skipWhitespace();
    if (pos >= length) return false;
    switch (text[pos]) {
    case '"': out.type = Json::Type::String; return parseString(out.string);
    case '[': return parseArray(out, depth);
    case '{': return parseObject(out, depth);
    default: break;
    }
    // Only the word's bytes are looked at; what follows is the caller's.
    const std::size_t left = length - pos;
    const char* p = text + pos;
    if (left >= 4) {
        if (std::memcmp(p, "true", 4) == 0) {
            out.type = Json::Type::Bool;
            out.boolean = true;
            pos += 4;
            return true;
        }
        if (left >= 5 && std::memcmp(p, "false", 5) == 0) {
            out.type = Json::Type::Bool;
            out.boolean = false;
            pos += 5;
            return true;
        }
        if (std::memcmp(p, "null", 4) == 0) {
            // Nothing is stored in out, so callers must pass a fresh value. parseObject resets the
            // member of a repeated key for this reason.
            pos += 4;
            return true;
        }
    }
    // Any other character lands here too, and is refused when strtod can take nothing from it.
    return parseNumber(out);
}

bool JsonParser::parseNumber(Json& out) {
    // A number is whatever strtod takes from at most the next 64 bytes.
    constexpr std::size_t window = 64;
    const std::size_t n = length - pos < window ? length - pos : window;
    const char* p = text + pos;
    double value = 0;
    std::size_t consumed = 0;
    if (!fastDecimal(p, p + n, value, consumed)) {
        // The text is a view and need not end in a zero byte, while strtod needs one to stop at;
        // hence the bounded copy.
        char buffer[window + 1];
        std::memcpy(buffer, p, n);
        buffer[n] = '\0';
        char* end = buffer;
        value = strtodC(buffer, &end);
        consumed = static_cast<std::size_t>(end - buffer);
        if (consumed == 0) return false;
    }
    out.type = Json::Type::Number;
    out.number = value;
    pos += consumed;
    return true;
}

bool JsonParser::parseArray(Json& out, int depth) {
    ++pos;
    out.type = Json::Type::Array;
    // Allocated even for an empty array.
    out.array = std::make_shared<Json::Array>();
    Json::Array& elements = *out.array;
    skipWhitespace();
    // The empty array is handled apart because the loop expects a value after the bracket and
    // after each comma. That also makes "[1,]" fail: the "]" after the comma is no value.
    if (pos < length && text[pos] == ']') {
        ++pos;
        return true;
    }
    for (;;) {
        // Parsed in place: the element is never moved after it is filled,
        // except when the vector grows.
        if (!parseValue(elements.emplace_back(), depth + 1)) return false;
        skipWhitespace();
        if (pos >= length) return false;
        const char c = text[pos++];
        // A comma continues the loop, a closing bracket ends it with success, and any other
        // character is an error.
        if (c != ',') return c == ']';
    }
}

bool JsonParser::parseObject(Json& out, int depth) {
    ++pos;
    out.type = Json::Type::Object;
    out.object = std::make_shared<Json::Object>();
    Json::Object& members = *out.object;
    skipWhitespace();
    if (pos < length && text[pos] == '}') {
        ++pos;
        return true;
    }
    for (;;) {
        skipWhitespace();
        // May point into keyScratch, which a nested object can overwrite. The key therefore has to
        // be stored in the map before the value is parsed.
        std::string_view key;
        if (!parseKey(key)) return false;
        skipWhitespace();
        if (pos >= length || text[pos] != ':') return false;
        ++pos;
        // Keys often come sorted: try the end before searching.
        auto it = members.end();
        // A key equal to the last one also takes the search, so a repeat is found instead of being
        // treated as new.
        if (!members.empty() && !(std::prev(it)->first < key)) it = members.lower_bound(key);
        Json* member;
        if (it != members.end() && it->first == key) {
            // A repeated key: the later value replaces the earlier one whole,
            // so no array or map of the earlier value lingers behind it.
            it->second = Json();
            member = &it->second;
        } else {
            member = &members
                          .emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(key),
                                        std::forward_as_tuple())
                          ->second;
        }
        if (!parseValue(*member, depth + 1)) return false;
        skipWhitespace();
        if (pos >= length) return false;
        const char c = text[pos++];
        if (c != ',') return c == '}';
    }
}

bool JsonParser::parseKey(std::string_view& key) {
    if (pos >= length || text[pos] != '"') return false;
    const char* start = text + pos + 1;
    const char* run = scanString(start, text + length);
    if (run == text + length) return false;
    // Without escapes the key is a view straight into the text, which saves a copy.
    if (*run == '"') {
        key = std::string_view(start, static_cast<std::size_t>(run - start));
        pos = static_cast<std::size_t>(run + 1 - text);
        return true;
    }
    // The position still stands on the opening quote, so parseString reads the key again from its
    // start. It appends, so the scratch string has to be emptied first.
    keyScratch.clear();
    if (!parseString(keyScratch)) return false;
    key = keyScratch;
    return true;
}

// Copies whole runs between escapes and lets parseEscape add the decoded characters: for a\nb it
// appends "a", a line feed, then "b". The output is not cleared, so it must come in empty.
bool JsonParser::parseString(std::string& out) {
    if (pos >= length || text[pos] != '"') return false;
    const char* p = text + pos + 1;
    const char* end = text + length;
    for (;;) {
        const char* run = scanString(p, end);
        // The text ended before a closing quote.
        if (run == end) return false;
        out.append(p, static_cast<std::size_t>(run - p));
        if (*run == '"') {
            pos = static_cast<std::size_t>(run + 1 - text);
            return true;
        }
        p = run + 1;
        if (!parseEscape(p, out)) return false;
    }
}

// The escape after a backslash at `p`; moves `p` past it.
bool JsonParser::parseEscape(const char*& p, std::string& out) {
    const char* end = text + length;
    if (p == end) return false;
    switch (*p++) {
    case '"': out += '"'; return true;
    case '/': out += '/'; return true;
    case '\\': out += '\\'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return false;
    }
    // parseHex4 works from the parser's position rather than from p, so the two are brought
    // together here and again before returning.
    pos = static_cast<std::size_t>(p - text);
    std::uint32_t unit;
    if (!parseHex4(unit)) return false;
    std::uint32_t codePoint = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && length - pos >= 2 && text[pos] == '\\' &&
        text[pos + 1] == 'u') {
        const std::size_t second = pos;
        pos += 2;
        std::uint32_t low;
        if (!parseHex4(low)) return false;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else {
            // Not a pair: the high unit stands alone and the next escape is
            // read on its own, as if no high unit had come before it.
            pos = second;
        }
    }
    appendUtf8(out, codePoint);
    p = text + pos;
    return true;
}

bool JsonParser::parseHex4(std::uint32_t& out) {
    if (length - pos < 4) return false;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = text[pos + i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return false;
        // Each digit shifts the earlier ones up by four bits: "00e9" ends as 0xE9, or 233.
        value = value * 16 + digit;
    }
    // The position and the output change only once all four digits have proved valid.
    pos += 4;
    out = value;
    return true;
}

}  // namespace launcher

namespace launcher {

// Converting a double outside the int range is undefined behaviour in C++, so both ends are
// clamped first. NaN needs its own test because it compares false with either limit.
int clampToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    // Drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(value);
}

const std::string& textOf(const Json& value) {
    // A static object, so the returned reference stays valid when the value is not a string.
    // Otherwise it refers into the value and lives only as long as that does.
    static const std::string empty;
    return value.type == Json::Type::String ? value.string : empty;
}

std::string textOr(const Json& value, std::string_view fallback) {
    // The fallback replaces a missing or wrongly typed value; an empty string that is present is
    // returned as it is.
    return value.type == Json::Type::String ? value.string : std::string(fallback);
}

int numberOf(const Json& value) {
    // No text is converted: the string "5" gives 0, just as a missing number does.
    return value.type == Json::Type::Number ? clampToInt(value.number) : 0;
}

double realOf(const Json& value) {
    return value.type == Json::Type::Number ? value.number : 0;
}

std::size_t lengthOf(const Json& value) {
    // Objects and strings count as length 0; only array elements are counted.
    return value.type == Json::Type::Array && value.array ? value.array->size() : 0;
}

const Json::Array& elementsOf(const Json& value) {
    // Lets callers loop over the result directly, as a value that is not an array simply gives no
    // elements.
    static const Json::Array none;
    return value.type == Json::Type::Array && value.array ? *value.array : none;
}

bool isTrue(const Json& value) {
    // No conversion takes place: the number 1 and the string "true" both give false.
    return value.type == Json::Type::Bool && value.boolean;
}

bool hasMember(const Json& object, std::string_view key) {
    // Tells a member whose value is null from one that is absent, which the index operator alone
    // cannot show.
    return object.type == Json::Type::Object && object.object &&
           object.object->find(key) != object.object->end();
}

}  // namespace launcher
