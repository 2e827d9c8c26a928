// The description probe against a stand-in game: a shell script named hbt in
// a temporary build folder, run for real by the model.
#include "fixtures/test_files.h"
#include "launcher/game_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using launcher::GameSettings;
using launcher::Json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Liveness only: generous, so a loaded machine or a sanitizer never trips it.
constexpr auto kDeadline = 30s;

const char* const kDescription =
    R"({"settings":[{"key":"fps","type":"integer","min":10,"max":240,"default":60},)"
    R"({"key":"vsync","type":"toggle","default":1}],)"
    R"("keys":[{"code":32,"name":{"en":"Space","es":"Espacio"}}]})";

using testfiles::readText;
using testfiles::writeText;

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        dir = fs::canonical(tmp.path);
    }
    void TearDown() override {
        gs.probe.reset();
        // `dir` may have been moved out of `tmp`.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The stand-in game: checks that it was asked for the description in
    // its own folder, then runs `body` ("$2" is the description path).
    void writeGame(const std::string& body, fs::perms perms = fs::perms::owner_all) {
        const fs::path game = dir / "hbt";
        writeText(game, "#!/bin/sh\n"
                        "[ \"$1\" = --settings-json ] || exit 90\n"
                        "[ \"$#\" = 2 ] || exit 91\n"
                        "[ \"$(pwd -P)\" = '" +
                            dir.string() +
                            "' ] || exit 92\n"
                            "echo probing\n" +
                            body + "\n");
        fs::permissions(game, perms);
    }

    // Polls like the frame loop until the probe is gone.
    bool finish() { return finish(gs); }
    static bool finish(GameSettings& model) {
        const auto until = Clock::now() + kDeadline;
        while (model.probe) {
            model.poll();
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    testfiles::TempDir tmp{"gsp"};
    fs::path dir;
    GameSettings gs;
};

struct ProbeCase {
    const char* name;
    const char* body;
    const char* status;
    bool usable;
};

const ProbeCase kProbeCases[] = {
    {"writes a description", "cat > \"$2\" <<'EOF'\n%D\nEOF", "", true},
    {"exits 3 without one", "exit 3", "hbt.exe --settings-json: exit code 3", false},
    {"exits 0 without one", "exit 0", "no settings", false},
    {"writes one and still fails", "cat > \"$2\" <<'EOF'\n%D\nEOF\nexit 4", "", true},
    {"writes malformed JSON", "printf '{\"settings\": [' > \"$2\"", "no settings", false},
    {"writes an array", "printf '[1]' > \"$2\"", "no settings", false},
    {"killed by a signal", "kill -9 $$", "hbt.exe --settings-json: exit code 137", false},
};

TEST_F(ProbeTest, ResultOfTheProbe) {
    for (const ProbeCase& c : kProbeCases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(dir / "settings_schema.json", ec);
        GameSettings model;
        writeText(dir / "hbt.ini", "fps=100\n");
        std::string body = c.body;
        const std::size_t at = body.find("%D");
        if (at != std::string::npos) body.replace(at, 2, kDescription);
        writeGame(body);

        model.open(dir);
        ASSERT_NE(model.probe, nullptr) << model.status;
        ASSERT_TRUE(finish(model));
        EXPECT_EQ(model.status, c.status) << model.problem;
        EXPECT_EQ(model.schema.type == Json::Type::Object, c.usable);
        EXPECT_EQ(model.value("fps"), c.usable ? 100 : 0);
        EXPECT_EQ(model.keyName(32), c.usable ? "Space" : "?");
    }
}

// open does not clear an older status, so "no settings" does not replace it.
TEST_F(ProbeTest, EarlierStatusStaysWhenNothingIsWritten) {
    gs.open(dir);
    ASSERT_EQ(gs.status, "not built");
    writeGame("exit 0");
    gs.open(dir);
    ASSERT_NE(gs.probe, nullptr);
    ASSERT_TRUE(finish());
    EXPECT_EQ(gs.status, "not built");
    EXPECT_NE(gs.problem, "");
}

TEST_F(ProbeTest, StaleDescriptionIsAskedForAgain) {
    writeGame("cat > \"$2\" <<'EOF'\n" + std::string(kDescription) + "\nEOF");
    writeText(dir / "settings_schema.json", R"({"settings":[{"key":"old","type":"toggle"}]})");
    fs::last_write_time(dir / "settings_schema.json", fs::last_write_time(dir / "hbt") - 10s);
    gs.open(dir);
    ASSERT_NE(gs.probe, nullptr);
    ASSERT_TRUE(finish());
    EXPECT_EQ(gs.status, "");
    EXPECT_NE(gs.find("fps"), nullptr);
    EXPECT_EQ(gs.find("old"), nullptr);

    // Now the description is newer than the game: no second probe.
    gs.open(dir);
    EXPECT_EQ(gs.probe, nullptr);
}

// A fresh description that is unusable is asked for again too.
TEST_F(ProbeTest, FreshButUnusableDescriptionIsAskedForAgain) {
    writeGame("cat > \"$2\" <<'EOF'\n" + std::string(kDescription) + "\nEOF");
    writeText(dir / "settings_schema.json", "not json");
    fs::last_write_time(dir / "settings_schema.json", fs::last_write_time(dir / "hbt") + 10s);
    gs.open(dir);
    ASSERT_NE(gs.probe, nullptr);
    ASSERT_TRUE(finish());
    EXPECT_EQ(gs.status, "");
    EXPECT_NE(gs.find("fps"), nullptr);
}

// The probe runs in the build folder, so paths given relative to the
// launcher's own folder must still reach the game and the description. The
// folder sits below the current one: a relative path through the root would
// resolve from anywhere.
TEST_F(ProbeTest, RelativeBuildFolder) {
    std::string pattern = (fs::current_path() / "hbt-gsp-rel-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
    dir = pattern;  // removed by TearDown
    writeGame("cat > \"$2\" <<'EOF'\n" + std::string(kDescription) + "\nEOF");
    const fs::path relative = dir.filename();
    gs.open(relative);
    ASSERT_NE(gs.probe, nullptr) << gs.status;
    ASSERT_TRUE(finish());
    EXPECT_EQ(gs.status, "") << gs.problem;
    EXPECT_TRUE(fs::exists(dir / "settings_schema.json"));
}

// Opening another folder while a probe runs: that probe's answer belongs to
// its own folder, so the new folder is probed and its description is used.
TEST_F(ProbeTest, OpenOfAnotherFolderWhileAProbeRuns) {
    const fs::path first = dir / "first";
    const fs::path second = dir / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    dir = first;
    writeGame("sleep 0.3\nprintf '{\"settings\":[{\"key\":\"first\",\"type\":\"toggle\"}]}' > "
              "\"$2\"");
    dir = second;
    writeGame("cat > \"$2\" <<'EOF'\n" + std::string(kDescription) + "\nEOF");
    dir = first.parent_path();  // removed by TearDown

    gs.open(first);
    ASSERT_NE(gs.probe, nullptr) << gs.status;
    gs.open(second);
    ASSERT_NE(gs.probe, nullptr) << gs.status;
    ASSERT_TRUE(finish());
    EXPECT_EQ(gs.status, "") << gs.problem;
    EXPECT_EQ(gs.buildDir, second);
    EXPECT_NE(gs.find("fps"), nullptr);
    EXPECT_EQ(gs.find("first"), nullptr);
    EXPECT_TRUE(fs::exists(second / "settings_schema.json"));

    // The same folder again while its probe runs: the probe goes on.
    fs::remove(second / "settings_schema.json");
    gs.schema = Json{};
    gs.open(second);
    const launcher::Process* running = gs.probe.get();
    ASSERT_NE(running, nullptr);
    gs.open(second);
    EXPECT_EQ(gs.probe.get(), running);
    ASSERT_TRUE(finish());
    EXPECT_NE(gs.find("fps"), nullptr);
}

TEST_F(ProbeTest, GameThatCannotStart) {
    writeGame("exit 0", fs::perms::owner_read | fs::perms::owner_write);
    gs.open(dir);
    EXPECT_EQ(gs.probe, nullptr);
    EXPECT_EQ(gs.status.rfind("cannot start ", 0), 0u) << gs.status;
    EXPECT_EQ(gs.schema.type, Json::Type::Null);
}

// A game that never answers is stopped after the bound, with its children,
// and the status says why.
TEST_F(ProbeTest, HangingProbeIsStopped) {
    const fs::path pidFile = dir / "pids";
    writeGame("sleep 1000 &\necho $! > pids\necho $$ >> pids\nwait");
    gs.probeTimeout = 0.3;
    gs.open(dir);
    ASSERT_NE(gs.probe, nullptr);
    ASSERT_TRUE(finish());
    EXPECT_EQ(gs.status, "hbt.exe --settings-json: no answer after 0.3 s");
    EXPECT_EQ(gs.schema.type, Json::Type::Null);

    std::istringstream pids(readText(pidFile));
    int pid = 0;
    int count = 0;
    while (pids >> pid) {
        ++count;
        // Gone, or a zombie awaiting a reaper that is not us.
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (std::getline(stat, line)) {
            const std::size_t close = line.rfind(')');
            ASSERT_NE(close, std::string::npos);
            EXPECT_EQ(line.substr(close + 2, 1), "Z") << "pid " << pid << " still runs";
        }
    }
    EXPECT_EQ(count, 2);
}

// A probe that answers in time is not affected by the bound, and polling
// while it runs keeps the model usable.
TEST_F(ProbeTest, OpenWhileProbingOnlyReloads) {
    writeGame("while [ ! -e go ]; do sleep 0.01; done\ncat > \"$2\" <<'EOF'\n" +
              std::string(kDescription) + "\nEOF");
    gs.open(dir);
    ASSERT_NE(gs.probe, nullptr);
    const launcher::Process* first = gs.probe.get();
    gs.poll();
    gs.open(dir);
    EXPECT_EQ(gs.probe.get(), first);
    writeText(dir / "go", "");
    ASSERT_TRUE(finish());
    EXPECT_EQ(gs.status, "");
    EXPECT_NE(gs.find("vsync"), nullptr);
}

}  // namespace
