// The stand-in game build.py installs: its settings description checked
// against the rules the launcher's settings model and sheet apply, its exit
// codes, its run until SIGTERM, and its test modes.
#include "tests/port/port_harness.h"

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace porttest {
namespace {

using launcher::Json;
using T = Json::Type;
using namespace std::chrono_literals;

// Anything that is not a number reads as 0, which can itself be a valid value. Where a number has
// to be present, its type is checked separately, as for "default" below.
int num(const Json& v) {
    return v.type == T::Number ? static_cast<int>(v.number) : 0;
}
using launcher::isTrue;

// The settings model's validity rule, by type.
bool validValue(const Json& s, int v) {
    const std::string type = s["type"].string;
    if (type == "toggle") return v == 0 || v == 1;
    if (type == "integer") return v >= num(s["min"]) && v <= num(s["max"]);
    if (type == "choice") {
        // A choice without a list has no valid value, and the loop below may only run over a list
        // that is there.
        if (!s["choices"].array) return false;
        for (const Json& c : *s["choices"].array)
            if (num(c["value"]) == v) return true;
        return false;
    }
    // Codes run from 1 to 511. 0 means no key and is valid only for a setting marked optional, so
    // 0 on a required key is refused just as 512 is.
    if (type == "key") return (v >= 1 && v <= 511) || (v == 0 && isTrue(s["optional"]));
    // Actions and unknown types hold no value of their own, so nothing is valid for them. An
    // action that tries to set another action fails here.
    return false;
}

bool hasTexts(const Json& t) {
    return t.type == T::Object && !t["en"].string.empty() && !t["es"].string.empty();
}

// Each test starts with a freshly built game in its own folder, so changes to hbt.ini in one test
// are not seen by another.
class GameTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        // Needs the port from the base SetUp, so it comes second. If the build fails, its fatal
        // failure makes the test framework skip the test body.
        port->buildGame();
        game = (port->build() / "hbt").string();
    }
    // Waits for the game to end. The build folder is the working folder, not the install folder
    // that the scripts use.
    Output runGame(const std::vector<std::string>& args, const Env& extra = {}) {
        std::vector<std::string> argv = {game};
        argv.insert(argv.end(), args.begin(), args.end());
        return port->runProgram(argv, port->build(), extra);
    }
    // Returns while the game is still running, so the caller has to stop it and collect its
    // output. A failed start is recorded, and the process is returned all the same.
    std::unique_ptr<launcher::Process> startGame(const std::vector<std::string>& args,
                                                 const Env& extra = {}) {
        auto p = std::make_unique<launcher::Process>();
        launcher::Process::Options o = port->options(extra);
        o.workingDir = port->build();
        std::vector<std::string> argv = {game};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string error;
        EXPECT_TRUE(p->start(argv, o, error)) << error;
        return p;
    }
    std::string game;
};
HBT_PORT_SUITE(GameTest);

