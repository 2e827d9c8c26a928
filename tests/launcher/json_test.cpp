/*
 * Checks JSON parsing and the value type it yields, from raw text through lookups to the lifetime
 * of containers. Each row of a table becomes its own test: the text is parsed, the success flag is
 * compared with the row, and an accepted value goes to the row's check. Random decimals are then
 * compared with strtod, and the remaining tests cover lookups, typed readers and the sharing of
 * arrays and objects between copies. A failed lookup is recognised by address, as it must return
 * the one shared nullJson object. The tests do not depend on each other's order.
 */
#include "launcher/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using launcher::Json;
using Type = launcher::Json::Type;

// Parses a copy of `text` in a heap block of exactly its size, with no NUL
// after it, so a sanitizer build catches any read past the end.
Json parseExact(const std::string& text, bool* ok) {
    // An empty text still gets a block of one byte, so there is real storage behind the pointer;
    // the view built below keeps length 0.
    std::unique_ptr<char[]> block(new char[text.size() ? text.size() : 1]);
    std::memcpy(block.get(), text.data(), text.size());
    // The block is freed on return, so the result must own its strings. A value that still pointed
    // into the text would be read after the free by the row's check.
    return Json::parse(std::string_view(block.get(), text.size()), ok);
}

// nested(2, "1") gives [[1]]. With an empty inner text the innermost array has no element, so the
// deepest value is that array itself, one level higher than a number would be.
std::string nested(int depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '[') + inner +
           std::string(static_cast<size_t>(depth), ']');
}

// nestedObjects(2) gives {"a":{"a":1}}, with the number inside as many objects as the depth says.
std::string nestedObjects(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(static_cast<size_t>(depth), '}');
    return s;
}

// Comparing bits instead of using == tells -0.0 from 0.0 and allows no rounding difference. Two
// NaNs match only with identical bits, which is why the NaN row uses std::isnan instead.
bool isNumber(const Json& j, double v) {
    return j.type == Type::Number &&
           std::bit_cast<std::uint64_t>(j.number) == std::bit_cast<std::uint64_t>(v);
}

// The comparison covers the length as well, so an embedded NUL byte does not end it early.
bool isString(const Json& j, const std::string& bytes) {
    return j.type == Type::String && j.string == bytes;
}

// One row of the table. The name also becomes the test's name, so it has to be unique after
// caseName has replaced its punctuation.
struct Case {
    std::string name;
    std::string text;
    bool accepted;
    std::function<bool(const Json&)> check;  // on accepted texts only; empty: none
};

// At namespace scope the checks can use it without a capture.
const double inf = std::numeric_limits<double>::infinity();

