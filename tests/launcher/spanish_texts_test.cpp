// Every text the launcher core composes for the user, taken from the code
// that composes it (task starters, taskFinished, the game session, the
// failure reasons, the disc check) and fed through the catalogue in Spanish
// with HBT_I18N_DUMP set: a line in the dump is a text, or a part of one,
// without a row. The folders hold " saves" and "  ·  " so that a path that
// reached a template of its own would show as half Spanish.
#include "fixtures/iso_writer.h"
#include "fixtures/spanish_check.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "launcher/build_lock.h"
#include "launcher/disc.h"
#include "launcher/failure_reasons.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using launcher::App;
using launcher::Json;

namespace {

using spanishcheck::base;
using spanishcheck::expectSpanish;

struct SpanishModel : ::testing::Test {
    App app;
    void SetUp() override {
        std::error_code ec;
        fs::create_directories(base() / "install", ec);
        fs::create_directories(base() / "build", ec);
        // A folder in the way: hbt.ini can be neither read nor replaced.
        fs::create_directories(base() / "build" / "hbt.ini", ec);
        app.installDir = base() / "install";
        app.buildDir = base() / "build";
        // No interpreter: every start fails at once, and its title stays.
        app.pythonCommand = {(base() / "no-python").string()};
    }

    // Each App operation that starts a task, one a kind.
    std::vector<std::function<void()>> taskStarters() {
        return {
            [this] { app.startBuild(); },
            [this] { app.installTools(); },
            [this] { app.backupSaves(); },
            [this] { app.listBackups(); },
            [this] { app.restoreSaves("2026-12-01.zip"); },
            [this] { app.makeReport(); },
            [this] { app.checkForUpdates(false); },
            [this] { app.applyUpdate(); },
            [this] { app.checkBuildDir(base() / "elsewhere"); },
            [this] { app.setBuildDir(base() / "elsewhere"); },
            [this] { app.listDrives(); },
            [this] { app.ripDisc("/dev/sr0", base() / "disc.iso"); },
        };
    }

    // A finished task of `kind` whose script sent `result`.
    void finish(const char* kind, const std::string& result, int exitCode = 0) {
        app.task = std::make_unique<launcher::Task>();
        app.task->kind = kind;
        app.task->exitCode = exitCode;
        app.task->result = Json::parse(result);
        app.notice = {};
        app.taskFinished(*app.task);
    }
};

TEST_F(SpanishModel, TaskTitlesAndTheirFailureText) {
    for (const auto& start : taskStarters()) {
        app.task.reset();
        start();
        ASSERT_TRUE(app.task);
        const std::string title = app.task->title;
        expectSpanish(title, app.task->kind.c_str());
        expectSpanish(app.task->message, "start error");
        // The same task stopping with an exit code of its own.
        app.task->error.clear();
        app.task->exitCode = 2;
        app.taskFinished(*app.task);
        ASSERT_TRUE(app.task);
        EXPECT_EQ(app.task->message, title + " stopped (exit code 2)");
        expectSpanish(app.task->message, app.task->kind.c_str());
    }
}

// The stop dialogs, the busy refusal and the stopped message name the task
// as the subject of a sentence: in Spanish a noun for each title ("La
// compilación del juego sigue en marcha"), never the title or the fallback
// in quotes as if it were a name, nor the bare fallback row of a title the
// catalogue does not know.
TEST_F(SpanishModel, TaskTitlesAreTheSubjectOfTheirSentences) {
    std::vector<std::function<void()>> starters = {
        [&] { app.task.reset(); },  // no task: "A task", "The task"
        [&] {
            app.task = std::make_unique<launcher::Task>();
            app.task->kind = "install";
            app.task->title = "Putting the game's files in place";
        },
    };
    for (auto& start : taskStarters()) starters.push_back(std::move(start));
    for (const auto& start : starters) {
        app.task.reset();
        start();
        std::vector<std::string> texts;
        for (int dialog : {screens::Dialog::StopAndClose, screens::Dialog::StopTask})
            texts.push_back(screens::dialogContent(app, dialog).lines.at(0).text);
        if (app.task) {
            screens::nav.toasts.clear();
            screens::toastTaskBusy(app);
            texts.push_back(screens::nav.toasts.at(0).text);
            texts.push_back(app.task->title + " stopped (exit code 2)");
        }
        for (const std::string& text : texts) {
            expectSpanish(text, text.c_str());
            const std::string spanish = i18n::translate(text);
            EXPECT_EQ(spanish.find("\xC2\xAB"), std::string::npos) << spanish;  // «
            for (const char* fallback : {"Sigue en marcha: ", "Se detiene ahora: ", "Se detuvo: "})
                EXPECT_FALSE(spanish.starts_with(fallback)) << spanish;
        }
    }
    app.task.reset();
}

TEST_F(SpanishModel, Notices) {
    const std::string path = (base() / "backups" / "saves.zip").string();
    const struct {
        const char* kind;
        std::string result;
    } cases[] = {
        {"backup", R"({"result":true,"path":")" + path + R"("})"},
        {"restore", R"({"result":true})"},
        {"update_check", R"({"result":true,"newer":false})"},
        {"build_dir_set", R"({"result":true,"path":")" + (base() / "new").string() + R"("})"},
        {"build_dir_set", R"({"result":true,"old_build":true,"path":")" +
                              (base() / "new").string() + R"(","previous":")" +
                              (base() / "build").string() + R"("})"},
    };
    for (const auto& c : cases) {
        app.buildDir = base() / "build";
        finish(c.kind, c.result);
        expectSpanish(app.notice.text, c.kind);
    }
}