TEST_P(GameTest, SettingsDescriptionIsUsableByTheSettingsSheet) {
    const fs::path schema = port->build() / "settings_schema.json";
    const Output out = runGame({"--settings-json", schema.string()});
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    bool ok = false;
    const Json d = Json::parse(readFile(schema), &ok);
    ASSERT_TRUE(ok && d.type == T::Object);
    ASSERT_EQ(d["settings"].type, T::Array);
    ASSERT_FALSE(d["settings"].array->empty());

    // The pointers lead into d, which lives to the end of the test and is not changed, so they
    // stay valid.
    std::map<std::string, const Json*> byKey;
    std::vector<std::string> pages, pagesEs;
    std::set<std::string> types;
    for (const Json& s : *d["settings"].array) {
        const std::string key = s["key"].string;
        ASSERT_EQ(s["key"].type, T::String);
        ASSERT_EQ(s["type"].type, T::String) << key;
        EXPECT_FALSE(key.empty());
        EXPECT_TRUE(byKey.emplace(key, &s).second) << "two settings named " << key;
        types.insert(s["type"].string);
        EXPECT_TRUE(hasTexts(s["page"])) << key;
        EXPECT_TRUE(hasTexts(s["label"])) << key;
        EXPECT_TRUE(hasTexts(s["help"])) << key;
        // Pages are kept in the order in which they first appear, since that order is compared
        // below. The Spanish name is taken from the same setting, so both lists run in step.
        if (std::find(pages.begin(), pages.end(), s["page"]["en"].string) == pages.end()) {
            pages.push_back(s["page"]["en"].string);
            pagesEs.push_back(s["page"]["es"].string);
        }
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"Display", "Sound", "Controls", "Language"}));
    EXPECT_EQ(pagesEs, (std::vector<std::string>{"Pantalla", "Sonido", "Controles", "Idioma"}));
    // Each type has to occur at least once, or its branch of the checks below would never be
    // tried.
    EXPECT_EQ(types, (std::set<std::string>{"toggle", "integer", "choice", "key", "action"}));

    std::set<int> named;
    ASSERT_EQ(d["keys"].type, T::Array);
    for (const Json& k : *d["keys"].array) {
        EXPECT_TRUE(named.insert(num(k["code"])).second)
            << "key code named twice: " << num(k["code"]);
        EXPECT_TRUE(hasTexts(k["name"])) << num(k["code"]);
    }

    // The settings are gone through a second time because actions and partners refer to others by
    // key, and those may come later in the file. All keys must be known first.
    std::map<std::string, std::map<int, std::string>> taken;  // group -> code -> setting
    for (const auto& [key, sp] : byKey) {
        const Json& s = *sp;
        const std::string type = s["type"].string;
        SCOPED_TRACE(key);
        if (type == "action") {
            ASSERT_EQ(s["sets"].type, T::Array);
            EXPECT_FALSE(s["sets"].array->empty());
            // Each entry is a pair of a setting's key and the value to give it. The value is
            // judged by the target's rules, not by those of the action.
            for (const Json& pair : *s["sets"].array) {
                ASSERT_EQ(pair.type, T::Array);
                ASSERT_EQ(pair.array->size(), 2u);
                const auto target = byKey.find(pair[0].string);
                ASSERT_NE(target, byKey.end()) << "sets an unknown setting " << pair[0].string;
                EXPECT_TRUE(validValue(*target->second, num(pair[1]))) << pair[0].string;
            }
            continue;
        }
        EXPECT_EQ(s["default"].type, T::Number);
        EXPECT_TRUE(validValue(s, num(s["default"]))) << "its default is not valid";
        if (type == "integer") {
            EXPECT_LT(num(s["min"]), num(s["max"]));
            EXPECT_EQ(s["format"].type, T::String);
        }
        if (type == "choice") {
            ASSERT_GE(s["choices"].array->size(), 2u);
            for (const Json& c : *s["choices"].array) EXPECT_TRUE(hasTexts(c["label"]));
        }
        if (type == "key") {
            EXPECT_FALSE(s["group"].string.empty());
            const int code = num(s["default"]);
            // 0 stands for no key, so it needs no name, and several settings in one group may
            // share it.
            if (code != 0) {
                EXPECT_TRUE(named.count(code)) << "no name for its default key " << code;
                // Defaults must not break the sheet's own conflict rule.
                EXPECT_TRUE(taken[s["group"].string].emplace(code, key).second)
                    << "default key " << code << " is also " << taken[s["group"].string][code];
            }
            // A partner has to exist, be a key itself and be hidden.
            if (!s["partner"].string.empty()) {
                const auto partner = byKey.find(s["partner"].string);
                ASSERT_NE(partner, byKey.end());
                EXPECT_EQ((*partner->second)["type"].string, "key");
                EXPECT_TRUE(isTrue((*partner->second)["hidden"]))
                    << "a partner would get a row of its own";
            }
        }
    }
    const auto language = byKey.find("ui.language");
    ASSERT_NE(language, byKey.end());
    EXPECT_EQ((*language->second)["type"].string, "choice");
    // Both languages must be selectable, 0 and 1, and there must be no third one.
    EXPECT_TRUE(validValue(*language->second, 0) && validValue(*language->second, 1));
    EXPECT_FALSE(validValue(*language->second, 2));
}

TEST_P(GameTest, ExitCodesForDiscsItCannotPlay) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(PortFolder&)> args;
        int status;
    };
    // The codes fall into groups: 2 for a call without an image, 3 when the path cannot be read as
    // a file, and 4 when it can be read but is not the supported disc.
    const Case cases[] = {
        {"no argument", [](PortFolder&) { return std::vector<std::string>{}; }, 2},
        {"missing image",
         [](PortFolder& p) { return std::vector<std::string>{(p.root / "gone.iso").string()}; }, 3},
        {"a folder", [](PortFolder& p) { return std::vector<std::string>{p.root.string()}; }, 3},
        {"not an image",
         [](PortFolder& p) { return std::vector<std::string>{(p.install / "VERSION").string()}; },
         4},
        {"a data disc",
         [](PortFolder& p) { return std::vector<std::string>{p.noCnfIso().string()}; }, 4},
        {"another release",
         [](PortFolder& p) { return std::vector<std::string>{p.otherReleaseIso().string()}; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runGame(c.args(*port)).status, c.status);
    }
}

