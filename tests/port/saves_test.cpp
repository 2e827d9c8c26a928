// backup.py and report.py do real work: backups that restore the exact card
// bytes, names and archives that cannot reach outside the data folder, and a
// report zip that holds the logs but no saves.
#include "tests/port/port_harness.h"

#include <random>

namespace porttest {
namespace {

using launcher::Json;
using T = Json::Type;

// The standard fixes the sequence of mt19937 for a given seed, so the same size and seed give the
// same bytes on each run and a failure can be repeated. Giving each card its own seed lets a
// comparison tell which content came back.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // One 32-bit draw is spent per byte and its low 8 bits kept, so NULs and line ends turn up in
    // the card. The string got its length beforehand and does not stop at them.
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

class SavesTest : public PortTest {
protected:
    fs::path card(const std::string& name) const { return port->data() / "memcards" / name; }
    std::vector<std::string> backupNames() {
        // Going through the list command tests what a user would be shown, not what lies in the
        // folder. The check below is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        const Output out = port->run("backup.py", {"list"});
        EXPECT_EQ(out.status, 0);
        std::vector<std::string> names;
        const Json& list = out.result()["backups"];
        // A result without an array gives an empty vector, the same as a list with no backups.
        if (list.array)
            for (const Json& b : *list.array) names.push_back(b["name"].string);
        return names;
    }
    // A zip written by Python, with members named as given.
    void writeZip(const fs::path& zip,
                  const std::vector<std::pair<std::string, std::string>>& members) {
        // The members are written by a small Python program because writestr takes a name such as
        // ../evil.ps2 as it stands. The zip's own path travels as argv[1], so it needs no quoting.
        std::string code = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
        for (const auto& [name, text] : members)
            code += "z.writestr(" + quote(name) + ", " + quote(text) + ")\n";
        code += "z.close()\n";
        std::error_code ec;
        // ZipFile does not create missing folders. An error here is dropped, since the Python run
        // then fails and its status shows it.
        fs::create_directories(zip.parent_path(), ec);
        const Output out =
            port->runProgram({port->python, "-I", "-c", code, zip.string()}, port->root);
        ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    }
    static std::string quote(const std::string& s) {
        // Builds a single-quoted Python literal: a quote or backslash gets a backslash before it,
        // so x\y becomes 'x\\y'. A line end is not escaped and would break the literal, so callers
        // must pass text without one.
        std::string q = "'";
        for (char c : s) q += (c == '\'' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        return q + "'";
    }
};
HBT_PORT_SUITE(SavesTest);

TEST_P(SavesTest, RestoreBringsBackTheExactCardsAndBacksUpTheCurrentOnes) {
    // Two sizes and two seeds, so cards that were swapped or cut short would not compare equal.
    const std::string one = randomBytes(64 << 10, 1), two = randomBytes(40 << 10, 2);
    writeFile(card("Mcd001.ps2"), one);
    writeFile(card("Mcd002.ps2"), two);
    const Output made = port->run("backup.py", {"create"});
    ASSERT_EQ(made.status, 0) << testing::PrintToString(made.lines);
    const std::string name = made.result()["name"].string;
    const fs::path zip = made.result()["path"].string;
    EXPECT_EQ(zip, port->data() / "backups" / (name + ".zip"));
    EXPECT_TRUE(fs::is_regular_file(zip));

    const Output listed = port->run("backup.py", {"list"});
    const Json& backups = listed.result()["backups"];
    ASSERT_EQ(backups.type, T::Array);
    ASSERT_EQ(backups.array->size(), 1u);
    EXPECT_EQ(backups[0]["name"].string, name);
    EXPECT_NE(backups[0]["saves"].string.find("2 cards"), std::string::npos)
        << backups[0]["saves"].string;

    // The user plays on: one card changes, one goes, a new one appears.
    const std::string later = randomBytes(64 << 10, 3), extra = randomBytes(1000, 4);
    // These three steps cover a card that restore must overwrite, one it must bring back and one
    // it must remove.
    writeFile(card("Mcd001.ps2"), later);
    fs::remove(card("Mcd002.ps2"));
    writeFile(card("Mcd003.ps2"), extra);

    const Output restored = port->run("backup.py", {"restore", name});
    ASSERT_EQ(restored.status, 0) << testing::PrintToString(restored.lines);
    EXPECT_EQ(readFile(card("Mcd001.ps2")), one);
    EXPECT_EQ(readFile(card("Mcd002.ps2")), two);
    // Restore replaces the whole set of cards instead of merging: Mcd003.ps2 is not in the backup,
    // so it has to go.
    EXPECT_FALSE(fs::exists(card("Mcd003.ps2")));

    // What was there before the restore is a backup of its own.
    const fs::path before = restored.result()["before"].string;
    ASSERT_TRUE(fs::is_regular_file(before)) << before;
    std::map<std::string, std::string> kept;
    // Keyed by member name, so a card missing from the archive reads as an empty string below and
    // fails its comparison.
    for (auto& [member, bytes] : port->zipMembers(before)) kept[member] = bytes;
    EXPECT_EQ(kept["Mcd001.ps2"], later);
    EXPECT_EQ(kept["Mcd003.ps2"], extra);
    EXPECT_EQ(kept.count("Mcd002.ps2"), 0u);
    // The one made by create and the one restore made of the later cards.
    EXPECT_EQ(backupNames().size(), 2u);
    for (const auto& entry : fs::directory_iterator(port->data() / "memcards"))
        EXPECT_EQ(entry.path().extension(), ".ps2") << "a leftover " << entry.path();
}

TEST_P(SavesTest, NamesAndArchivesCannotReachOutsideTheDataFolder) {
    const std::string mine = randomBytes(8192, 5);
    writeFile(card("Mcd001.ps2"), mine);
    writeFile(port->root / "outside.zip", "not a backup");
    // Members that point out of the cards folder, and a member of another kind.
    writeZip(port->data() / "backups" / "evil.zip", {{"../evil.ps2", "x"}, {"Mcd001.ps2", "y"}});
    writeZip(port->data() / "backups" / "odd.zip", {{"Mcd001.ps2", "y"}, {"run.sh", "echo"}});

    // Five malformed names and the empty one, then the two archives with a bad member, and last a
    // well-formed name that has no archive.
    const char* names[] = {"../outside", "a/b",  "..",  ".hidden", "x\\y",
                           "",           "evil", "odd", "nothing"};
    for (const char* name : names) {
        SCOPED_TRACE(std::string("name '") + name + "'");
        const Output out = port->run("backup.py", {"restore", name});
        EXPECT_EQ(out.status, 1);
        ASSERT_EQ(out.errors().size(), 1u) << testing::PrintToString(out.lines);
        // Checked after each name so that a failure points at the culprit. Both bad archives also
        // carry a Mcd001.ps2 holding "y", so unpacking just their good member would show here.
        EXPECT_EQ(readFile(card("Mcd001.ps2")), mine);
    }
    // This is where ../evil.ps2 lands when it is resolved from the memcards folder.
    EXPECT_FALSE(fs::exists(port->data() / "evil.ps2"));
    EXPECT_FALSE(fs::exists(port->data() / "memcards" / "run.sh"));
    // Refused before anything was touched: no backup was made on the way.
    EXPECT_TRUE(backupNames().empty())
        << "the bad archives are listed, or a before-restore backup was made";
}

TEST_P(SavesTest, ReportZipsTheLogsButNoSaves) {
    // The readable prefix is what the search at the end looks for in the members of the report.
    const std::string cardBytes = "CARD-BYTES-" + randomBytes(4096, 6);
    writeFile(card("Mcd001.ps2"), cardBytes);
    writeFile(port->build() / "run" / "launcher_game.log", "hbt: GAME-LOG-MARKER\n");
    writeFile(port->build() / "hbt.ini", "iso=/somewhere/disc.iso\nINI-MARKER=1\n");
    writeFile(port->build() / "launcher_state.json", "{\"next\":\"play\"}\n");
    // A log far bigger than a report should carry: its end is kept.
    std::string huge(5 << 20, 'x');
    // The log is now 5 MiB of x followed by this line, so a cut that kept the start instead of the
    // end would lose the marker.
    huge += "\nTHE-LAST-LINE\n";
    writeFile(port->build() / "run" / "launcher_restart.log", huge);
    ASSERT_EQ(port->run("backup.py", {"list"}).status, 0);  // leaves logs/backup.log

    const Output out = port->run("report.py", {});
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    const fs::path zip = out.result()["path"].string;
    ASSERT_TRUE(zip.is_absolute());
    ASSERT_TRUE(fs::is_regular_file(zip)) << zip;
    // The .part name beside the zip must be gone once the run has succeeded.
    EXPECT_FALSE(fs::exists(zip.string() + ".part"));

    std::map<std::string, std::string> members;
    for (auto& [name, bytes] : port->zipMembers(zip)) members[name] = bytes;
    // Looking up a member that is not in the zip adds an empty entry, in which find fails, so
    // absence shows as a failed check and not as a crash.
    EXPECT_NE(members["build/run/launcher_game.log"].find("GAME-LOG-MARKER"), std::string::npos);
    EXPECT_NE(members["build/hbt.ini"].find("INI-MARKER"), std::string::npos);
    EXPECT_EQ(members["build/launcher_state.json"], "{\"next\":\"play\"}\n");
    EXPECT_NE(members["logs/backup.log"].find("backup.py"), std::string::npos);
    EXPECT_NE(members["system.txt"].find("0.9.0-demo"), std::string::npos);
    const std::string& restart = members["build/run/launcher_restart.log"];
    EXPECT_LT(restart.size(), huge.size());
    EXPECT_NE(restart.find("THE-LAST-LINE"), std::string::npos);
    // Both the name and the content are checked, so a card stored under another extension is
    // caught too.
    for (const auto& [name, bytes] : members) {
        EXPECT_NE(fs::path(name).extension(), ".ps2") << name;
        EXPECT_EQ(bytes.find("CARD-BYTES-"), std::string::npos) << name << " holds a save";
    }
}

}  // namespace
}  // namespace porttest