TEST_F(SpanishModel, GameSessionAndShortcutErrors) {
    std::string error;
    ASSERT_FALSE(app.launchGame(error));
    expectSpanish(error, "no game");
    ASSERT_FALSE(app.startNewLauncher(error));
    expectSpanish(error, "no new launcher");

    // A link to itself cannot be examined.
    std::error_code ec;
    fs::create_symlink("hbt", app.buildDir / "hbt", ec);
    fs::create_symlink("HBTLauncher", app.installDir / "HBTLauncher", ec);
    ASSERT_FALSE(ec);
    ASSERT_FALSE(app.launchGame(error));
    expectSpanish(error, "game not examinable");
    ASSERT_FALSE(app.startNewLauncher(error));
    expectSpanish(error, "new launcher not examinable");

    app.installDir = base() / "in\nstall";
    ASSERT_FALSE(app.addDesktopShortcut(error));
    expectSpanish(error, "no shortcut");

    // A built game whose log's name is taken by a folder.
    fs::remove(app.buildDir / "hbt", ec);
    std::ofstream(app.buildDir / "hbt") << "#!/bin/sh\n";
    fs::create_directories(app.buildDir / "run" / "launcher_game.log", ec);
    ASSERT_FALSE(app.launchGame(error));
    expectSpanish(error, "log is a folder");
    fs::remove_all(app.buildDir / "run", ec);
    fs::remove(app.buildDir / "hbt", ec);
}

// A build that left no game, and a tool's event cut at the line bound.
TEST_F(SpanishModel, TaskOutcomesThatAreNotSuccesses) {
    finish("build", "");
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->error, "build_failed");
    expectSpanish(app.task->message, "no game left");
    launcher::Task t;
    app.onTaskLine(t, "@pct {\"error\":\"x\",\"message\":\"" +
                          std::string(launcher::Process::kMaxLineBytes, 'm'));
    EXPECT_EQ(t.error, "tool_message_cut");
    expectSpanish(t.message, "cut event");
}

// Each reason hbt.ini's iso= line could not be written for.
TEST_F(SpanishModel, HbtIniWriteNotices) {
    const fs::path good = base() / "good.iso";
    ASSERT_TRUE(isofix::writeImage(good, isofix::layout(isofix::supportedDisc())));
    const fs::path ini = base() / "build" / "hbt.ini";
    const std::function<void()> obstacles[] = {
        [&] { fs::create_directories(ini); },
        [&] { ::mkfifo(ini.c_str(), 0600); },
        [&] { std::ofstream(ini) << std::string(17u << 20, '#'); },
        [&] {
            app.buildDir = base() / "a file";
            std::ofstream(app.buildDir) << "x";
        },
    };
    for (const auto& obstacle : obstacles) {
        std::error_code ec;
        fs::remove_all(ini, ec);
        app.buildDir = base() / "build";
        obstacle();
        app.notice = {};
        app.setIso(good, false);
        ASSERT_TRUE(app.disc.ok) << app.disc.message;
        EXPECT_FALSE(app.notice.text.empty());
        expectSpanish(app.notice.text, "hbt.ini notice");
    }
    app.buildDir = base() / "build";
    expectSpanish("Could not write build/hbt.ini (File too large).", "errno notice");
}

