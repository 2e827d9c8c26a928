// The game-settings model without a child process: reading hbt.ini, checking
// values, saving, the settings description and its refusals.
#include "fixtures/test_files.h"
#include "i18n/i18n.h"
#include "launcher/game_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using launcher::GameSettings;
using launcher::Json;

namespace {

// The ends of the range a stored value can have. Numbers and bounds beyond it are expected to stop
// here, not to wrap around.
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// One of each kind of setting the model checks.
const char* const kSchema = R"({
  "settings": [
    {"key": "fps", "type": "integer", "min": 10, "max": 240, "default": 60},
    {"key": "vsync", "type": "toggle", "default": 1},
    {"key": "mode", "type": "choice", "default": 2,
     "choices": [{"value": 0, "label": {"en": "Off"}}, {"value": 2}, {"value": 5}]},
    {"key": "jump", "type": "key", "default": 32},
    {"key": "dash", "type": "key", "optional": true, "default": 0},
    {"key": "volume", "alias": "vol", "type": "integer", "min": 0, "max": 100, "default": 80},
    {"key": "lean", "type": "integer", "min": -5},
    {"key": "big", "type": "integer", "min": -1e30, "max": 1e30, "default": -7.9},
    {"key": "reset", "type": "action", "sets": [["fps", 60]]},
    {"key": "fancy", "type": "slider", "default": 3}
  ],
  "keys": [
    {"code": 32, "name": {"en": "Spc", "es": "Esp"}},
    {"code": 32, "name": {"en": "Space", "es": "Espacio"}},
    {"code": 65, "name": {"en": "A", "es": ""}},
    {"code": 0, "name": {"en": "Nothing"}}
  ]
})";

using testfiles::readText;
using testfiles::writeText;

// A model pointed at a temporary build folder, loaded without the game.
class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        // The language is global to the program. It is set before and after each test, because
        // some tests leave it at Spanish and the names and texts read later depend on it.
        i18n::setLanguage(i18n::English);
        point(tmp.path);
    }
    void TearDown() override { i18n::setLanguage(i18n::English); }

    // Sets the three paths by hand in place of open, which would look for the game and drop the
    // description when there is none. They belong together: the files are read and written through
    // the last two, and all three must name the same folder.
    void point(const fs::path& folder) {
        gs.buildDir = folder;
        gs.iniPath = folder / "hbt.ini";
        gs.schemaPath = folder / "settings_schema.json";
    }

    // Loads a description (and an ini, when given) the way a finished probe does.
    void load(const std::string& schemaText, const char* ini = nullptr) {
        // The ini has to be on disk first, because parseSchema also reads the values. Without an
        // ini text, whatever file is already there stays and is read.
        if (ini) writeText(gs.iniPath, ini);
        writeText(gs.schemaPath, schemaText);
        gs.parseSchema();
        // A failed ASSERT ends only this helper, not the test that called it, so the reason is
        // printed here.
        ASSERT_EQ(gs.schema.type, Json::Type::Object) << gs.problem;
    }

    // Reads the disk and not the model, so a test can compare the two.
    std::string ini() const { return readText(gs.iniPath); }

    testfiles::TempDir tmp;
    GameSettings gs;
};

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* name;
    const char* ini;
    const char* key;
    bool stored;  // the ini gives a valid value
    int value;    // value(key) either way
};

// A number is read from its leading digits, so 90abc gives 90 and abc gives 0. Then it is checked:
// 0 is below the minimum of fps, which falls back to its default 60, but fits lean. A missing
// maximum counts as 0, so lean takes -5 to 0 and refuses 1. The alias is tried only when the key
// has no line at all: volume=500 is refused and the default 80 is used, although vol=40 is there.
// The bounds of big lie beyond the 32-bit range, so its overflowing numbers stop at the ends and
// still count as valid.
const ReadCase kReadCases[] = {
    {"blanks around key, '=' and value", "  fps \t= \t120 \t\r\n", "fps", true, 120},
    {"hash comment", "# fps=120\n", "fps", false, 60},
    {"semicolon comment", "  ; fps=120\n", "fps", false, 60},
    {"digits then letters", "fps=90abc\n", "fps", true, 90},
    {"no digits reads 0, invalid here", "fps=abc\n", "fps", false, 60},
    {"no digits reads 0, valid here", "lean=abc\n", "lean", true, 0},
    {"later line wins", "fps=30\nfps=60x\nfps=45\n", "fps", true, 45},
    {"line without '='", "fps 120\n", "fps", false, 60},
    {"key compared byte for byte", "FPS=120\n", "fps", false, 60},
    {"sign and leading zeros", "lean=-05\n", "lean", true, -5},
    {"alias read when key is absent", "vol=40\n", "volume", true, 40},
    {"key preferred to alias", "vol=40\nvolume=50\n", "volume", true, 50},
    {"invalid key line does not fall back to alias", "volume=500\nvol=40\n", "volume", false, 80},
    {"toggle out of range", "vsync=2\n", "vsync", false, 1},
    {"toggle off", "vsync=0\n", "vsync", true, 0},
    {"choice listed", "mode=5\n", "mode", true, 5},
    {"choice not listed", "mode=3\n", "mode", false, 2},
    {"key code too high", "jump=512\n", "jump", false, 32},
    {"key code at top", "jump=511\n", "jump", true, 511},
    {"unbound, not optional", "jump=0\n", "jump", false, 32},
    {"unbound, optional", "dash=0\n", "dash", true, 0},
    {"negative key code", "dash=-1\n", "dash", false, 0},
    {"integer without max", "lean=1\n", "lean", false, 0},
    {"integer without max, at min", "lean=-5\n", "lean", true, -5},
    {"overflow saturates high", "big=99999999999999999999999\n", "big", true, kMax32},
    {"overflow saturates low", "big=-99999999999999999999999\n", "big", true, kMin32},
    {"default has its fraction dropped", "", "big", false, -7},
    {"action never holds a value", "reset=1\n", "reset", false, 0},
    {"unknown type never holds a value", "fancy=3\n", "fancy", false, 3},
    {"undescribed key", "other=3\n", "other", false, 0},
};

