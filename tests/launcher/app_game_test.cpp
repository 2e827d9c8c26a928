// The game session: the sentence for every exit status, starting a stand-in
// game (a shell script in the build folder) and noticing its end, starting a
// newly installed launcher, the build-folder comparison and the shortcut.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/app.h"
#include "platform/sysutil.h"
#include "platform/unique_fd.h"
#include "tests/launcher/app_test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using apptest::pollUntil;
using apptest::readText;
using apptest::writeExecutable;
using apptest::writeText;
using launcher::App;

namespace {

// The table sits on the borders between the kinds of status. 129 to 159 stand for signals 1 to 31,
// so 139 is 128 + 11, a segmentation fault, while 128 and 160 just outside are plain error codes.
// Negative values from 0xC0000000 up to -2 are crash codes shown in hex, and -1 is kept for a
// status that could not be read. -1073741825 is one below that range and is an ordinary code
// again.
TEST(GameEndMessage, EveryStatus) {
    // Starts with the bracket that closes the one opened in each crash sentence, so the entries
    // above it end right after the reason.
    const std::string report = "). The log has the details: please copy a report.";
    const struct {
        int status;
        std::string text;
    } cases[] = {
        {0, ""},
        {1, "The game stopped with an error (code 1). The log has the details."},
        {2, "The game found no disc image. Choose your disc again."},
        {3, "The game could not read the disc image (moved, or on a drive that's gone?)."},
        {4,
         "The game says this is not the supported disc (CRN: Harbor Bay Tales USA, QXTR-60817)."},
        {5, "The game could not start its window, graphics or sound. Update the graphics driver; "
            "the log has the "
            "details."},
        {6, "The game stopped with an error (code 6). The log has the details."},
        {128, "The game stopped with an error (code 128). The log has the details."},
        {129, "The game was stopped from outside (signal 1)."},
        {130, "The game was stopped from outside (signal 2)."},
        {131, "The game crashed (signal 3" + report},
        {132, "The game crashed (illegal instruction - built for a newer processor?" + report},
        {133, "The game crashed (signal 5" + report},
        {134, "The game crashed (aborted" + report},
        {135, "The game crashed (bus error" + report},
        {136, "The game crashed (arithmetic error" + report},
        {137, "The game crashed (killed - out of memory?" + report},
        {139, "The game crashed (segmentation fault" + report},
        {143, "The game was stopped from outside (signal 15)."},
        {159, "The game crashed (signal 31" + report},
        {160, "The game stopped with an error (code 160). The log has the details."},
        {200, "The game stopped with an error (code 200). The log has the details."},
        {-1, "The game ended, but its exit status could not be read. The log has the details."},
        {static_cast<int>(std::uint32_t(0xC0000005u)),
         "The game crashed (access violation" + report},
        {static_cast<int>(std::uint32_t(0xC0000374u)), "The game crashed (0xC0000374" + report},
        {-2, "The game crashed (0xFFFFFFFE" + report},
        {-1073741824, "The game crashed (0xC0000000" + report},
        {-1073741825,
         "The game stopped with an error (code -1073741825). The log has the details."},
        {INT32_MIN, "The game stopped with an error (code -2147483648). The log has the details."},
        {INT32_MAX, "The game stopped with an error (code 2147483647). The log has the details."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launcher::gameEndMessageFor(c.status), c.text) << "status " << c.status;
        // The App's own sentence must agree with the free function for the same status. A fresh
        // App shows that gameExitStatus alone is enough to produce it.
        App app;
        app.gameExitStatus = c.status;
        EXPECT_EQ(app.gameEndMessage(), c.text) << "status " << c.status;
    }
}

class GameSession : public ::testing::Test, protected apptest::GameFolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(make());
        fs::create_directories(build);
        app.isoPath = root / "discs" / "my disc.iso";
        // A known clock value, so that the tests can compare gameStartTime with exactly 100.
        app.now = 100;
    }

    // The script prints its first argument and its working folder before the body runs, so the log
    // proves both which disc path was passed and where the game ran. The core limit of 0 keeps the
    // bodies that kill themselves with a signal from leaving core files behind.
    void game(const std::string& body) {
        writeExecutable(build / "hbt",
                        "#!/bin/sh\nulimit -c 0\necho \"game started with $1\"\npwd\n" + body);
    }
};