// The lock held by the tool of a launcher that is gone.
TEST_F(SpanishModel, BuildLockHeldByAnOrphanedTool) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const fs::path build = base() / "build";
    launcher::BuildDirLock held, second;
    std::string error;
    ASSERT_TRUE(held.take(build, "HBTLauncher --build", error)) << error;
    const std::string line = "HBTLauncher --build (process " + std::to_string(gone) + ")\n";
    ASSERT_EQ(::pwrite(held.descriptor(), line.data(), line.size(), 0),
              static_cast<ssize_t>(line.size()));
    ASSERT_EQ(::ftruncate(held.descriptor(), static_cast<off_t>(line.size())), 0);
    EXPECT_FALSE(second.take(build, "x", error));
    EXPECT_EQ(error, "the build folder " + build.string() +
                         " is in use by the build tool that HBTLauncher --build started; wait "
                         "until it has ended");
    expectSpanish(error, "lock held by a tool");
}

// A script another user could change, for each reason, and the build
// folder's lock held by another launcher, by a program that left no name,
// or refused by what stands at its name.
TEST_F(SpanishModel, RefusedScriptsAndTheBuildLock) {
    const fs::path script = base() / "install" / "tools" / "doctor.py";
    std::error_code ec;
    fs::create_directories(script.parent_path(), ec);
    std::ofstream(script) << "pass\n";
    const struct {
        mode_t mode;
        uid_t owner;
    } refusals[] = {{0666, ::geteuid()}, {0644, 12345}};
    for (const auto& r : refusals) {
        ASSERT_EQ(::chmod(script.c_str(), r.mode), 0);
        ASSERT_EQ(::chown(script.c_str(), r.owner, gid_t(-1)), 0);
        const std::string sentence = launcher::untrustedScript(script);
        expectSpanish(sentence, "refused script");
    }

    const fs::path build = base() / "build";
    launcher::BuildDirLock held, second;
    std::string error;
    ASSERT_TRUE(held.take(build, "HBTLauncher --build", error)) << error;
    EXPECT_FALSE(second.take(build, "HBTLauncher --build", error));
    expectSpanish(error, "lock in use");
    held.release();
    ASSERT_TRUE(held.take(build, "", error)) << error;
    ::ftruncate(held.descriptor(), 0);
    EXPECT_FALSE(second.take(build, "x", error));
    expectSpanish(error, "lock in use, no name");
    held.release();
    fs::remove(build / launcher::BuildDirLock::kFileName, ec);
    fs::create_directories(build / launcher::BuildDirLock::kFileName / "x", ec);
    EXPECT_FALSE(second.take(build, "x", error));
    expectSpanish(error, "lock refused");
    fs::remove_all(build / launcher::BuildDirLock::kFileName, ec);
}

TEST_F(SpanishModel, StartUpInstallAndPcCheck) {
    // The test program lies in no game folder.
    App fresh;
    std::string error;
    ASSERT_FALSE(fresh.init(error));
    expectSpanish(error, "start-up");

    app.reload();  // the install folder has no tools/
    expectSpanish(app.setupError, "install check");
    expectSpanish(app.doctorError, "PC check");
    app.setupError.clear();
    app.doctorProcess.reset();
    app.runDoctor();  // no interpreter
    expectSpanish(app.doctorError, "PC check start");
    expectSpanish(app.version, "version");
}