TEST_F(GameSettingsTest, ReadsIniEntries) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        // One model is loaded again and again, so each load must drop the values of the one
        // before. The 120 stored by the first case would otherwise show up in the second, where
        // the line is a comment.
        load(kSchema, c.ini);
        // The map tells a value given by the ini from a default, which value alone cannot do when
        // the two are equal, as for fancy=3.
        EXPECT_EQ(gs.values.count(c.key), c.stored ? 1u : 0u);
        EXPECT_EQ(gs.value(c.key), c.value);
    }
}

TEST_F(GameSettingsTest, MissingIniGivesDefaults) {
    load(kSchema);
    EXPECT_TRUE(gs.values.empty());
    EXPECT_EQ(gs.value("fps"), 60);
    EXPECT_EQ(gs.value("vsync"), 1);
    // lean has no default, and a missing one reads as 0.
    EXPECT_EQ(gs.value("lean"), 0);
}

TEST_F(GameSettingsTest, ReloadDropsValuesTheIniNoLongerGives) {
    load(kSchema, "fps=30\nvsync=0\n");
    writeText(gs.iniPath, "fps=31\n");
    // reload reads only the ini and keeps the description. vsync has no line any more, so its old
    // 0 leaves the map and value would give the default 1 again.
    gs.reload();
    EXPECT_EQ(gs.value("fps"), 31);
    EXPECT_EQ(gs.values.count("vsync"), 0u);
}

TEST_F(GameSettingsTest, IniThatIsAFolderReadsAsEmpty) {
    // The folder takes the ini's name before the load. An ini that cannot be read is no reason to
    // refuse the description, which load checks.
    fs::create_directory(gs.iniPath);
    load(kSchema);
    EXPECT_TRUE(gs.values.empty());
}

// ---------------------------------------------------------------- checking

struct ValidCase {
    const char* setting;
    int value;
    bool valid;
};

// Bounds and choice values lose their fraction first: 1.9 to 3.9 becomes 1 to 3, so 3 fits and 4
// does not, and a choice of 1.5 stands for 1. A bound that is missing or is a text counts as 0, so
// "1" to "3" leaves only 0. A choice without a value also stands for 0. With the minimum above the
// maximum nothing fits. A key code goes from 1 to 511, and 0 is allowed only where optional is the
// JSON value true, not a text. Type names are compared with their letter case.
const ValidCase kValidCases[] = {
    {R"({"type":"toggle"})", 0, true},
    {R"({"type":"toggle"})", 1, true},
    {R"({"type":"toggle"})", 2, false},
    {R"({"type":"toggle"})", -1, false},
    {R"({"type":"integer","min":1,"max":3})", 1, true},
    {R"({"type":"integer","min":1,"max":3})", 3, true},
    {R"({"type":"integer","min":1,"max":3})", 0, false},
    {R"({"type":"integer","min":1,"max":3})", 4, false},
    {R"({"type":"integer","min":1.9,"max":3.9})", 3, true},
    {R"({"type":"integer","min":1.9,"max":3.9})", 4, false},
    {R"({"type":"integer","max":3})", 0, true},
    {R"({"type":"integer","max":3})", -1, false},
    {R"({"type":"integer","min":"1","max":"3"})", 0, true},
    {R"({"type":"integer","min":"1","max":"3"})", 1, false},
    {R"({"type":"integer","min":5,"max":1})", 3, false},
    {R"({"type":"choice","choices":[{"value":1},{"value":4}]})", 4, true},
    {R"({"type":"choice","choices":[{"value":1},{"value":4}]})", 2, false},
    {R"({"type":"choice","choices":[{"value":1.5}]})", 1, true},
    {R"({"type":"choice","choices":[{"label":{}}]})", 0, true},
    {R"({"type":"choice","choices":[]})", 0, false},
    {R"({"type":"choice"})", 0, false},
    {R"({"type":"choice","choices":{"value":0}})", 0, false},
    {R"({"type":"key"})", 1, true},
    {R"({"type":"key"})", 511, true},
    {R"({"type":"key"})", 512, false},
    {R"({"type":"key"})", 0, false},
    {R"({"type":"key","optional":true})", 0, true},
    {R"({"type":"key","optional":"yes"})", 0, false},
    {R"({"type":"key","optional":true})", -1, false},
    {R"({"type":"key","optional":true})", kMin32, false},
    {R"({"type":"action"})", 0, false},
    {R"({"type":"Toggle"})", 0, false},
    {R"({"type":7})", 0, false},
    {R"({})", 0, false},
    {R"([1])", 0, false},
};

TEST_F(GameSettingsTest, IsValidByType) {
    for (const ValidCase& c : kValidCases) {
        SCOPED_TRACE(std::string(c.setting) + " value " + std::to_string(c.value));
        bool ok = false;
        const Json setting = Json::parse(c.setting, &ok);
        // A typing mistake in a row must not pass as one of the many that expect false.
        ASSERT_TRUE(ok);
        EXPECT_EQ(gs.isValid(setting, c.value), c.valid);
    }
}