// Runs until SIGTERM and exits 0; keeps every line of hbt.ini it does not own.
TEST_P(GameTest, RunsUntilSigtermAndKeepsTheIniLines) {
    const std::string iso = port->supportedIso().string();
    const fs::path ini0 = port->build() / "hbt.ini";
    // The lines mix what a user may have in the file: comments of both kinds, CRLF line ends,
    // blanks around the equals sign, an old key and a key the game does not know.
    writeFile(ini0, "# kept\r\niso=" + iso + "\r\nvsync = 0\r\n; also kept\r\ncustom.line=5\r\n");
    // The game rewrites the file whole; the user's mode must survive it.
    fs::permissions(ini0, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    auto p = startGame({iso});
    std::vector<std::string> lines;
    ASSERT_TRUE(waitForLine(*p, lines, "running"));
    // The game must stay up after announcing itself. One that printed "running" and then quit
    // would be caught here.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(p->running());
    p->kill();
    const Output out = collect(*p, 30);
    EXPECT_EQ(out.status, 0);
    // Lines taken while waiting are not handed out again by collect, so both parts are joined
    // before searching.
    lines.insert(lines.end(), out.lines.begin(), out.lines.end());
    // The old key of a setting still counts.
    EXPECT_TRUE(split(lines).hasPlain("setting display.vsync = 0"));

    std::string ini = readFile(port->build() / "hbt.ini");
    // Searching backwards from position 0 can match only at the start, so this asks for a prefix.
    // The user's lines keep their order, text and blanks, and only CRLF has become LF.
    EXPECT_EQ(ini.rfind("# kept\niso=" + iso + "\nvsync = 0\n; also kept\ncustom.line=5\n", 0), 0u)
        << ini;
    EXPECT_NE(ini.find("\ngame.runs=1\n"), std::string::npos) << ini;
    // One described setting changed while it ran, as from the pause menu.
    EXPECT_NE(ini.find("\naudio.subtitles=0\n"), std::string::npos) << ini;
    // The mode set above is 0640. The mask limits the comparison to the read, write and execute
    // bits.
    EXPECT_EQ(fs::status(ini0).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A second run that ends by itself counts on from the first.
    const Output again = runGame({iso}, {{"PCT_DEMO_GAME_SECONDS", "0.2"}});
    EXPECT_EQ(again.status, 0);
    ini = readFile(port->build() / "hbt.ini");
    // The counter must be replaced and not added again: runs=2 is there and runs=1 is gone. The
    // subtitles setting flips back from 0 to 1 in the same way.
    EXPECT_NE(ini.find("\ngame.runs=2\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("game.runs=1"), std::string::npos);
    EXPECT_NE(ini.find("\naudio.subtitles=1\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("audio.subtitles=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("custom.line=5"), std::string::npos);
}

TEST_P(GameTest, ModesForTheLaunchersGameTests) {
    const std::string iso = port->supportedIso().string();
    const fs::path schema = port->build() / "modes_schema.json";
    struct Case {
        const char* mode;
        bool settings;  // run as the settings probe
        int status;     // -1: still running after a while, then stopped
        std::function<void(bool exists, const std::string& text)> check;
    };
    // For the modes that must fail to deliver: whatever the exit code, no file may be there
    // afterwards.
    auto nothing = [](bool exists, const std::string&) {
        EXPECT_FALSE(exists) << "wrote a description";
    };
    auto parses = [](const std::string& text, bool* ok) { return Json::parse(text, ok); };
    // An end by signal is reported as 128 plus its number, so signal 9 gives 137 and signal 11
    // gives 139.
    const Case cases[] = {
        {"exit:7", false, 7, nullptr},
        {"signal:9", false, 128 + 9, nullptr},
        {"signal:11", false, 128 + 11, nullptr},
        {"hang", false, -1, nullptr},
        {"settings:none", true, 0, nothing},
        {"settings:exit:3", true, 3, nothing},
        {"settings:hang", true, -1, nothing},
        {"settings:bad-json", true, 0,
         [&](bool exists, const std::string& text) {
             // Starts as true, so the parser has to clear it for the check to pass. In the cases
             // that expect good JSON it starts as false for the same reason.
             bool ok = true;
             parses(text, &ok);
             EXPECT_TRUE(exists);
             EXPECT_FALSE(ok);
         }},
        {"settings:empty", true, 0,
         [&](bool, const std::string& text) {
             bool ok = false;
             const Json d = parses(text, &ok);
             ASSERT_TRUE(ok);
             ASSERT_EQ(d["settings"].type, T::Array);
             EXPECT_TRUE(d["settings"].array->empty());
         }},
        {"settings:wrong-types", true, 0,
         [&](bool, const std::string& text) {
             bool ok = false;
             const Json d = parses(text, &ok);
             ASSERT_TRUE(ok);
             ASSERT_EQ(d["settings"].type, T::Array);
             ASSERT_FALSE(d["settings"].array->empty());
             // The text parses, but the fields have the wrong types. This is a different failure
             // from bad JSON, and a reader has to check for it separately.
             EXPECT_NE(d["settings"][0]["key"].type, T::String);
             EXPECT_NE(d["keys"].type, T::Array);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::error_code ec;
        // The modes share one file name, so a description left by the mode before would look as if
        // this one had written it.
        fs::remove(schema, ec);
        const std::vector<std::string> args =
            c.settings ? std::vector<std::string>{"--settings-json", schema.string()}
                       : std::vector<std::string>{iso};
        const Env mode = {{"PCT_DEMO_GAME", c.mode}};
        if (c.status >= 0) {
            EXPECT_EQ(runGame(args, mode).status, c.status);
        } else {
            auto p = startGame(args, mode);
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(p->running()) << "ended by itself";
            p->kill();
            const Output out = collect(*p, 30);
            // SIGTERM is signal 15, so 143 is expected here, whereas a normal run that is asked to
            // stop exits with 0.
            EXPECT_EQ(out.status, 128 + 15);
        }
        if (c.check) c.check(fs::exists(schema), readFile(schema));
    }
}

}  // namespace
}  // namespace porttest
