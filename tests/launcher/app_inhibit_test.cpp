// The sleep inhibitor around the build and the disc copy, against a private
// bus on which a stand-in login1 records every Inhibit call and the release
// of each descriptor it handed out. The tasks are the stand-in port's
// scripts, held running by its "hang" mode.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/app.h"
#include "launcher/process.h"
#include "platform/dbus.h"
#include "tests/launcher/app_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using apptest::pollUntil;
using apptest::writeText;
using launcher::App;
using launcher::Process;

namespace {

const std::string kInhibit = "Inhibit|sleep:idle|HBT Launcher|Building the game|block";

// The first line a captured child prints, or empty after the deadline.
std::string firstLine(Process& p) {
    const double until = apptest::clockSeconds() + apptest::kDeadlineSeconds;
    while (apptest::clockSeconds() < until) {
        // Whatever arrives together with the first line is dropped, so this suits children that
        // announce themselves with a single line.
        std::vector<std::string> lines = p.takeLines();
        if (!lines.empty()) return lines.front();
        // A child that has ended will print nothing more, so there is no point in waiting for the
        // deadline.
        if (!p.running()) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "";
}

// libdbus reads the bus address once per process and keeps its connection:
// one private system bus serves every test of this program.
struct Bus {
    // Declared before the daemon and therefore destroyed after it, so the folder with the socket
    // outlives the process object that uses it.
    testfiles::TempDir dir;
    Process daemon;
    // A text in failure means there is no usable bus, and SetUp shows it as the reason for
    // skipping.
    std::string address, failure;
};

// The daemon starts at the first call and stays for the whole program. A failed start is not tried
// again: failure keeps its text and each later test skips. The address goes into the environment
// here, before a test makes the app ask for an inhibitor, because libdbus would not look at it
// again later.
Bus& bus() {
    static Bus b;
    static const bool started = [] {
        const fs::path config = b.dir.path / "system.conf";
        writeText(
            config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>system</type>\n"
            "  <listen>unix:path=" +
                (b.dir.path / "system.sock").string() +
                "</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                "  </policy>\n</busconfig>\n");
        std::string error;
        // With --nofork the daemon stays the direct child that Process holds, and --print-address
        // makes it report its address on the output that firstLine reads.
        if (!b.daemon.start(
                {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address"},
                {}, error)) {
            b.failure = "cannot start dbus-daemon: " + error;
            return false;
        }
        b.address = firstLine(b.daemon);
        if (b.address.empty()) {
            b.failure = "dbus-daemon printed no address";
            return false;
        }
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", b.address.c_str(), 1);
        return true;
    }();
    (void)started;
    return b;
}

class Inhibitor : public ::testing::Test, protected apptest::GameFolder {
protected:
    fs::path record;
    Process login1;

    void SetUp() override {
        if (apptest::hostPython().empty()) GTEST_SKIP() << "no python3 >= 3.8 on PATH";
        if (!bus().failure.empty()) GTEST_SKIP() << bus().failure;
        ASSERT_TRUE(make(HBT_DEMO_PORT));
        useHostPython();
        record = root / "login1.txt";
        std::string error;
        ASSERT_TRUE(
            login1.start({HBT_DBUS_STANDIN, bus().address, "login1", record.string()}, {}, error))
            << error;
        ASSERT_EQ(firstLine(login1), "ready");
        for (const char* name : {"PCT_DEMO_UPDATE_FEED", "PCT_BUILD_DIR", "PCT_DEMO_SYS_BLOCK"})
            ::unsetenv(name);
        ::setenv("PCT_DEMO_MODE", "hang", 1);
        app.setupError = "no PC check in this test";
        // The descriptor is global to the program and -1 means none is held, so one left behind by
        // an earlier test is caught here and not blamed on this one.
        ASSERT_EQ(platform::buildInhibitFd, -1);
    }

    // The task goes first, then the inhibitor is dropped. It lives outside the fixture, so a test
    // that stopped early would otherwise pass it on to the next one.
    void TearDown() override {
        app.task.reset();
        platform::setBuildInhibit(false);
        ::unsetenv("PCT_DEMO_MODE");
        ::unsetenv("PCT_DEMO_SCRIPT");
    }

    std::vector<std::string> calls() { return testfiles::readLines(record); }

    bool released() {
        const double until = apptest::clockSeconds() + apptest::kDeadlineSeconds;
        while (apptest::clockSeconds() < until) {
            for (const std::string& l : calls())
                if (l.rfind("released|", 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The task shows its first stage: the script is inside its hang.
    bool hanging() {
        // The wait also stops when the task ends or disappears, which spares a failed start the
        // full deadline. The conditions after it then tell that case from a script that really
        // hangs.
        return pollUntil(
                   app, [&] { return !app.task || app.task->done || !app.task->stages.empty(); }) &&
               app.task && !app.task->done;
    }

    void stopTask() {
        app.cancelTask();
        // Cancelling does not end the task by itself; the polling has to see it done before the
        // descriptor can be checked.
        ASSERT_TRUE(pollUntil(app, [&] { return !app.task || app.task->done; }));
    }
};

TEST_F(Inhibitor, HeldWhileTheBuildOrTheDiscCopyRuns) {
    const struct {
        const char* name;
        std::function<void(App&)> start;
    } cases[] = {
        {"build", [](App& a) { a.startBuild(); }},
        {"disc copy",
         [this](App& a) { a.ripDisc((root / "dev" / "sr0").string(), root / "copy.iso"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each round must see its own calls only, since the list is compared as a whole and a
        // second Inhibit line would fail it.
        fs::remove(record, ec);
        c.start(app);
        ASSERT_TRUE(hanging());
        EXPECT_GE(platform::buildInhibitFd, 0);
        EXPECT_EQ(calls(), std::vector<std::string>{kInhibit});
        stopTask();
        // The app's side must be free as soon as the task is done, while the line after this one
        // waits for the other end of the bus to notice.
        EXPECT_EQ(platform::buildInhibitFd, -1);
        EXPECT_TRUE(released());
    }
}

// A report is a task like the others but must not keep the computer awake. The check is made while
// its script hangs, when an inhibitor would be held if one had been taken.
TEST_F(Inhibitor, OtherKindsTakeNone) {
    app.makeReport();
    ASSERT_TRUE(hanging());
    EXPECT_EQ(platform::buildInhibitFd, -1);
    stopTask();
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

// The build is refused while a backup runs; the computer is kept awake for
// the backup then, until it ends.
TEST_F(Inhibitor, BuildAskedForDuringABackup) {
    // Gives the backup a saved card to work on.
    writeText(root / "data" / "memcards" / "slot1.ps2", "card");
    app.backupSaves();
    ASSERT_TRUE(hanging());
    EXPECT_EQ(platform::buildInhibitFd, -1);
    app.startBuild();
    // The refused build leaves the backup in place as the current task, yet the request alone
    // takes the inhibitor, which until then was not held.
    EXPECT_EQ(app.task->kind, "backup");
    EXPECT_GE(platform::buildInhibitFd, 0);
    EXPECT_EQ(calls(), std::vector<std::string>{kInhibit});
    stopTask();
    EXPECT_EQ(platform::buildInhibitFd, -1);
    EXPECT_TRUE(released());
}

TEST_F(Inhibitor, NoneForAStartThatFailedAtOnce) {
    // A program that does not exist makes the start fail inside startBuild, so the task is already
    // done without any polling. It stays in place to carry the error, and no Inhibit call may have
    // reached the bus.
    app.pythonCommand = {(root / "no-python").string()};
    app.startBuild();
    ASSERT_TRUE(app.task);
    EXPECT_TRUE(app.task->done);
    EXPECT_EQ(app.task->error, "python_failed");
    EXPECT_EQ(platform::buildInhibitFd, -1);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

}  // namespace