// Bounds that are not finite int32 numbers saturate instead of overflowing.
TEST_F(GameSettingsTest, NonFiniteBoundsSaturate) {
    // JSON has no way to write infinity or NaN, so valid numbers are parsed first and then
    // overwritten in place.
    Json setting = Json::parse(R"({"type":"integer","min":0,"max":0})");
    ASSERT_TRUE(setting.object);
    (*setting.object)["min"].number = -INFINITY;
    (*setting.object)["max"].number = INFINITY;
    // Minus infinity becomes the lowest 32-bit number and infinity the highest, so both ends fit.
    EXPECT_TRUE(gs.isValid(setting, kMin32));
    EXPECT_TRUE(gs.isValid(setting, kMax32));
    (*setting.object)["min"].number = std::nan("");
    (*setting.object)["max"].number = 3e9;
    // NaN as the minimum counts as 0, so 0 fits and -1 does not. The maximum of 3e9 is above
    // 2147483647 and stops there.
    EXPECT_TRUE(gs.isValid(setting, 0));
    EXPECT_FALSE(gs.isValid(setting, -1));
    EXPECT_TRUE(gs.isValid(setting, kMax32));
}

TEST_F(GameSettingsTest, FindTakesTheDescribedSetting) {
    EXPECT_EQ(gs.find("fps"), nullptr);  // no description yet
    load(kSchema);
    const Json* s = gs.find("volume");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)["alias"].string, "vol");
    EXPECT_EQ(gs.find("vol"), nullptr);  // an alias is no key
    EXPECT_EQ(gs.find(""), nullptr);
    // Blanks are trimmed when the ini is read, not when a key is looked up.
    EXPECT_EQ(gs.find("fps "), nullptr);
}

// ---------------------------------------------------------------- texts

TEST_F(GameSettingsTest, KeyNamesFollowTheLanguage) {
    load(kSchema);
    struct Case {
        i18n::Language language;
        int code;
        const char* name;
    };
    // Code 0 means unbound and shows "-", even though the description names it "Nothing". A code
    // with no entry shows "?". An empty Spanish name falls back to the English one.
    const Case cases[] = {
        {i18n::English, 0, "-"},      {i18n::Spanish, 0, "-"},
        {i18n::English, 32, "Space"}, {i18n::Spanish, 32, "Espacio"},  // later entry replaced "Spc"
        {i18n::English, 65, "A"},     {i18n::Spanish, 65, "A"},        // no Spanish name
        {i18n::English, 66, "?"},     {i18n::Spanish, -1, "?"},
    };
    for (const Case& c : cases) {
        // The language changes without another load, so the model must keep the names of both
        // languages and choose when asked.
        i18n::setLanguage(c.language);
        EXPECT_EQ(gs.keyName(c.code), c.name) << "code " << c.code << " language " << c.language;
    }
}

TEST_F(GameSettingsTest, LocalizedPicksTheLanguage) {
    struct Case {
        const char* text;
        const char* english;
        const char* spanish;
    };
    // Spanish falls back to English when it is missing or empty, but English does not fall back to
    // Spanish. A part that is not a text counts as empty, and so does anything that is not an
    // object.
    const Case cases[] = {
        {R"({"en":"Sound","es":"Sonido"})", "Sound", "Sonido"},
        {R"({"en":"Sound","es":""})", "Sound", "Sound"},
        {R"({"en":"Sound"})", "Sound", "Sound"},
        {R"({"es":"Sonido"})", "", "Sonido"},
        {R"({"en":5,"es":["x"]})", "", ""},
        {R"("Sound")", "", ""},
        {R"(null)", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Json text = Json::parse(c.text);
        i18n::setLanguage(i18n::English);
        EXPECT_EQ(launcher::localized(text), c.english);
        i18n::setLanguage(i18n::Spanish);
        EXPECT_EQ(launcher::localized(text), c.spanish);
    }
}

// ---------------------------------------------------------------- saving

struct SaveCase {
    const char* name;
    const char* before;  // nullptr: no hbt.ini
    // All pairs of a case go into a single setMany call.
    std::vector<std::pair<std::string, int>> changes;
    const char* after;  // nullptr: no hbt.ini
};

// A save that writes gives every line a plain LF ending, also a last line that had none. A save
// with nothing to write leaves the file alone, which is why "fps=30\r\n" keeps its CR when all
// pairs are refused. A changed key has each of its lines rewritten without blanks, and a key with
// no line is added at the end. A value equal to the default is written too, as dash=0 shows. The
// alias line may stay, because the key is preferred on the next read: vol=40 followed by volume=50
// reads as 50.
const SaveCase kSaveCases[] = {
    {"CRLF lines come out as LF",
     "# top\r\nfps=30\r\nother=1\r\n\r\n",
     {{"fps", 45}},
     "# top\nfps=45\nother=1\n\n"},
    {"every line of a repeated key is rewritten",
     "fps=30\nx=1\nfps=60\n",
     {{"fps", 45}},
     "fps=45\nx=1\nfps=45\n"},
    {"alias line stays, key is appended", "vol=40\n", {{"volume", 50}}, "vol=40\nvolume=50\n"},
    {"new file holds the values in key order",
     nullptr,
     {{"vsync", 0}, {"fps", 100}, {"dash", 0}},
     "dash=0\nfps=100\nvsync=0\n"},
    {"blanks and last newline",
     "  fps = 30  \n#fps=1\n;fps=2\nfps",
     {{"fps", 40}},
     "fps=40\n#fps=1\n;fps=2\nfps\n"},
    {"invalid line of another key untouched",
     "vsync=2\nfps=30\n",
     {{"fps", 40}},
     "vsync=2\nfps=40\n"},
    {"valid value rewrites an invalid line", "vsync=2\n", {{"vsync", 0}}, "vsync=0\n"},
    {"unchanged entries keep their text",
     "vsync = 1\n volume=7 \nfps=30\n",
     {{"fps", 40}},
     "vsync = 1\n volume=7 \nfps=40\n"},
    {"other owners' lines kept in order",
     "iso=/d/game.iso\nui.language=es\nfree text\n",
     {{"mode", 5}},
     "iso=/d/game.iso\nui.language=es\nfree text\nmode=5\n"},
    {"invalid and unknown pairs are skipped",
     "fps=30\r\n",
     {{"fps", 5}, {"nope", 1}, {"reset", 1}},
     "fps=30\r\n"},
    {"nothing valid: no file made", nullptr, {{"vsync", 3}}, nullptr},
    {"negative and extreme values",
     nullptr,
     {{"lean", -5}, {"big", kMin32}},
     "big=-2147483648\nlean=-5\n"},
};

TEST_F(GameSettingsTest, SaveRewritesOnlyWhatChanged) {
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The previous case may have left a file, and a case that starts without one needs it gone
        // before the load.
        fs::remove(gs.iniPath, ec);
        if (c.before) writeText(gs.iniPath, c.before);
        // No ini text is passed, so the load reads the file just written, or finds none.
        load(kSchema);
        gs.setMany(c.changes);
        // Pairs that are refused are skipped without counting as a save error.
        EXPECT_EQ(gs.saveError, "");
        if (c.after) {
            EXPECT_EQ(ini(), c.after);
        } else {
            EXPECT_FALSE(fs::exists(gs.iniPath));
        }
        // hbt.ini.tmp is the temporary name used by a save, and nothing may be left under it.
        EXPECT_FALSE(fs::exists(gs.iniPath.string() + ".tmp"));
        // The model holds what a fresh read of the file gives.
        const auto held = gs.values;
        gs.reload();
        // Catches a model that keeps a refused value, or misses one that is in the file.
        EXPECT_EQ(gs.values, held);
    }
}