// The bodies that signal their own shell cover the deaths by signal: kill -SEGV ends it with
// signal 11, which must arrive as 128 + 11 = 139, just as -KILL gives 137 and -TERM gives 143. The
// sleeping case makes sure an end that comes well after the start is noticed too.
TEST_F(GameSession, EndIsNoticedWithItsStatus) {
    const struct {
        const char* name;
        const char* body;
        int status;
    } cases[] = {
        {"normal end", "exit 0\n", 0},
        {"unreadable disc", "exit 3\n", 3},
        {"an error code", "exit 1\n", 1},
        {"status 200", "exit 200\n", 200},
        {"segmentation fault", "kill -SEGV $$\n", 139},
        {"killed", "kill -KILL $$\n", 137},
        {"stopped from outside", "kill -TERM $$\n", 143},
        {"after a while", "sleep 0.3\nexit 2\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game(c.body);
        std::string error;
        // Set again in each round, because the start time is compared with 100 below and the
        // polling of the round before works with times of its own.
        app.now = 100;
        ASSERT_TRUE(app.launchGame(error)) << error;
        EXPECT_TRUE(app.gameRunning);
        // From the second round on, gameEnded is still true from the game before, so this also
        // checks that a new start clears it.
        EXPECT_FALSE(app.gameEnded);
        EXPECT_TRUE(app.game);
        EXPECT_EQ(app.gameStartTime, 100);
        EXPECT_EQ(app.gameLog, build / "run" / "launcher_game.log");
        ASSERT_TRUE(pollUntil(app, [&] { return !app.gameRunning; }));
        EXPECT_TRUE(app.gameEnded);
        EXPECT_FALSE(app.game);
        EXPECT_EQ(app.gameExitStatus, c.status);
        // The end is stamped with the time of the poll that noticed it, not with the moment the
        // process died.
        EXPECT_EQ(app.gameEndTime, app.now);
        EXPECT_EQ(app.gameEndMessage(), launcher::gameEndMessageFor(c.status));
        // The log holds this run's output only, and the game ran in the build folder.
        EXPECT_EQ(readText(app.gameLog),
                  "game started with " + app.isoPath.string() + "\n" + build.string() + "\n");
    }
}

// The test thread only sleeps while it waits for the wake, so the count is raised from outside its
// own flow and has to be atomic.
std::atomic<int> wakes{0};
void countWake() {
    wakes.fetch_add(1);
}

// The launcher sleeps until woken: the wake that the game's end sends is
// enough for the very next frame to notice the end.
TEST_F(GameSession, EndIsNoticedInTheFrameAfterTheWake) {
    game("sleep 0.2\nexit 3\n");
    // Installed before the launch, so that even a game that ends very quickly cannot send its wake
    // unseen.
    launcher::Process::setWakeHook(countWake);
    std::string error;
    ASSERT_TRUE(app.launchGame(error)) << error;
    const double until = apptest::clockSeconds() + apptest::kDeadlineSeconds;
    // Nothing polls the app in this loop. The single poll further down is therefore the one that
    // has to notice the end.
    while (wakes.load() == 0 && apptest::clockSeconds() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Taken out before the assertion, since a failing ASSERT leaves the test at once and the hook
    // would stay installed for later tests.
    launcher::Process::setWakeHook(nullptr);
    ASSERT_GT(wakes.load(), 0);
    // A time used nowhere else in this test, so gameEndTime can equal it only if this very call
    // recorded the end.
    app.poll(123);
    EXPECT_FALSE(app.gameRunning);
    EXPECT_TRUE(app.gameEnded);
    EXPECT_EQ(app.gameExitStatus, 3);
    EXPECT_EQ(app.gameEndTime, 123);
}

TEST_F(GameSession, SettingsAreReadAgainAfterTheGame) {
    writeText(build / "hbt.ini", "iso=/x.iso\nvsync=0\n");
    app.gameSettings.iniPath = build / "hbt.ini";
    app.gameSettings.schema =
        launcher::Json::parse(R"({"settings":[{"key":"vsync","type":"toggle","default":0}]})");
    app.gameSettings.reload();
    // Both the file and the schema's default give 0 here, so the 1 expected at the end can only
    // come from reading the changed file.
    ASSERT_EQ(app.gameSettings.values.at("vsync"), 0);
    game("echo 'iso=/x.iso' > hbt.ini\necho 'vsync=1' >> hbt.ini\nexit 3\n");
    std::string error;
    ASSERT_TRUE(app.launchGame(error)) << error;
    ASSERT_TRUE(pollUntil(app, [&] { return !app.gameRunning; }));
    EXPECT_EQ(app.gameExitStatus, 3);
    EXPECT_EQ(app.gameSettings.values.at("vsync"), 1);
}

// A second Play while the game runs reports success but starts nothing: the process object stays
// the same and the start time stays 100 although the clock has moved to 200. The script counts its
// starts in a file named after itself, $0.starts, which is build/hbt.starts.
TEST_F(GameSession, PlayWhileTheGameRuns) {
    game("echo once >> \"$0.starts\"\nsleep 60\n");
    std::string error;
    ASSERT_TRUE(app.launchGame(error)) << error;
    const launcher::Process* running = app.game.get();
    app.now = 200;
    EXPECT_TRUE(app.launchGame(error));
    EXPECT_EQ(app.game.get(), running);
    EXPECT_EQ(app.gameStartTime, 100);
    // The one start has run its first line; a second would add another.
    const double until = apptest::clockSeconds() + apptest::kDeadlineSeconds;
    while (readText(build / "hbt.starts").empty() && apptest::clockSeconds() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Leaves a wrongly started second game time to add its line. Without the pause the file could
    // be read too early and the test would pass by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readText(build / "hbt.starts"), "once\n");
    app.game->kill();  // detached: it would outlive the test
    ASSERT_TRUE(pollUntil(app, [&] { return !app.gameRunning; }));
    // 143 is 128 + 15: kill() ends the game with SIGTERM.
    EXPECT_EQ(app.gameExitStatus, 143);
}

// A folder named hbt has to count as no game at all and give the same message as nothing there. A
// refused start must leave no trace, which includes gameLog staying empty.
TEST_F(GameSession, NoBuiltGame) {
    const struct {
        const char* name;
        bool folder;  // a folder named hbt instead of nothing
    } cases[] = {{"missing", false}, {"a folder in its place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(build / "hbt", ec);
        if (c.folder) fs::create_directories(build / "hbt");
        std::string error;
        EXPECT_FALSE(app.launchGame(error));
        EXPECT_EQ(error, "build/hbt isn't there: build the game first");
        EXPECT_TRUE(app.gameLog.empty());
        EXPECT_FALSE(app.gameRunning);
        EXPECT_FALSE(app.gameEnded);
        EXPECT_FALSE(app.game);
    }
}

// A complete first run leaves an ended state behind, and the failed second start must keep it:
// gameEnded stays true and gameEndTime keeps its old value, while no process object remains.
TEST_F(GameSession, StartFailureLeavesTheStateAsItWas) {
    game("exit 0\n");
    std::string error;
    ASSERT_TRUE(app.launchGame(error)) << error;
    ASSERT_TRUE(pollUntil(app, [&] { return !app.gameRunning; }));
    const double ended = app.gameEndTime;
    // The log cannot be made: its folder's place holds a file.
    fs::remove_all(build / "run");
    writeText(build / "run", "in the way");
    // Emptied first, so that a text found afterwards must come from the failed start.
    error.clear();
    EXPECT_FALSE(app.launchGame(error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(app.game);
    EXPECT_FALSE(app.gameRunning);
    EXPECT_TRUE(app.gameEnded);
    EXPECT_EQ(app.gameEndTime, ended);
}

// The run folder may be open to every account: what another one put at the
// log's name is replaced when the game starts, never written through (a
// link to a file of the user's) or waited on (a FIFO); a folder there
// refuses Play with its reason.
TEST_F(GameSession, LogPlantedByAnotherAccount) {
    // Only has to differ from the account that runs the test. Giving a file to another account
    // needs root's rights, so the link case fails at its lchown without them.
    constexpr uid_t kOther = 4242;
    const fs::path secret = root / "home" / "secret";
    const fs::path log = build / "run" / "launcher_game.log";
    enum class Plant { ForeignLink, Fifo, Folder };
    const struct {
        const char* name;
        Plant plant;
    } cases[] = {{"another account's link to the user's file", Plant::ForeignLink},
                 {"a FIFO another account reads", Plant::Fifo},
                 {"a folder", Plant::Folder}};
    game("exit 0\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(build / "run", ec);
        fs::create_directories(build / "run");
        // Set explicitly because the umask would take bits away from a newly created folder, and
        // the case needs one that every account can write to.
        ASSERT_EQ(::chmod((build / "run").c_str(), 0777), 0);
        writeText(secret, "the user's own\n");
        platform::UniqueFd reader;
        switch (c.plant) {
        case Plant::ForeignLink:
            fs::create_symlink(secret, log);
            // lchown changes the owner of the link itself; chown would follow it and give away the
            // secret file instead.
            ASSERT_EQ(::lchown(log.c_str(), kOther, kOther), 0);
            break;
        case Plant::Fifo:
            ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
            // Without O_NONBLOCK this open would wait for a writer and hang the test. Having a
            // reader in place also means that a game writing to the FIFO would get through, and
            // its bytes would be found below.
            reader.reset(::open(log.c_str(), O_RDONLY | O_NONBLOCK));
            ASSERT_TRUE(reader);
            break;
        case Plant::Folder: fs::create_directories(log); break;
        }
        std::string error;
        const bool started = app.launchGame(error);
        // Stands before the branch so that it covers the refused start as well as the successful
        // ones.
        EXPECT_EQ(readText(secret), "the user's own\n");
        if (c.plant == Plant::Folder) {
            EXPECT_FALSE(started);
            EXPECT_EQ(error, "build/run/launcher_game.log is a folder, so the game's output has "
                             "nowhere to go: move that folder away, then play again");
            EXPECT_FALSE(app.gameRunning);
            EXPECT_TRUE(fs::is_directory(log));
            continue;
        }
        ASSERT_TRUE(started) << error;
        ASSERT_TRUE(pollUntil(app, [&] { return !app.gameRunning; }));
        EXPECT_EQ(app.gameExitStatus, 0);
        // symlink_status does not follow links, so a planted link still in place would show up as
        // a link here, even though its target is a regular file.
        EXPECT_EQ(fs::symlink_status(log).type(), fs::file_type::regular);
        EXPECT_EQ(readText(log),
                  "game started with " + app.isoPath.string() + "\n" + build.string() + "\n");
        if (reader) {
            char byte = 0;
            // With no writer read gives 0, and with a silent one it gives -1 because the
            // descriptor does not block. Only a positive count means that bytes arrived.
            EXPECT_LE(::read(reader.get(), &byte, 1), 0) << "the game wrote into the FIFO";
        }
    }
}

// ---- the new launcher ----

class NewLauncher : public GameSession {
protected:
    fs::path record;

    // A stand-in launcher that records how it was started.
    void standIn(const fs::path& exe) {
        // The first echo goes to the standard output and so into the restart log. The second
        // writes the program's path, its arguments and its working folder, parted by bars, into
        // the record file.
        writeExecutable(exe, "#!/bin/sh\necho started\necho \"$0|$*|$(pwd)\" > '" +
                                 record.string() + "'\n");
    }

    // The shell creates the record before it writes to it, so an existing file may still be empty.
    // The newline at the end tells that the line is complete; at the deadline the result is empty
    // and the caller's comparison fails.
    std::string recorded() {
        const double until = apptest::clockSeconds() + apptest::kDeadlineSeconds;
        while (apptest::clockSeconds() < until) {
            const std::string text = readText(record);
            if (!text.empty() && text.back() == '\n') return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "";
    }

    // APPIMAGE is cleared so that a value from the surrounding environment cannot choose the
    // program. The base SetUp comes first because root is needed for the record's path.
    void SetUp() override {
        GameSession::SetUp();
        record = root / "record.txt";
        ::unsetenv("APPIMAGE");
    }
    void TearDown() override { ::unsetenv("APPIMAGE"); }
};

TEST_F(NewLauncher, WhichProgramStarts) {
    const fs::path appImage = root / "HBT-x86_64.AppImage";
    const fs::path installed = install / "HBTLauncher";
    standIn(appImage);
    standIn(installed);
    const struct {
        const char* name;
        bool packaged;
        const char* appImageEnv;  // nullptr: unset
        fs::path want;
    } cases[] = {
        {"game folder", false, nullptr, installed},
        {"APPIMAGE without a package folder", false, appImage.c_str(), installed},
        {"packaged AppImage", true, appImage.c_str(), appImage},
        {"packaged, empty APPIMAGE", true, "", installed},
        {"packaged without APPIMAGE", true, nullptr, installed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Without this, recorded() would return the line of the round before at once.
        fs::remove(record, ec);
        fs::remove_all(build / "run", ec);
        app.releaseDir = c.packaged ? root / "pkg" : fs::path();
        if (c.appImageEnv)
            ::setenv("APPIMAGE", c.appImageEnv, 1);
        else
            ::unsetenv("APPIMAGE");
        std::string error;
        ASSERT_TRUE(app.startNewLauncher(error)) << error;
        EXPECT_TRUE(app.newLauncherProcess);
        // The new launcher gets --after-update and the process id of the one that starts it, and
        // runs in the install folder. With id 1234 the record's middle field reads "--after-update
        // 1234".
        EXPECT_EQ(recorded(), c.want.string() + "|--after-update " + std::to_string(::getpid()) +
                                  "|" + install.string() + "\n");
        ASSERT_TRUE(pollUntil(app, [&] { return !app.newLauncherProcess->running(); }));
        EXPECT_EQ(readText(build / "run" / "launcher_restart.log"), "started\n");
    }
}

// Neither program is ever created here. APPIMAGE is set in both rounds, yet the first must name
// the install folder's launcher, because no release folder is set.
TEST_F(NewLauncher, Missing) {
    const fs::path appImage = root / "gone.AppImage";
    const struct {
        const char* name;
        bool packaged;
        fs::path want;
    } cases[] = {{"install folder's launcher", false, install / "HBTLauncher"},
                 {"the AppImage", true, appImage}};
    ::setenv("APPIMAGE", appImage.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.releaseDir = c.packaged ? root / "pkg" : fs::path();
        std::string error;
        EXPECT_FALSE(app.startNewLauncher(error));
        EXPECT_EQ(error, "The new launcher isn't there: " + c.want.string());
        EXPECT_FALSE(app.newLauncherProcess);
    }
}

// ---- build folder and shortcut ----

TEST_F(GameSession, HasCustomBuildDir) {
    const fs::path other = root / "other";
    fs::create_directories(other);
    fs::create_directory_symlink(build, root / "link-to-build");
    const struct {
        const char* name;
        fs::path buildDir;
        bool installBuildExists;
        bool want;
    } cases[] = {
        {"the default folder", build, true, false},
        {"the default folder through a link", root / "link-to-build", true, false},
        {"the default folder spelt differently", install / "x" / ".." / "build", true, false},
        {"another folder", other, true, true},
        {"a folder that does not exist yet", root / "not-yet", true, true},
        {"no default folder", other, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Moves the default folder away for the last case and back again after the check, so the
        // fixture's folder is whole when the round ends.
        if (!c.installBuildExists) fs::rename(build, root / "moved", ec);
        // The path install/x/../build can only be resolved on disk when x exists.
        fs::create_directories(install / "x");
        app.buildDir = c.buildDir;
        EXPECT_EQ(app.hasCustomBuildDir(), c.want);
        if (!c.installBuildExists) fs::rename(root / "moved", build, ec);
    }
}

// APPIMAGE is set in both rounds, so only releaseDir decides whether the entry starts this program
// or the AppImage. Both rounds write the same file, and the second has to replace what the first
// put there.
TEST_F(GameSession, DesktopShortcut) {
    const fs::path appImage = root / "HBT.AppImage";
    ::setenv("APPIMAGE", appImage.c_str(), 1);
    const struct {
        const char* name;
        bool packaged;
        fs::path exe;
    } cases[] = {{"game folder: this program", false, platform::exePath()},
                 {"packaged: the AppImage", true, appImage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.releaseDir = c.packaged ? root / "pkg" : fs::path();
        std::string error;
        ASSERT_TRUE(app.addDesktopShortcut(error)) << error;
        const std::string entry = readText(home / "Desktop" / "crn-pct-launcher.desktop");
        EXPECT_NE(entry.find("Comment=CRN: Harbor Bay Tales (PC port) - launcher\n"),
                  std::string::npos)
            << entry;
        EXPECT_NE(entry.find(c.exe.string()), std::string::npos) << entry;
        EXPECT_NE(entry.find("Path=" + install.string() + "\n"), std::string::npos) << entry;
    }
    ::unsetenv("APPIMAGE");
}

}  // namespace