// Texts with a NUL inside are built with an explicit length, since a plain literal would be cut at
// that byte. A check may assume that parsing succeeded, but not that the value has the right
// shape.
std::vector<Case> cases() {
    return {
        // Whole text.
        {"empty", "", false, {}},
        {"whitespace only", " \t\r\n", false, {}},
        {"bare number", "42", true, [](const Json& j) { return isNumber(j, 42); }},
        {"bare string", "\"hi\"", true, [](const Json& j) { return isString(j, "hi"); }},
        {"bare true", "true", true,
         [](const Json& j) { return j.type == Type::Bool && j.boolean; }},
        {"bare false", "false", true,
         [](const Json& j) { return j.type == Type::Bool && !j.boolean; }},
        {"bare null", "null", true, [](const Json& j) { return j.type == Type::Null; }},
        {"leading and trailing whitespace", " \t\r\n7 \t\r\n", true,
         [](const Json& j) { return isNumber(j, 7); }},
        {"trailing byte", "7 x", false, {}},
        {"trailing form feed", "7\f", false, {}},
        {"second value", "\"a\" \"b\"", false, {}},
        {"trailing after object", "{\"a\":1}x", false, {}},

        // Words: only their bytes are looked at.
        {"true then letters", "truex", false, {}},
        {"null then letters", "nullx", false, {}},
        {"word then letters in array", "[falsey]", false, {}},
        {"words in array", "[true ,false,null]", true,
         [](const Json& j) {
             // The size comes last because it dereferences the array pointer. On a value that is
             // no array, j[0] would be the shared null with boolean false, and the chain would
             // stop before reaching it.
             return j[0].boolean && j[1].type == Type::Bool && !j[1].boolean &&
                    j[2].type == Type::Null && j.array->size() == 3;
         }},
        {"cut word", "tru", false, {}},
        {"cut false", "fals", false, {}},
        {"cut null", "nul", false, {}},

        // Containers.
        {"empty array", "[]", true,
         [](const Json& j) { return j.type == Type::Array && j.array && j.array->empty(); }},
        {"empty array with space", "[ \n]", true,
         [](const Json& j) { return j.type == Type::Array && j.array->empty(); }},
        {"empty object", "{}", true,
         [](const Json& j) { return j.type == Type::Object && j.object && j.object->empty(); }},
        {"empty object with space", "{\t}", true,
         [](const Json& j) { return j.type == Type::Object && j.object->empty(); }},
        {"array comma before bracket", "[1,]", false, {}},
        {"object comma before brace", "{\"a\":1,}", false, {}},
        {"lone comma", "[,]", false, {}},
        {"open array", "[", false, {}},
        {"open array after element", "[1", false, {}},
        {"open array after comma", "[1,", false, {}},
        {"open object", "{", false, {}},
        {"key only", "{\"a\"", false, {}},
        {"key and colon", "{\"a\":", false, {}},
        {"missing colon", "{\"a\" 1}", false, {}},
        {"number key", "{1:2}", false, {}},
        {"missing comma in array", "[1 2]", false, {}},
        {"missing comma in object", "{\"a\":1 \"b\":2}", false, {}},
        {"wrong closer", "[1}", false, {}},
        {"mixed", " { \"a\" : [ 1 , {\"b\" : null} ] , \"c\":\"d\" } ", true,
         [](const Json& j) {
             // A missing "b" would also read as Null, so the type alone proves nothing; the
             // object's size of 1 shows that the null was really stored as a member.
             return isNumber(j["a"][0], 1) && j["a"][1]["b"].type == Type::Null &&
                    j["a"][1].object->size() == 1 && isString(j["c"], "d");
         }},

        // Depth.
        {"64 nested arrays", nested(64, "1"), true,
         [](const Json& j) {
             // A value may have at most 64 containers around it. The number in 64 arrays passes
             // and in 65 fails, while 65 arrays with nothing inside pass, because the innermost
             // one has only 64 around it; 66 fail. The walk demands exactly one element at each
             // level and ends on the number.
             const Json* v = &j;
             for (int i = 0; i < 64; ++i) {
                 if (v->type != Type::Array || v->array->size() != 1) return false;
                 v = &(*v)[0];
             }
             return isNumber(*v, 1);
         }},
        {"65 nested arrays", nested(65, "1"), false, {}},
        {"65 nested arrays, innermost empty", nested(65, ""), true,
         [](const Json& j) { return j.type == Type::Array; }},
        {"66 nested arrays, innermost empty", nested(66, ""), false, {}},
        {"64 nested objects", nestedObjects(64), true,
         [](const Json& j) { return j["a"]["a"]["a"].type == Type::Object; }},
        {"65 nested objects", nestedObjects(65), false, {}},
        {"deep garbage", std::string(100000, '['), false, {}},

        // Objects.
        {"order by key", "{\"b\":1,\"a\":2,\"ab\":3}", true,
         [](const Json& j) {
             // Iteration follows key order, not the order in the text: b, a, ab comes out as a,
             // ab, b, with the shorter key first when it is a prefix of the other.
             std::string keys;
             for (const auto& [k, v] : *j.object) keys += k + ",";
             return keys == "a,ab,b,";
         }},
        {"repeated key", "{\"a\":1,\"a\":2}", true,
         [](const Json& j) { return j.object->size() == 1 && isNumber(j["a"], 2); }},
        {"repeated key replaces a container whole", "{\"a\":{\"x\":1},\"b\":0,\"a\":2}", true,
         [](const Json& j) {
             // Lookups go by the container pointer, so a changed type is not enough: if the old
             // object stayed attached to the number, "x" would still be found in it.
             return isNumber(j["a"], 2) && !j["a"].object && &j["a"]["x"] == &launcher::nullJson;
         }},
        {"repeated key replaces a string whole", "{\"a\":\"text\",\"a\":[]}", true,
         [](const Json& j) { return j["a"].type == Type::Array && j["a"].string.empty(); }},
        {"escaped key", "{\"k\\u00e9y\":1,\"k\\\"\":2}", true,
         [](const Json& j) { return isNumber(j["k\xC3\xA9y"], 1) && isNumber(j["k\""], 2); }},
        {"escaped key equal to a plain one", "{\"ab\":1,\"a\\u0062\":2}", true,
         [](const Json& j) { return j.object->size() == 1 && isNumber(j["ab"], 2); }},

        // Strings.
        {"simple escapes", "\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", true,
         [](const Json& j) { return isString(j, "\"/\\\b\f\n\r\t"); }},
        {"two-byte escape", "\"\\u00e9\"", true,
         [](const Json& j) { return isString(j, "\xC3\xA9"); }},
        {"surrogate pair", "\"\\ud83d\\ude00\"", true,
         [](const Json& j) { return isString(j, "\xF0\x9F\x98\x80"); }},
        {"surrogate pair upper case", "\"\\uD83D\\uDE00\"", true,
         [](const Json& j) { return isString(j, "\xF0\x9F\x98\x80"); }},
        {"highest pair", "\"\\udbff\\udfff\"", true,
         [](const Json& j) { return isString(j, "\xF4\x8F\xBF\xBF"); }},
        {"lone high surrogate", "\"\\ud800\"", true,
         [](const Json& j) { return isString(j, "\xED\xA0\x80"); }},
        {"lone low surrogate", "\"\\udc00\"", true,
         [](const Json& j) { return isString(j, "\xED\xB0\x80"); }},
        {"high surrogate then text", "\"\\ud800x\"", true,
         [](const Json& j) { return isString(j, "\xED\xA0\x80x"); }},
        {"high surrogate then other escape", "\"\\ud800\\n\"", true,
         [](const Json& j) { return isString(j, "\xED\xA0\x80\n"); }},
        {"high surrogate then non-surrogate unit", "\"\\ud800\\u0041\"", true,
         [](const Json& j) {
             // The literal is split because a hex escape takes in every hex digit that follows;
             // with the A directly behind it, \x80A would be read as a single escape.
             return isString(j, "\xED\xA0\x80"
                                "A");
         }},
        {"high surrogate then pair", "\"\\ud800\\ud83d\\ude00\"", true,
         [](const Json& j) { return isString(j, "\xED\xA0\x80\xF0\x9F\x98\x80"); }},
        {"high surrogate then bad unit", "\"\\ud800\\u12g4\"", false, {}},
        {"unit boundaries", "\"\\u0000\\u007f\\u0080\\u07ff\\u0800\\uffff\"", true,
         [](const Json& j) {
             // The six units encode to 1, 1, 2, 2, 3 and 3 bytes, hence 12. They sit on both sides
             // of the points where UTF-8 grows by a byte, and the leading NUL makes the explicit
             // length necessary.
             return isString(j, std::string("\0\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", 12));
         }},
        {"raw line feed", "\"a\nb\"", true, [](const Json& j) { return isString(j, "a\nb"); }},
        {"raw control and high bytes", std::string("\"\x01\0\xFF\xC3\"", 6), true,
         [](const Json& j) { return isString(j, std::string("\x01\0\xFF\xC3", 4)); }},
        {"long string", "\"" + std::string(1000, 'x') + "\\n" + std::string(7, 'y') + "\"", true,
         [](const Json& j) {
             // The escape separates two plain runs of 1000 and 7 bytes, so the result must join
             // both around the line feed, 1008 bytes in all.
             return isString(j, std::string(1000, 'x') + "\n" + std::string(7, 'y'));
         }},
        {"unknown escape", "\"\\x\"", false, {}},
        {"bad hex digit", "\"\\u00g0\"", false, {}},
        {"escape cut by end", "\"\\", false, {}},
        {"unit cut by end", "\"\\u12", false, {}},
        {"unterminated", "\"abc", false, {}},
        {"unterminated after escape", "\"abc\\n", false, {}},
        {"single quote", "'a'", false, {}},

        // Numbers: whatever strtod takes.
        {"negative decimal", "-12.5", true, [](const Json& j) { return isNumber(j, -12.5); }},
        {"negative zero", "-0", true, [](const Json& j) { return isNumber(j, -0.0); }},
        {"exponent", "1.5e3", true, [](const Json& j) { return isNumber(j, 1500); }},
        {"point then exponent", "1.e2", true, [](const Json& j) { return isNumber(j, 100); }},
        {"trailing point", "1.", true, [](const Json& j) { return isNumber(j, 1); }},
        {"leading plus", "+1", true, [](const Json& j) { return isNumber(j, 1); }},
        {"leading point", ".5", true, [](const Json& j) { return isNumber(j, 0.5); }},
        {"leading zeros", "007", true, [](const Json& j) { return isNumber(j, 7); }},
        {"hexadecimal", "0x1A", true, [](const Json& j) { return isNumber(j, 26); }},
        {"infinity word", "[inf,-Infinity]", true,
         [](const Json& j) { return isNumber(j[0], inf) && isNumber(j[1], -inf); }},
        {"nan word", "nan", true,
         [](const Json& j) { return j.type == Type::Number && std::isnan(j.number); }},
        {"overflow", "1e400", true, [](const Json& j) { return isNumber(j, inf); }},
        {"negative overflow", "-1e400", true, [](const Json& j) { return isNumber(j, -inf); }},
        {"underflow", "1e-400", true, [](const Json& j) { return isNumber(j, 0); }},
        {"many digits", "12345678901234567890123", true,
         [](const Json& j) { return isNumber(j, 12345678901234567890123.0); }},
        {"64 digits", "1" + std::string(63, '0'), true,
         [](const Json& j) { return isNumber(j, 1e63); }},
        {"65 digits", "1" + std::string(64, '0'), false, {}},
        {"70 digits", std::string(70, '7'), false, {}},
        {"lone minus", "-", false, {}},
        {"exponent without digits", "1e", false, {}},
        {"exponent without digits in array", "[1e+]", false, {}},
        {"two points", "1.2.3", false, {}},
        {"numbers in array", "[0,-1,2.25,3e-2]", true,
         [](const Json& j) {
             return isNumber(j[0], 0) && isNumber(j[1], -1) && isNumber(j[2], 2.25) &&
                    isNumber(j[3], 3e-2);
         }},
    };
}