TEST_F(GameSettingsTest, SetChecksKeyAndValue) {
    load(kSchema, "fps=30\n");
    EXPECT_FALSE(gs.set("fps", 241));
    EXPECT_FALSE(gs.set("nope", 1));
    // An action holds no value, so even 0 is refused.
    EXPECT_FALSE(gs.set("reset", 0));
    // A refused set must not touch the file or the value held in memory.
    EXPECT_EQ(ini(), "fps=30\n");
    EXPECT_EQ(gs.value("fps"), 30);
    EXPECT_TRUE(gs.set("fps", 240));
    EXPECT_EQ(ini(), "fps=240\n");
    EXPECT_EQ(gs.value("fps"), 240);
}

// The game changed its ini after the model read it: a save keeps those
// changes and writes only the caller's.
TEST_F(GameSettingsTest, SaveKeepsWhatTheGameWroteMeanwhile) {
    // The model now holds vsync 1 and mode 0, which the next write makes out of date.
    load(kSchema, "fps=30\nvsync=1\nmode=0\n");
    writeText(gs.iniPath, "fps=30\nvsync=0\nmode=5\ngame.new=1\n");
    // The file has to be read again as part of the save. Writing out the whole model would put
    // back vsync=1 and mode=0 and could lose the line game.new, which the model does not know.
    ASSERT_TRUE(gs.set("fps", 40));
    EXPECT_EQ(ini(), "fps=40\nvsync=0\nmode=5\ngame.new=1\n");
    // After the save the model has taken over what the game wrote.
    EXPECT_EQ(gs.value("vsync"), 0);
    EXPECT_EQ(gs.value("mode"), 5);
}

