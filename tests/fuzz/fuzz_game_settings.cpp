// libFuzzer target for the game's settings model: any description and any
// hbt.ini must give a usable model or a refusal, never a crash, and every
// stored value must be one the model itself calls valid. Input: the
// description, a NUL byte, then the ini text.
#include "launcher/game_settings.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using launcher::GameSettings;
using launcher::Json;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// One folder for the whole run, removed when the fuzzer exits; a plain
// buffer so that it outlives every static destructor.
char folderName[] = "/tmp/hbt-fuzz-gs-XXXXXX";

std::filesystem::path folder() {
    static const bool made = [] {
        check(::mkdtemp(folderName) != nullptr);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folderName, ec);
        });
        return true;
    }();
    (void)made;
    return folderName;
}

void writeFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view schema = input.substr(0, cut);
    const std::string_view ini =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    GameSettings gs;
    gs.buildDir = folder();
    gs.iniPath = folder() / "hbt.ini";
    gs.schemaPath = folder() / "settings_schema.json";
    writeFile(gs.schemaPath, schema);
    writeFile(gs.iniPath, ini);
    gs.parseSchema();

    if (gs.schema.type != Json::Type::Object) {
        check(gs.values.empty());
        check(!gs.status.empty());
        return 0;
    }
    check(gs.status.empty());
    const Json& settings = gs.schema["settings"];
    check(settings.type == Json::Type::Array && settings.array && !settings.array->empty());
    for (const auto& [key, value] : gs.values) {
        const Json* setting = gs.find(key);
        check(setting != nullptr);
        check(gs.isValid(*setting, value));
        check(gs.value(key) == value);
    }
    for (const Json& setting : *settings.array) {
        const std::string& key = launcher::textOf(setting["key"]);
        (void)gs.value(key);
        for (int v : {-1, 0, 1, 2, 511, 512}) (void)gs.isValid(setting, v);
        (void)launcher::localized(setting["label"]);
    }
    for (const auto& [code, name] : gs.keyNames) (void)gs.keyName(code);
    (void)gs.keyName(0);
    gs.reload();
    return 0;
}