class JsonCase : public testing::TestWithParam<Case> {};

TEST_P(JsonCase, ParsesAsExpected) {
    const Case& c = GetParam();
    // The flag starts as the opposite of what the row expects, so a parse that never writes it
    // fails the test in both directions.
    bool ok = !c.accepted;
    const Json j = parseExact(c.text, &ok);
    ASSERT_EQ(ok, c.accepted);
    if (!c.accepted) {
        // Partial results are discarded.
        EXPECT_EQ(j.type, Type::Null);
        // The pointers are checked besides the type because lookups follow them. In "[1 2]" one
        // element has been read before the error, and it must not be reachable from the result.
        EXPECT_FALSE(j.array);
        EXPECT_FALSE(j.object);
        return;
    }
    // An empty std::function tests as false, and calling it would throw std::bad_function_call.
    if (c.check) {
        EXPECT_TRUE(c.check(j));
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "two-byte escape"
// becomes two_byte_escape. Names that differ only in punctuation would collide, and duplicates are
// refused when the tests are registered.
std::string caseName(const testing::TestParamInfo<Case>& param) {
    std::string name;
    // The cast below is needed because std::isalnum is undefined for negative values, which a
    // plain char can hold.
    for (char ch : param.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

// The full test name is built from these parts, for example
// Table/JsonCase.ParsesAsExpected/bare_number, which is what a filter has to match.
INSTANTIATE_TEST_SUITE_P(Table, JsonCase, testing::ValuesIn(cases()), caseName);

// Plain decimals take a shortcut around strtod; its results must be strtod's,
// bit for bit, including what is consumed.
TEST(JsonNumbers, SameAsStrtod) {
    // The fixed seed gives the same sequence of texts on each run, so a failure can be repeated.
    // Adding or removing a draw changes all texts after it.
    std::mt19937 rng(12345);
    // Zero digits give an empty string, and leading zeros are possible.
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    // The longest text has 46 characters: a sign, 20 digits, a point, 19 digits, the exponent
    // letter, its sign and 3 digits. That stays under the 64 characters the table shows to be
    // accepted, so no text is refused for its length.
    for (int i = 0; i < 50000; ++i) {
        std::string s;
        if (rng() % 3 == 0) s += '-';
        s += digits(1 + static_cast<int>(rng() % 20));
        // The fraction may have no digits, which yields texts such as "7." or "7.e5".
        if (rng() % 2) s += "." + digits(static_cast<int>(rng() % 20));
        if (rng() % 3 == 0) {
            s += (rng() % 2) ? 'e' : 'E';
            // Drawn once and then compared twice, so no sign, minus and plus share one draw and
            // cannot both be added.
            const unsigned sign = rng() % 3;
            if (sign == 1) s += '-';
            if (sign == 2) s += '+';
            // Exponents reach 999 either way, beyond the range of a double, so infinities and
            // underflow to zero are compared too.
            s += digits(1 + static_cast<int>(rng() % 3));
        }
        char* end = nullptr;
        const double expected = std::strtod(s.c_str(), &end);
        // Confirms that the generator made a complete number. Without this, a text that strtod
        // reads only in part would be blamed on the parser.
        ASSERT_EQ(static_cast<size_t>(end - s.c_str()), s.size()) << s;
        bool ok = false;
        const Json j = Json::parse(s, &ok);
        ASSERT_TRUE(ok) << s;
        // An assertion that ends the test at the first mismatch, since a systematic error would
        // otherwise report thousands of texts.
        ASSERT_TRUE(isNumber(j, expected)) << s << " gave " << j.number << ", strtod " << expected;
    }
}

TEST(JsonValue, DefaultIsEmptyNull) {
    const Json j;
    EXPECT_EQ(j.type, Type::Null);
    EXPECT_FALSE(j.boolean);
    EXPECT_EQ(j.number, 0);
    EXPECT_TRUE(j.string.empty());
    EXPECT_FALSE(j.array);
    EXPECT_FALSE(j.object);
    // Pins the numbering of the types: a type inserted before Object, or a reordering that moves
    // it, fails here.
    EXPECT_EQ(static_cast<int>(Type::Object), 5);
}

TEST(JsonValue, LiteralNullToldFromFailureByFlag) {
    bool ok = false;
    EXPECT_EQ(Json::parse("null", &ok).type, Type::Null);
    EXPECT_TRUE(ok);
    // The flag is still true from the parse before, so this also shows that a failure actively
    // clears it.
    EXPECT_EQ(Json::parse("nul", &ok).type, Type::Null);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Json::parse("[1]").type, Type::Array);  // the flag is optional
}

TEST(JsonValue, TextNeedNotEndAtItsView) {
    const std::string buffer = "[1,2]xyz";
    bool ok = false;
    // The view covers just "[1,2]". The same bytes with "xyz" included would be refused as
    // trailing text.
    const Json j = Json::parse(std::string_view(buffer).substr(0, 5), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(j.array->size(), 2u);
    // A number is cut where the view ends, not where the buffer does.
    EXPECT_TRUE(isNumber(Json::parse(std::string_view("12345").substr(0, 2)), 12));
    // The letter e that completes the word lies right behind the view, so reading one byte too far
    // would wrongly accept it.
    Json::parse(std::string_view("true").substr(0, 3), &ok);
    EXPECT_FALSE(ok);
}

TEST(JsonLookup, MissesReturnTheSharedNull) {
    const Json number = Json::parse("5");
    const Json empty = Json::parse("[]");
    // The inner array has two elements, so index 2 below is the first one past its end.
    const Json doc = Json::parse("{\"a\":{\"b\":[10,{\"c\":true}]},\"n\":1}");
    // Misses are compared by address, because a stored null would have an equal value yet be a
    // hit.
    const Json* shared = &launcher::nullJson;
    EXPECT_EQ(&number["a"], shared);
    EXPECT_EQ(&number[""], shared);
    EXPECT_EQ(&number[0], shared);
    EXPECT_EQ(&empty[0], shared);
    EXPECT_EQ(&empty["0"], shared);
    EXPECT_EQ(&doc["missing"], shared);
    EXPECT_EQ(&doc[0], shared);
    EXPECT_EQ(&doc["a"]["b"][2], shared);
    // A string key is not converted to an index, even when it looks like one.
    EXPECT_EQ(&doc["a"]["b"]["0"], shared);
    // The first miss yields the shared null, and each further lookup on it returns it again, so a
    // chain needs no check between its steps.
    EXPECT_EQ(&doc["x"]["y"][3]["z"], shared);
    EXPECT_EQ(&doc["a"]["B"], shared);  // case-sensitive
    EXPECT_EQ(&doc["n"]["anything"], shared);
    // Hits return the stored value itself.
    EXPECT_EQ(&doc["a"]["b"][1], &(*doc["a"]["b"].array)[1]);
    EXPECT_TRUE(doc["a"]["b"][1]["c"].boolean);
    EXPECT_TRUE(isNumber(doc["a"]["b"][0], 10));
    // After all these misses the shared value must be unchanged, as any change to it would show up
    // in every later miss.
    EXPECT_EQ(launcher::nullJson.type, Type::Null);
}

TEST(JsonReaders, ReadMembersOfAnyTypeWithoutFailing) {
    // The readers the screens use on reports: a value of another type, or a
    // member that is missing, reads as the neutral value (or the fallback).
    struct Row {
        const char* member;
        // Only numbers give their value: the true in "flag" reads as 0, not 1.
        double real;
        // Only array elements count: the object with one member and the string of four characters
        // both have length 0.
        std::size_t length;
        const char* text;  // textOr with the fallback "-"
    };
    // The raw literals join into a single document. Its "nul" member is present with the value
    // null, and must read the same as a member that is absent.
    const Json doc = Json::parse(R"({"free":53687091200.5,"neg":-3,"list":[1,"a",{}],)"
                                 R"("empty":[],"name":"disc","nul":null,"flag":true,)"
                                 R"("obj":{"a":1},"zero":"","huge":1e300})");
    const Row rows[] = {
        {.member = "free", .real = 53687091200.5, .length = 0, .text = "-"},
        {.member = "neg", .real = -3, .length = 0, .text = "-"},
        {.member = "huge", .real = 1e300, .length = 0, .text = "-"},
        {.member = "list", .real = 0, .length = 3, .text = "-"},
        {.member = "empty", .real = 0, .length = 0, .text = "-"},
        {.member = "name", .real = 0, .length = 0, .text = "disc"},
        {.member = "zero", .real = 0, .length = 0, .text = ""},  // a string, though empty
        {.member = "nul", .real = 0, .length = 0, .text = "-"},
        {.member = "flag", .real = 0, .length = 0, .text = "-"},
        {.member = "obj", .real = 0, .length = 0, .text = "-"},
        {.member = "missing", .real = 0, .length = 0, .text = "-"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.member);
        // Exact equality is fine here: the expected literal and the parsed text are the same
        // decimal, rounded to the same double.
        EXPECT_EQ(launcher::realOf(doc[r.member]), r.real);
        EXPECT_EQ(launcher::lengthOf(doc[r.member]), r.length);
        EXPECT_EQ(launcher::textOr(doc[r.member], "-"), r.text);
    }
    // A hand-built array without its container counts as empty.
    Json hollow;
    // The type promises an array while the pointer is empty, so lengthOf has to look at the
    // pointer before it follows it.
    hollow.type = Type::Array;
    EXPECT_EQ(launcher::lengthOf(hollow), 0u);
}

TEST(JsonLookup, PointerNotTypeDecides) {
    // A hand-built value: lookups follow what the value holds.
    Json j;
    // Claims to be an object but holds none, so a lookup that trusted the type would follow an
    // empty pointer.
    j.type = Type::Object;
    EXPECT_EQ(&j["a"], &launcher::nullJson);
    EXPECT_EQ(&j[0], &launcher::nullJson);
    // The argument is a size: the array gets one default element. Index 0 is now found although
    // the type still says Object.
    j.array = std::make_shared<Json::Array>(1);
    EXPECT_NE(&j[0], &launcher::nullJson);
}

// Changing a container through one copy changes it for every holder. Code that needs an
// independent tree has to build new containers rather than assign the value.
TEST(JsonSharing, CopiesShareContainersAndCopyStrings) {
    Json a = Json::parse("{\"list\":[1,2],\"s\":\"x\"}");
    Json b = a;
    EXPECT_EQ(a.object.get(), b.object.get());
    Json list = a["list"];
    EXPECT_EQ(list.array.get(), a["list"].array.get());
    // The array grows from 2 to 3 elements through the copy, and the original sees it because both
    // hold the same container.
    list.array->emplace_back();
    EXPECT_EQ(a["list"].array->size(), 3u);
    (*b.object)["new"] = Json::parse("true");
    EXPECT_TRUE(a["new"].boolean);

    Json s = a["s"];
    // The string is a member held by value, so unlike the containers it can be edited in a copy
    // without touching the source.
    s.string += "y";
    EXPECT_EQ(a["s"].string, "x");

    Json c;
    c = b;  // assignment shares as well
    EXPECT_EQ(c.object.get(), a.object.get());
}

TEST(JsonSharing, MoveTransfersTheContainer) {
    Json a = Json::parse("[1,2,3]");
    // A raw pointer serves for comparing identity without adding an owner, which would upset the
    // use count checked at the end.
    const Json::Array* vec = a.array.get();
    Json b = std::move(a);
    EXPECT_EQ(b.array.get(), vec);
    // A moved-from shared_ptr is guaranteed to be empty, so this state may be relied on after the
    // move.
    EXPECT_FALSE(a.array);  // NOLINT(bugprone-use-after-move)
    Json c;
    c = std::move(b);
    EXPECT_EQ(c.array.get(), vec);
    // Both sources are still in scope here, so a move that had quietly copied would leave a count
    // above 1.
    EXPECT_EQ(c.array.use_count(), 1);
}

TEST(JsonSharing, LastHolderKeepsTheContainerAlive) {
    // A weak pointer observes the object without keeping it alive, so its expiry shows exactly
    // when the last holder let go.
    std::weak_ptr<Json::Object> watch;
    Json survivor;
    {
        const Json doc = Json::parse("{\"inner\":{\"k\":\"v\"}}");
        // The copy becomes a second owner of the inner object. When the block ends, the outer
        // document goes and this one remains.
        survivor = doc["inner"];
        watch = survivor.object;
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(survivor["k"].string, "v");
    // Assigning a default value releases the last reference. If the parser had kept one of its
    // own, the object would not expire.
    survivor = Json();
    EXPECT_TRUE(watch.expired());
}

TEST(JsonSharing, EveryParsedContainerIsFresh) {
    // Empty containers are the tempting case for one shared instance, but since copies share, an
    // element added to one empty array would then appear in the others.
    const Json a = Json::parse("[[],[],{},{}]");
    const Json b = Json::parse("[[],[],{},{}]");
    EXPECT_NE(a.array.get(), b.array.get());
    EXPECT_NE(a[0].array.get(), a[1].array.get());
    EXPECT_NE(a[2].object.get(), a[3].object.get());
    // The parent's element is the sole owner, so parsing leaves no extra reference behind.
    EXPECT_EQ(a[0].array.use_count(), 1);
}

TEST(JsonEvents, ScriptEventLine) {
    bool ok = false;
    const Json e = Json::parse(
        "{\"event\":\"progress\",\"stage\":\"build\",\"done\":3,\"total\":10,\"note\":\"Compiling "
        "\\\"main.cpp\\\"\"}",
        &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(e["event"].string, "progress");
    EXPECT_EQ(e["stage"].string, "build");
    EXPECT_TRUE(isNumber(e["done"], 3));
    EXPECT_TRUE(isNumber(e["total"], 10));
    // The text carries the quotes as escapes, and the stored string holds them plain.
    EXPECT_EQ(e["note"].string, "Compiling \"main.cpp\"");
    // The line has no such member; reading it gives Null rather than an error, so optional members
    // can be read directly.
    EXPECT_EQ(e["result"].type, Type::Null);
}

}  // namespace