// The statistics panel of the run loop (Ctrl+Shift+F11).
TEST(SpanishShell, StatisticsPanel) {
    for (const char* line :
         {"frame 3.25 ms (1.50 render), 16.7 apart", "412 instances, 1 draw, 40320 B up",
          "atlas 1024, GPU", "atlas 2048, WARP", "60 Hz, scale 1.00",
          "144 Hz, scale 2.00, reduced motion"})
        expectSpanish(line, line);
}

TEST(SpanishGameEnd, EveryStatus) {
    std::vector<int> statuses = {
        -1, INT_MIN, -1073741825, static_cast<int>(0xC0000005u), static_cast<int>(0xC0000001u), -2};
    for (int s = 1; s <= 300; ++s) statuses.push_back(s);
    for (int status : statuses) {
        const std::string message = launcher::gameEndMessageFor(status);
        expectSpanish(message, std::to_string(status).c_str());
    }
    EXPECT_EQ(launcher::gameEndMessageFor(0), "");
}

TEST(SpanishFailureReasons, EveryRowAndTheGenericOne) {
    std::vector<const launcher::FailureReason*> reasons = {&launcher::genericFailureReason};
    for (const auto* table : {&launcher::baseFailureReasons, &launcher::linuxFailureReasons})
        for (const auto& [key, reason] : *table) reasons.push_back(&reason);
    for (const auto* reason : reasons) {
        expectSpanish(reason->title, reason->title);
        expectSpanish(reason->hint, reason->title);
    }
}

struct SpanishDisc : SpanishModel {
    fs::path image(const std::string& name, const isofix::Plan& plan) {
        const fs::path path = base() / name;
        EXPECT_TRUE(isofix::writeImage(path, isofix::layout(plan)));
        return path;
    }
    fs::path bytes(const std::string& name, const std::string& text) {
        const fs::path path = base() / name;
        EXPECT_TRUE(isofix::writeText(path, text));
        return path;
    }
};

TEST_F(SpanishDisc, EveryVerdict) {
    isofix::Plan changed = isofix::supportedDisc();
    for (auto& entry : changed.entries)
        if (!entry.data.empty() && entry.data.size() > 1000) entry.data[1000] ^= 1;
    std::error_code ec;
    fs::create_directories(base() / "dir.iso", ec);
    std::vector<fs::path> paths = {
        base() / "none.iso",
        base() / "dir.iso",
        bytes("a.bin", "x"),
        bytes("a.CUE", "x"),
        bytes("a.chd", "x"),
        bytes("a.cso", "x"),
        bytes("a.zso", "x"),
        bytes("a.zip", "x"),
        bytes("a.7z", "x"),
        bytes("small.iso", "x"),
        bytes("zip.iso", std::string(200000, 'z')),
        image("nocnf.iso", isofix::Plan{}),
        image("eu.iso", isofix::ps2Disc("QXTE_388.61")),
        image("pcteu.iso", isofix::ps2Disc("QXTE_519.03")),
        image("pct.iso", isofix::ps2Disc("QXTR_705.44")),
        image("pctlower.iso", isofix::ps2Disc("qxtr_705.44")),
        image("other.iso", isofix::ps2Disc("SLUS_209.99")),
        image("noexe.iso", isofix::ps2Disc("QXTR_608.17")),
        image("changed.iso", changed),
    };
    std::vector<std::string> seen;
    for (const fs::path& path : paths) {
        const launcher::DiscCheck verdict = launcher::checkIso(path);
        ASSERT_FALSE(verdict.ok) << path;
        seen.push_back(verdict.code);
        expectSpanish(verdict.message, path.filename().c_str());
    }
    for (const char* code :
         {"not_found", "not_iso", "not_ps2", "other_release", "unsupported_build"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), code), seen.end()) << code;

    // Through the model: a path hbt.ini cannot hold, then the supported disc,
    // whose line hbt.ini (a folder here) refuses.
    app.setIso(base() / "line\nbreak.iso", false);
    expectSpanish(app.disc.message, "bad path");
    app.setIso(image("good.iso", isofix::supportedDisc()), false);
    ASSERT_TRUE(app.disc.ok) << app.disc.message;
    expectSpanish("Disc verified: " + app.disc.message, "verified");
    expectSpanish(app.notice.text, "hbt.ini");
}

}  // namespace