// The sheet stores into `values` itself and then saves.
TEST_F(GameSettingsTest, SaveWritesValuesStoredDirectly) {
    load(kSchema, "fps=30\nvsync=1\n");
    writeText(gs.iniPath, "fps=30\nvsync=0\n");  // the game, meanwhile
    // save has no list of changes, so it compares the map with what was last read from the ini.
    // mode is new and fps went from 30 to 50, so both are written. vsync still equals the 1 that
    // was read, so the 0 now in the file wins.
    gs.values["mode"] = 5;
    gs.values["fps"] = 50;
    gs.values["vsync"] = 1;   // unchanged since the read: stale, not the user's
    gs.values["jump"] = 999;  // not a value the game accepts
    // An old text is put in to show that a successful save clears it.
    std::string error = "old";
    ASSERT_TRUE(gs.save(error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ini(), "fps=50\nvsync=0\nmode=5\n");
    EXPECT_EQ(gs.value("vsync"), 0);
    // 999 is above the top key code 511. It is neither written nor kept in the model.
    EXPECT_EQ(gs.values.count("jump"), 0u);
}

// Setting a key to the value it had when read still writes it, even when the
// game changed it since.
TEST_F(GameSettingsTest, SetWritesEvenTheValueFirstRead) {
    load(kSchema, "fps=30\n");
    writeText(gs.iniPath, "fps=90\n");
    // The key is named by the caller, so it is written although 30 equals the value last read. The
    // same 30 stored straight into the map would count as unchanged and leave the 90.
    ASSERT_TRUE(gs.set("fps", 30));
    EXPECT_EQ(ini(), "fps=30\n");
}

TEST_F(GameSettingsTest, SaveKeepsThePermissions) {
    load(kSchema, "fps=30\n");
    // Owner-only access, narrower than new files usually get, so a save that made a new file
    // without carrying the mode over would show.
    ASSERT_EQ(chmod(gs.iniPath.c_str(), 0600), 0);
    ASSERT_TRUE(gs.set("fps", 31));
    struct stat st {};
    ASSERT_EQ(stat(gs.iniPath.c_str(), &st), 0);
    // The mask removes the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The same link policy as the launcher's own rewrite of hbt.ini: a link to a
// file of the user is written through, any other link is replaced, and a
// file of another user behind it stays untouched.
// The ini may be a link: only one of the user's own to the user's own file
// is read and written through. Any other is read as no file and replaced,
// so nothing of the file behind it (another account's, or a secret of the
// user's that another account pointed a link at) is read or written.
TEST_F(GameSettingsTest, SaveThroughASymbolicLink) {
    // The target lies beside the link in the temporary folder.
    const fs::path target = tmp.path / "kept.ini";
    const struct {
        const char* name;
        uid_t fileOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {{"the user's own link to the user's own file", ::geteuid(), ::geteuid(), true},
                 {"the user's own link to another account's file", 4242, ::geteuid(), false},
                 {"another account's link to the user's own file", ::geteuid(), 4242, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(target, "secret=hunter2\nfps=30\n");
        // Giving a file to another account takes the right to change owners, on Linux usually
        // root. Without it the second case stops here.
        ASSERT_EQ(::chown(target.c_str(), c.fileOwner, c.fileOwner), 0);
        load(kSchema);
        std::error_code ec;
        fs::remove(gs.iniPath, ec);
        fs::create_symlink(target, gs.iniPath);
        // lchown changes the owner of the link itself, where chown would follow it to the target.
        ASSERT_EQ(::lchown(gs.iniPath.c_str(), c.linkOwner, c.linkOwner), 0);
        // The load above ran before the link existed, so the ini has to be read again through it.
        gs.reload();
        // 60 is the default, so nothing was read from behind a link that is not followed.
        ASSERT_EQ(gs.value("fps"), c.followed ? 30 : 60);
        ASSERT_TRUE(gs.set("fps", 40)) << gs.saveError;
        // A followed link is still a link after the save. Any other has given way to a regular
        // file of its own.
        EXPECT_EQ(fs::is_symlink(gs.iniPath), c.followed);
        // The new file holds only the saved pair. Its first line would show content copied over
        // from behind the link.
        EXPECT_EQ(ini(), c.followed ? "secret=hunter2\nfps=40\n" : "fps=40\n");
        EXPECT_EQ(readText(target),
                  c.followed ? "secret=hunter2\nfps=40\n" : "secret=hunter2\nfps=30\n");
        // This removes the link and not the file it points to, so the target is removed separately
        // before the next case.
        fs::remove(gs.iniPath, ec);
        fs::remove(target, ec);
    }
}

TEST_F(GameSettingsTest, SaveCreatesTheBuildFolder) {
    load(kSchema);
    // The paths move after the load, so the description stays in memory. Neither a nor b exists,
    // and the save has to create both.
    point(tmp.path / "a" / "b");
    ASSERT_TRUE(gs.set("vsync", 0));
    EXPECT_EQ(ini(), "vsync=0\n");
}

// Each way the rewrite can fail: the ini keeps its content, the error is
// reported, and the model does not keep the value it could not write.
TEST_F(GameSettingsTest, FailedSaveLeavesTheIniAndReports) {
    struct Case {
        const char* name;
        void (*block)(const fs::path& folder);
        // Tells whether hbt.ini is still a file after the block, which decides what the model can
        // fall back to.
        bool iniReadable;
    };
    // Each blocking folder gets a child. An empty folder could be cleared away by a plain remove,
    // a filled one cannot.
    const Case cases[] = {
        {"temporary file name taken by a folder",
         [](const fs::path& folder) { fs::create_directories(folder / "hbt.ini.tmp" / "inside"); },
         true},
        {"ini is a folder",
         [](const fs::path& folder) {
             // The load has already written the file, and a folder cannot be made while the name
             // is taken.
             fs::remove(folder / "hbt.ini");
             fs::create_directories(folder / "hbt.ini" / "inside");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so the obstacle of one does not reach the next. It
        // goes away at the end of the round, and the model is pointed elsewhere before it is used
        // again.
        testfiles::TempDir folder;
        point(folder.path);
        load(kSchema, "# mine\r\nfps=30\n");
        c.block(folder.path);
        EXPECT_FALSE(gs.set("fps", 40));
        EXPECT_NE(gs.saveError, "");
        if (c.iniReadable) {
            // The CR is still there, so the file was not rewritten with the same values.
            EXPECT_EQ(ini(), "# mine\r\nfps=30\n");
            EXPECT_EQ(gs.value("fps"), 30);
        } else {
            EXPECT_TRUE(fs::is_directory(gs.iniPath));
            // A folder in place of the ini reads as empty, so fps shows its default and not the 30
            // that was loaded.
            EXPECT_EQ(gs.value("fps"), 60);
        }
        // Someone else's folder is not removed.
        EXPECT_TRUE(fs::exists(folder.path / "hbt.ini.tmp") == c.iniReadable);

        // The same failure by the other way in, a value stored straight into the map and then
        // saved. The 41 must not stay either.
        gs.values["fps"] = 41;
        std::string error;
        EXPECT_FALSE(gs.save(error));
        EXPECT_NE(error, "");
        // -1 stands for no entry. It cannot be confused with a stored fps, whose minimum is 10.
        EXPECT_EQ(gs.values.count("fps") ? gs.values["fps"] : -1, c.iniReadable ? 30 : -1);
    }
}

TEST_F(GameSettingsTest, SaveIntoAFileInsteadOfAFolderFails) {
    writeText(tmp.path / "plain", "x");
    load(kSchema);
    // The build folder is now the path of a regular file, so no ini can be made below it and no
    // folder can take its place. The file must keep its content.
    point(tmp.path / "plain");
    EXPECT_FALSE(gs.set("fps", 40));
    EXPECT_NE(gs.saveError, "");
    EXPECT_EQ(readText(tmp.path / "plain"), "x");
}

// ---------------------------------------------------------------- description

TEST_F(GameSettingsTest, UsableDescriptionLoadsKeysAndValues) {
    writeText(gs.iniPath, "fps=100\n");
    // Left over from an earlier failure. A description that is accepted clears both texts.
    gs.status = "hbt.exe --settings-json: exit code 3";
    gs.problem = "old";
    load(kSchema);
    EXPECT_EQ(gs.status, "");
    EXPECT_EQ(gs.problem, "");
    EXPECT_EQ(gs.value("fps"), 100);
    // Four entries give three names, because code 32 is listed twice and the later one replaces
    // the earlier.
    EXPECT_EQ(gs.keyNames.size(), 3u);
    EXPECT_EQ(gs.keyNames[32].english, "Space");
}

// Descriptions the game may get wrong: each is refused with a reason, the
// status says "no settings" (unless another status is set), and the model is
// left as it was.
struct BadCase {
    const char* name;
    std::string text;
    const char* reason;  // a part of the problem text
};

// Puts the index in place of the first # in the pattern, so "s#" becomes s0, s1 and so on. The
// pattern must hold a #: without one, find gives npos and replace throws.
std::string settingsOf(std::size_t count, const std::string& make) {
    std::string out = R"({"settings":[)";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ",";
        std::string s = make;
        s.replace(s.find('#'), 1, std::to_string(i));
        out += s;
    }
    return out + "]}";
}

// One choice setting with the values 0 to count - 1. It is in order apart from its length, so only
// the limit can refuse it.
std::string choicesOf(std::size_t count) {
    std::string out = R"({"settings":[{"key":"c","type":"choice","default":0,"choices":[)";
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? ",{\"value\":" : "{\"value\":") + std::to_string(i) + "}";
    return out + "]}]}";
}

// The entries carry no names, which is accepted as such, so the number of entries is the only
// reason for a refusal.
std::string keyNamesOf(std::size_t count) {
    std::string out = R"({"settings":[{"key":"t","type":"toggle"}],"keys":[)";
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? ",{\"code\":" : "{\"code\":") + std::to_string(i) + "}";
    return out + "]}";
}

const std::vector<BadCase>& badCases() {
    // Built once, on the first call, since some of the texts are very large.
    static const std::vector<BadCase> cases = {
        {"empty file", "", "missing or empty"},
        {"not JSON", "{\"settings\": [", "not JSON"},
        {"trailing garbage", R"({"settings":[{"key":"t","type":"toggle"}]} x)", "not JSON"},
        {"array at the top", R"([{"key":"t","type":"toggle"}])", "not a JSON object"},
        {"settings an object", R"({"settings":{"key":"t"}})", "not an array"},
        {"settings missing", R"({"keys":[]})", "not an array"},
        {"settings empty", R"({"settings":[]})", "is empty"},
        {"setting not an object", R"({"settings":[{"key":"t","type":"toggle"},5]})",
         "setting 1 is not an object"},
        {"setting without key", R"({"settings":[{"type":"toggle"}]})", "setting 0 has no \"key\""},
        {"key a number", R"({"settings":[{"key":7,"type":"toggle"}]})", "has no \"key\""},
        {"key empty", R"({"settings":[{"key":"","type":"action"}]})", "has no \"key\""},
        {"key with '='", R"({"settings":[{"key":"a=b","type":"toggle"}]})", "cannot hold"},
        {"key with a line break", R"({"settings":[{"key":"a\nb=1","type":"toggle"}]})",
         "cannot hold"},
        {"key with a NUL", R"({"settings":[{"key":"a\u0000b","type":"toggle"}]})", "cannot hold"},
        {"key with blanks around", R"({"settings":[{"key":" a","type":"toggle"}]})", "cannot hold"},
        {"key like a comment", R"({"settings":[{"key":"#a","type":"toggle"}]})", "cannot hold"},
        {"too many settings",
         settingsOf(GameSettings::kMaxSettings + 1, R"({"key":"s#","type":"action"})"),
         "more than 4096 settings"},
        {"too many choices", choicesOf(GameSettings::kMaxChoices + 1), "more than 1024 choices"},
        {"too many key names", keyNamesOf(GameSettings::kMaxKeyNames + 1),
         "more than 4096 key names"},
        {"too large",
         std::string(GameSettings::kMaxSchemaBytes, ' ') +
             R"({"settings":[{"key":"t","type":"toggle"}]})",
         "larger than 16 MiB"},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), "not JSON"},
    };
    return cases;
}

TEST_F(GameSettingsTest, BadDescriptionLeavesAnEmptyModel) {
    for (const BadCase& c : badCases()) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so that an empty result cannot hide anything left from an
        // earlier description.
        GameSettings fresh;
        fresh.buildDir = tmp.path;
        fresh.iniPath = gs.iniPath;
        fresh.schemaPath = gs.schemaPath;
        // Valid values for the keys many of the bad descriptions use. A parse that kept part of a
        // refused description would pick them up.
        writeText(fresh.iniPath, "t=1\na=1\n");
        writeText(fresh.schemaPath, c.text);
        fresh.parseSchema();
        EXPECT_EQ(fresh.schema.type, Json::Type::Null);
        EXPECT_EQ(fresh.status, "no settings");
        EXPECT_NE(fresh.problem.find(c.reason), std::string::npos) << fresh.problem;
        EXPECT_TRUE(fresh.values.empty());
        EXPECT_TRUE(fresh.keyNames.empty());
        EXPECT_EQ(fresh.find("t"), nullptr);
        EXPECT_EQ(fresh.value("t"), 0);
        EXPECT_FALSE(fresh.set("t", 1));
        // With no description no key is known, so set refuses and the file stays as it was.
        EXPECT_EQ(readText(fresh.iniPath), "t=1\na=1\n");
    }
}

TEST_F(GameSettingsTest, BadDescriptionKeepsTheEarlierOneAndItsStatus) {
    load(kSchema, "fps=100\n");
    const std::string exitText = "hbt.exe --settings-json: exit code 3";
    // The three fail at different depths: in the JSON itself, on an empty list, and on the second
    // setting after a first one with a key. The last shows that the old description may be
    // replaced only once the new one has been checked to its end.
    for (const char* text : {"{", R"({"settings":[]})", R"({"settings":[{"key":"fps"},5]})"}) {
        SCOPED_TRACE(text);
        gs.status = exitText;
        writeText(gs.schemaPath, text);
        gs.parseSchema();
        // The status from the failed run says more than "no settings" and is kept. The reason for
        // the refusal goes into problem.
        EXPECT_EQ(gs.status, exitText);
        EXPECT_NE(gs.problem, "");
        ASSERT_NE(gs.find("fps"), nullptr);
        EXPECT_EQ(gs.value("fps"), 100);
        EXPECT_EQ(gs.keyName(32), "Space");
    }
}

TEST_F(GameSettingsTest, DescriptionThatIsAFolderOrMissing) {
    fs::create_directory(gs.schemaPath);
    gs.parseSchema();
    EXPECT_EQ(gs.status, "no settings");
    EXPECT_NE(gs.problem.find("not a regular file"), std::string::npos) << gs.problem;
    fs::remove(gs.schemaPath);
    // A status that is already set is not replaced, so without this the old "no settings" would
    // satisfy the next check by itself.
    gs.status.clear();
    gs.parseSchema();
    EXPECT_EQ(gs.status, "no settings");
    EXPECT_NE(gs.problem.find("missing"), std::string::npos) << gs.problem;
}

// The default is not checked against the type: the sheet reads a missing
// one as 0 and keeps a required key's binding, so such a description stays
// usable and only "restore defaults" leaves those settings alone.
TEST_F(GameSettingsTest, DefaultsThatAreNoValueKeepTheDescription) {
    load(R"({"settings":[
        {"key":"t","type":"toggle","default":2},
        {"key":"i","type":"integer","min":1,"max":3},
        {"key":"c","type":"choice","default":1,"choices":[{"value":0}]},
        {"key":"n","type":"choice"},
        {"key":"key.up","type":"key"},
        {"key":"k","type":"key","default":600},
        {"key":"r","type":"integer","min":5,"max":1,"default":5}]})",
         "t=1\ni=9\nkey.up=40\n");
    EXPECT_EQ(gs.status, "");
    EXPECT_EQ(gs.problem, "");
    // i=9 is above its maximum of 3 and is left out, though its line stays in the file.
    const std::map<std::string, std::int32_t> read = {{"t", 1}, {"key.up", 40}};
    EXPECT_EQ(gs.values, read);
    struct Shown {
        const char* key;
        // Only t and key.up have a stored value. The others show their default unchecked, or 0
        // without one: c gives 1, which is not among its choices, and k gives 600.
        int value;
    } shown[] = {{"t", 1}, {"i", 0}, {"c", 1}, {"n", 0}, {"key.up", 40}, {"k", 600}, {"r", 5}};
    for (const Shown& s : shown) EXPECT_EQ(gs.value(s.key), s.value) << s.key;

    // Restoring the defaults writes only those that are values.
    gs.setMany({{"t", 2}, {"i", 0}, {"c", 1}, {"key.up", 0}, {"k", 600}, {"r", 5}});
    EXPECT_EQ(gs.saveError, "");
    // Every pair was refused: 2 is no toggle value, 0 is below the minimum of i, 1 is not a choice
    // of c, key.up is not optional, 600 is above 511, and r has an empty range.
    EXPECT_EQ(readText(gs.iniPath), "t=1\ni=9\nkey.up=40\n");
    gs.setMany({{"t", 0}, {"i", 2}});
    // A valid value also replaces a line the model had refused to read, here i=9.
    EXPECT_EQ(readText(gs.iniPath), "t=0\ni=2\nkey.up=40\n");
}

