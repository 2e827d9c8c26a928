// libFuzzer target for Json::parse: any bytes must parse or fail cleanly, and
// whatever is accepted must be a consistent value whose lookups all work.
#include "launcher/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using launcher::Json;
using launcher::nullJson;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void walk(const Json& j, int depth) {
    check(depth <= launcher::JsonParser::maxDepth + 1);
    check((j.type == Json::Type::Array) == static_cast<bool>(j.array));
    check((j.type == Json::Type::Object) == static_cast<bool>(j.object));
    if (j.type != Json::Type::String) check(j.string.empty());
    switch (j.type) {
    case Json::Type::Array:
        for (std::size_t i = 0; i < j.array->size(); ++i) {
            check(&j[i] == &(*j.array)[i]);
            walk(j[i], depth + 1);
        }
        check(&j[j.array->size()] == &nullJson);
        check(&j["0"] == &nullJson);
        break;
    case Json::Type::Object: {
        std::string_view previous;
        bool first = true;
        for (const auto& [key, member] : *j.object) {
            check(first || previous < key);
            first = false;
            previous = key;
            check(&j[key] == &member);
            walk(member, depth + 1);
        }
        check(&j[0] == &nullJson);
        if (!j.object->empty()) {
            // A key next to a real one: found exactly when the map has it.
            const std::string near = j.object->begin()->first + '\x01';
            const auto it = j.object->find(near);
            check(&j[near] == (it == j.object->end() ? &nullJson : &it->second));
        }
        break;
    }
    default:
        check(&j["key"] == &nullJson);
        check(&j[0] == &nullJson);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool ok = false;
    const Json j = Json::parse(text, &ok);
    if (!ok) {
        check(j.type == Json::Type::Null && !j.array && !j.object);
        return 0;
    }
    walk(j, 0);
    // Copies share containers and read the same.
    const Json copy = j;
    check(copy.array == j.array && copy.object == j.object && copy.string == j.string);
    check(nullJson.type == Json::Type::Null && !nullJson.array && !nullJson.object);
    return 0;
}