// A key described twice: the first description counts, for find and for the
// values read from the ini alike.
TEST_F(GameSettingsTest, DuplicateKeyFollowsItsFirstDescription) {
    const char* schema = R"({"settings":[
        {"key":"a","type":"toggle","default":1},
        {"key":"b","type":"action"},
        {"key":"a","type":"integer","min":0,"max":9,"default":7}]})";
    load(schema, "a=5\n");
    EXPECT_EQ(gs.status, "");
    ASSERT_NE(gs.find("a"), nullptr);
    EXPECT_EQ(textOf((*gs.find("a"))["type"]), "toggle");
    EXPECT_TRUE(gs.values.empty());  // 5 is no toggle value
    EXPECT_EQ(gs.value("a"), 1);
    // 5 would fit the second description, which allows 0 to 9, but the toggle described first
    // decides.
    EXPECT_FALSE(gs.set("a", 5));
    EXPECT_EQ(readText(gs.iniPath), "a=5\n");
    load(schema, "a=0\n");
    EXPECT_EQ(gs.value("a"), 0);
    EXPECT_TRUE(gs.set("a", 1));
    EXPECT_EQ(readText(gs.iniPath), "a=1\n");
}

// Being accepted is the main check here, and load makes it by itself.
TEST_F(GameSettingsTest, ToleratedOddities) {
    // Unknown types, actions without a default, keys that are no array and
    // key-name elements without names are the game's business.
    load(R"({"settings":[{"key":"x","type":"slider","default":99},{"key":"go","type":"action"},
             {"key":"k","type":"key","optional":true}],"keys":{"code":1},"extra":[1,2]})");
    // keys is an object and not an array, so it gives no names and the settings still load.
    EXPECT_TRUE(gs.keyNames.empty());
    load(R"({"settings":[{"key":"t","type":"toggle"}],"keys":[{"code":7},5]})");
    // Code 7 has an entry, so its empty name is shown and not the "?" of an unknown code.
    EXPECT_EQ(gs.keyName(7), "");
}

// ---------------------------------------------------------------- open without a probe

TEST_F(GameSettingsTest, OpenWithoutTheGame) {
    load(kSchema, "fps=100\n");
    gs.status.clear();
    gs.open(tmp.path);
    EXPECT_EQ(gs.status, "not built");
    // The description file is still in the folder, but without the game beside it open drops what
    // was loaded from it, values included.
    EXPECT_EQ(gs.schema.type, Json::Type::Null);
    EXPECT_TRUE(gs.values.empty());
    EXPECT_EQ(gs.probe, nullptr);
    EXPECT_EQ(gs.iniPath, tmp.path / "hbt.ini");
    EXPECT_EQ(gs.schemaPath, tmp.path / "settings_schema.json");

    // A folder named hbt is no game either.
    fs::create_directory(tmp.path / "hbt");
    gs.open(tmp.path);
    EXPECT_EQ(gs.status, "not built");
    EXPECT_EQ(gs.probe, nullptr);
}

// A description at least as new as the game is used as it is: read once,
// then not again while it is in memory.
TEST_F(GameSettingsTest, OpenUsesAFreshDescription) {
    // This game would fail if it were run, and no probe is expected to start.
    writeText(tmp.path / "hbt", "#!/bin/sh\nexit 7\n");
    ASSERT_EQ(chmod((tmp.path / "hbt").c_str(), 0755), 0);
    writeText(gs.schemaPath, kSchema);
    writeText(gs.iniPath, "fps=100\n");
    const auto gameTime = fs::last_write_time(tmp.path / "hbt");
    fs::last_write_time(gs.schemaPath, gameTime);  // same time counts as fresh

    gs.open(tmp.path);
    EXPECT_EQ(gs.probe, nullptr);
    EXPECT_EQ(gs.status, "");
    EXPECT_EQ(gs.value("fps"), 100);

    writeText(gs.schemaPath, R"({"settings":[{"key":"other","type":"toggle"}]})");
    // The changed file is also newer than the game, so it would count as fresh. It is passed over
    // only because a description is already in memory.
    fs::last_write_time(gs.schemaPath, gameTime + std::chrono::seconds(5));
    writeText(gs.iniPath, "fps=120\n");
    gs.open(tmp.path);
    EXPECT_EQ(gs.probe, nullptr);
    EXPECT_NE(gs.find("fps"), nullptr);
    EXPECT_EQ(gs.find("other"), nullptr);
    EXPECT_EQ(gs.value("fps"), 120);  // values are read again
}

TEST(GameSettingsRules, RestoreDefaultsPairs) {
    const Json settings = Json::parse(R"([
        {"key":"a","page":{"en":"P"},"type":"toggle","default":1},
        {"key":"h","page":{"en":"P"},"type":"integer","default":7,"hidden":true},
        {"key":"k","page":{"en":"P"},"type":"key"},
        {"key":"act","page":{"en":"P"},"type":"action","default":3},
        {"key":"t","page":{"en":"P"},"type":"integer","default":2.9},
        {"key":"n","page":{"en":"P"},"type":"integer","default":-2.9},
        {"key":"s","page":{"en":"P"},"type":"integer","default":"5"},
        {"key":"other","page":{"en":"Q"},"type":"toggle","default":1}])");
    // The pairs follow the order of the description and include hidden settings, but not actions.
    // A missing default or one that is a text gives 0, and fractions are cut towards zero: 2.9
    // gives 2 and -2.9 gives -2. Nothing is checked against the type here. The 0 for the key
    // setting k is refused later, by setMany.
    const launcher::SettingPairs expected = {{"a", 1}, {"h", 7},  {"k", 0},
                                             {"t", 2}, {"n", -2}, {"s", 0}};
    EXPECT_EQ(launcher::pageDefaults(settings, "P"), expected);
    EXPECT_EQ(launcher::pageDefaults(settings, "Q"), (launcher::SettingPairs{{"other", 1}}));
    EXPECT_TRUE(launcher::pageDefaults(settings, "none").empty());
}

TEST(GameSettingsRules, ActionPairs) {
    const Json action = Json::parse(R"({"sets":[["a",1],["b"],"x",[1,2],["c",2.5,9],[]]})");
    // Each element gives one pair, whatever its shape. A part that is missing or of the wrong kind
    // becomes an empty key or 0, anything after the second part is ignored, and 2.5 is cut to 2.
    // No setting can have an empty key, so setMany passes over such pairs.
    const launcher::SettingPairs expected = {{"a", 1}, {"b", 0}, {"", 0},
                                             {"", 2},  {"c", 2}, {"", 0}};
    EXPECT_EQ(launcher::actionSets(action), expected);
    EXPECT_TRUE(launcher::actionSets(Json::parse(R"({"sets":{"a":1}})")).empty());
}

TEST(GameSettingsRules, AValueOfASettingIsItsStoredOneElseItsOwnDefault) {
    GameSettings gs;
    gs.schema = Json::parse(R"({"settings":[{"key":"a","type":"integer","max":9,"default":3},
        {"key":"a","type":"integer","max":9,"default":5},
        {"key":"b","type":"integer","max":9,"default":4.5}]})");
    const Json& settings = gs.schema["settings"];
    // A plain 0 could also be taken as a null pointer and so as a text key, so the index is given
    // its type.
    EXPECT_EQ(gs.value(settings[std::size_t{0}]), 3);
    EXPECT_EQ(gs.value(settings[1]), 5);  // a later description's own default
    EXPECT_EQ(gs.value("a"), 3);          // the first description's
    EXPECT_EQ(gs.value(settings[2]), 4);
    // Both descriptions of a share one key, so the stored 7 now hides the defaults 3 and 5 alike.
    gs.values = {{"a", 7}, {"gone", 2}};
    EXPECT_EQ(gs.value(settings[std::size_t{0}]), 7);
    EXPECT_EQ(gs.value(settings[1]), 7);
    EXPECT_EQ(gs.value("a"), 7);
    EXPECT_EQ(gs.value("gone"), 2);  // stored under a key no setting has
    EXPECT_EQ(gs.value("none"), 0);
}

}  // namespace
