// Tasks and the PC check with real processes: small Python scripts written
// into a temporary install folder's tools/, run by the host's Python through
// App::startTask and App::runDoctor and advanced by App::poll as the frame
// loop does.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/app.h"
#include "launcher/build_lock.h"
#include "tests/launcher/app_test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using apptest::pollUntil;
using apptest::readText;
using apptest::writeText;
using launcher::App;
using launcher::Json;
using launcher::Task;

namespace {

// Tests put this into app.setupError, where runDoctor copies it to doctorError and starts no
// process. Finding it in doctorError after a task shows that the check following the task was
// asked for, without a second script running.
constexpr const char* kMarker = "no PC check in this test";

// Each test gets its own App and folder tree from GameFolder. The helpers below write a script and
// then drive App::poll through pollUntil, since the end of a started process is seen only in a
// poll.
class AppProcesses : public ::testing::Test, protected apptest::GameFolder {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once, and googletest then does not run the test body, so no
        // test meets an empty interpreter path.
        if (apptest::hostPython().empty()) GTEST_SKIP() << "no python3 >= 3.8 on PATH";
        ASSERT_TRUE(make());
        // What the launcher sets must not come from the test's own environment.
        ::unsetenv("PYTHONUNBUFFERED");
        ::unsetenv("PCT_PROGRESS");
        useHostPython();
        app.now = apptest::clockSeconds();
    }

    // Returns the path as launcher::scriptPath spells it, so that tests can compare it with the
    // command App builds. A second call with the same name replaces the body, which the tests that
    // loop over cases rely on.
    std::string script(const std::string& name, const std::string& body) {
        writeText(install / "tools" / name, body);
        return launcher::scriptPath(install, name);
    }

    // A missing task counts as done, because poll removes a quiet task that succeeded. A test that
    // reads app.task afterwards has to assert first that it is still there.
    bool taskDone() {
        return pollUntil(app, [&] { return !app.task || app.task->done; });
    }
    // This is true at once when no check was started, so a test that must see a real run asserts
    // doctorRunning before it waits.
    bool doctorEnded() {
        return pollUntil(app, [&] { return !app.doctorRunning; });
    }
    // Waits for a whole log line and holds only if the task is still running then. Tests use it to
    // know that a script has reached a certain point before they cancel it or try to start
    // another.
    bool logHas(const std::string& line) {
        return pollUntil(app,
                         [&] {
                             // Without a task there is no log to search, so the wait goes on until
                             // pollUntil gives up.
                             if (!app.task) return false;
                             for (const std::string& l : app.task->log)
                                 if (l == line) return true;
                             // A finished task will log nothing more, so the wait ends here at
                             // once. The condition after the wait then turns this into a failure.
                             return app.task->done;
                         }) &&
               app.task && !app.task->done;
    }
};

// ---- tasks ----

// -I makes Python ignore PYTHONUNBUFFERED; only -u gets an event out of the
// pipe before the script ends. This script never flushes.
TEST_F(AppProcesses, LiveProgressArrivesWhileTheScriptRuns) {
    // The tools folder of this test has no doctor.py, and with the marker set the check after the
    // task does not look for one.
    app.setupError = kMarker;
    // Python buffers standard output in blocks when it is a pipe. Without -u both events would
    // therefore come out together after the ten seconds of sleep.
    const std::string slow =
        script("slow.py", "import time\n"
                          "print('@pct {\"stage\":\"compile\",\"title\":\"Compiling\"}')\n"
                          "print('@pct {\"progress\":1,\"total\":3,\"note\":\"a.cpp\"}')\n"
                          "time.sleep(10)\n");
    app.startTask("build", "Building the game", {slow});
    ASSERT_TRUE(app.task);
    // The interpreter's options must stand before the script path, since Python hands everything
    // after that path to the script as its arguments.
    EXPECT_EQ(app.task->command, (std::vector<std::string>{
                                     apptest::hostPython(), "-I", "-u", "-X",
                                     "pycache_prefix=" + launcher::bytecodeDir().string(), slow}));
    // Waiting for the end as well stops the wait early if the script fails. The next check then
    // tells a live stage from one that came with the end.
    ASSERT_TRUE(pollUntil(app, [&] { return !app.task->stages.empty() || app.task->done; }));
    EXPECT_FALSE(app.task->done) << "the stage only arrived when the script ended";
    ASSERT_EQ(app.task->stages.size(), 1u);
    EXPECT_EQ(app.task->stages[0].title, "Compiling");
    // The second event may be handled in a later poll than the first, so it gets a wait of its
    // own.
    ASSERT_TRUE(pollUntil(app, [&] { return app.task->progress == 1 || app.task->done; }));
    EXPECT_EQ(app.task->note, "a.cpp");
    EXPECT_EQ(app.task->total, 3);
    // Cancelling spares the rest of the ten seconds of sleep.
    app.cancelTask();
    ASSERT_TRUE(taskDone());
}

// What the script sees: the command line, the working folder and the task
// environment, with -B only for a script inside the package folder.
TEST_F(AppProcesses, CommandLineAndEnvironment) {
    app.setupError = kMarker;
    // The script puts all it finds into one result event, which App keeps as task->result. With -u
    // the binary layer under sys.stdout is a raw FileIO instead of a buffered writer, and the type
    // name shows that.
    const std::string body =
        "import json, os, sys\n"
        "e = os.environ\n"
        "print('@pct ' + json.dumps({'result': True, 'argv': sys.argv[1:], 'cwd': os.getcwd(),\n"
        "    'isolated': sys.flags.isolated, 'nobytecode': sys.flags.dont_write_bytecode,\n"
        "    'unbuffered': type(sys.stdout.buffer).__name__ == 'FileIO',\n"
        "    'pycache': sys.pycache_prefix,\n"
        "    'env': [e.get(k, '-') for k in ('PCT_PROGRESS', 'PYTHONUTF8', 'PYTHONIOENCODING', "
        "'PYTHONUNBUFFERED')]}))\n";
    // The package folder lies beside the install folder, not in it, so a script path belongs to
    // just one of the two.
    const fs::path package = install.parent_path() / "pkg" / "release";
    writeText(package / "tools" / "probe.py", body);
    const std::string inInstall = script("probe.py", body);
    const std::string inPackage = launcher::scriptPath(package, "probe.py");
    // The third case alone expects -B: a release folder must be set and the script must lie inside
    // it. The second case shows that being packaged is not enough.
    const struct {
        const char* name;
        bool packaged;
        std::string script;
        bool noBytecode;
    } cases[] = {
        {"game folder", false, inInstall, false},
        {"packaged, script in the install folder", true, inInstall, false},
        {"packaged, script in the package folder", true, inPackage, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty releaseDir stands for a plain game folder. It is set in both directions because
        // the cases share one App.
        app.releaseDir = c.packaged ? package : fs::path();
        // The blank in the last argument shows that it arrives as one word: a command line split
        // at blanks would give the script three arguments instead of two.
        app.startTask("report", "Making a report", {c.script, "--to", "a b"});
        ASSERT_TRUE(taskDone());
        ASSERT_TRUE(app.task);
        const std::string bytecode = launcher::bytecodeDir().string();
        std::vector<std::string> command = {apptest::hostPython(), "-I", "-u", "-X",
                                            "pycache_prefix=" + bytecode};
        // The expected place of -B is after the -X pair and before the script.
        if (c.noBytecode) command.push_back("-B");
        command.insert(command.end(), {c.script, "--to", "a b"});
        EXPECT_EQ(app.task->command, command);
        const Json& r = app.task->result;
        // Without a result object the lookups below would have nothing to read, so the test stops
        // here and prints the task's message.
        ASSERT_EQ(r.type, Json::Type::Object) << app.task->message;
        EXPECT_EQ(r["argv"].array->size(), 2u);
        EXPECT_EQ(launcher::textOf(r["argv"][1]), "a b");
        // The working folder is the install folder even when the script comes from the package
        // folder. os.getcwd gives a path with links resolved, so the install path must hold none.
        EXPECT_EQ(launcher::textOf(r["cwd"]), install.string());
        EXPECT_EQ(launcher::numberOf(r["isolated"]), 1);
        EXPECT_EQ(launcher::textOf(r["pycache"]), bytecode);
        EXPECT_EQ(launcher::numberOf(r["nobytecode"]), c.noBytecode ? 1 : 0);
        EXPECT_TRUE(launcher::isTrue(r["unbuffered"]));
        // The entries follow the order of the names in the script: PCT_PROGRESS, PYTHONUTF8,
        // PYTHONIOENCODING, PYTHONUNBUFFERED. A variable that is not set would show as a dash.
        const Json& env = r["env"];
        EXPECT_EQ(launcher::textOf(env[0]), "json");
        EXPECT_EQ(launcher::textOf(env[1]), "1");
        EXPECT_EQ(launcher::textOf(env[2]), "utf-8");
        EXPECT_EQ(launcher::textOf(env[3]), "1");
        EXPECT_EQ(app.task->exitCode, 0);
        EXPECT_EQ(app.task->error, "");
    }
}

// Lines still in the pipe when the script exits reach the event protocol
// before the task is finished: the result on the last line, which has no
// line feed, decides the notice.
TEST_F(AppProcesses, LastLinesArriveBeforeTheTaskFinishes) {
    app.setupError = kMarker;
    // The 3000 lines come to about 35 kB, which fits into a Linux pipe of the usual 64 KiB, so the
    // script can be gone while they are still unread. os._exit flushes nothing, so the text gets
    // out only because -u writes it straight away.
    const std::string quick = script(
        "quick.py", "import os, sys\n"
                    "for i in range(3000): sys.stdout.write('copied %d\\n' % i)\n"
                    "sys.stdout.write('@pct {\"result\":true,\"path\":\"/saves/last.zip\"}')\n"
                    "os._exit(0)\n");
    app.startTask("backup", "Backing up your saves", {quick});
    ASSERT_TRUE(taskDone());
    // The path appears only in the final event, so this text cannot be right if the end of the
    // process overtakes its last output.
    EXPECT_EQ(app.notice.text, "Saves backed up: /saves/last.zip");
    EXPECT_FALSE(app.task);  // a quiet kind that succeeded
    EXPECT_EQ(app.doctorError, kMarker);
}

TEST_F(AppProcesses, LogCapHoldsAcrossFrames) {
    app.setupError = kMarker;
    const std::string chatty = script("chatty.py", "import sys, time\n"
                                                   "for i in range(4500):\n"
                                                   "    print('line %d' % i)\n"
                                                   "    if i % 500 == 0: time.sleep(0.01)\n");
    app.startTask("report", "Making a report", {chatty});
    ASSERT_TRUE(taskDone());
    ASSERT_TRUE(app.task);
    ASSERT_EQ(app.task->log.size(), Task::kMaxLogLines);
    EXPECT_EQ(app.task->log.front(), "line 500");
    EXPECT_EQ(app.task->log.back(), "line 4499");
}

// The exit code of a process ended by a signal is 128 plus the signal's number: 128 + 15 = 143 for
// SIGTERM and 128 + 9 = 137 for SIGKILL. The second script survives the first signal, so its code
// shows that the stronger one followed.
TEST_F(AppProcesses, CancelTask) {
    const struct {
        const char* name;
        const char* body;
        int exitCode;
    } cases[] = {
        {"stops on SIGTERM", "import time\nprint('ready')\ntime.sleep(60)\n", 143},
        {"ignores SIGTERM: killed later",
         "import signal, time\nsignal.signal(signal.SIGTERM, signal.SIG_IGN)\nprint('ready')\n"
         "while True: time.sleep(1)\n",
         137},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.setupError = kMarker;
        // Clearing the text makes the check at the end of the loop prove that this case's task
        // asked for the PC check, and not the case before it.
        app.doctorError.clear();
        app.startTask("build", "Building the game", {script("stubborn.py", c.body)});
        // The second script prints this only after it has set SIGTERM to be ignored. Cancelling
        // earlier could end it with 143 instead of 137.
        ASSERT_TRUE(logHas("ready"));
        app.cancelTask();
        EXPECT_TRUE(app.task->cancelled);
        EXPECT_FALSE(app.task->done);  // until the poll sees the end
        ASSERT_TRUE(taskDone());
        ASSERT_TRUE(app.task);
        EXPECT_TRUE(app.task->cancelled);
        EXPECT_EQ(app.task->exitCode, c.exitCode);
        EXPECT_EQ(app.task->error, "");  // a stopped task gets no failure text
        EXPECT_EQ(app.task->message, "");
        // The process object is gone once the end has been handled, while the task stays for the
        // player to see.
        EXPECT_FALSE(app.task->process);
        EXPECT_EQ(app.doctorError, kMarker);
    }
}

// Covers the two states in which there is nothing to stop: no task at all, and a task that has
// already ended. The second must not be marked as cancelled afterwards.
TEST_F(AppProcesses, CancelWithoutARunningTaskDoesNothing) {
    app.cancelTask();
    EXPECT_FALSE(app.task);
    app.setupError = kMarker;
    // A report that succeeds stays in app.task, unlike a backup, so its flags can still be read
    // after the end.
    app.startTask("report", "Making a report", {script("ok.py", "pass\n")});
    ASSERT_TRUE(taskDone());
    app.cancelTask();
    EXPECT_FALSE(app.task->cancelled);
}

TEST_F(AppProcesses, OnlyOneTaskAtATime) {
    app.setupError = kMarker;
    app.startTask("backup", "Backing up your saves",
                  {script("wait.py", "import time\nprint('ready')\ntime.sleep(60)\n")});
    ASSERT_TRUE(logHas("ready"));
    // The address identifies the Task object. Finding it unchanged later shows that the refused
    // starts did not put a new task in its place.
    Task* running = app.task.get();
    // This is a copy, so a command overwritten inside the same Task object would show up as well.
    const std::vector<std::string> command = running->command;
    app.startTask("report", "Making a report", {script("other.py", "print('other')\n")});
    // startBuild has its own way in, with the lock on the build folder, and must respect the
    // running task just as startTask does.
    app.startBuild();
    EXPECT_EQ(app.task.get(), running);
    EXPECT_EQ(app.task->kind, "backup");
    EXPECT_EQ(app.task->command, command);
    app.cancelTask();
    ASSERT_TRUE(taskDone());
    ASSERT_EQ(app.task.get(), running);  // a cancelled backup stays

    // A finished task is replaced by the next one.
    app.startTask("report", "Making a report", {script("other.py", "print('other')\n")});
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->kind, "report");
    // Even a script this short is not done yet, because only a poll takes note of the end.
    EXPECT_FALSE(app.task->done);
    ASSERT_TRUE(taskDone());
    // The log is copied into a vector for the comparison. It must hold this one line, with nothing
    // carried over from the task before.
    EXPECT_EQ(std::vector<std::string>(app.task->log.begin(), app.task->log.end()),
              std::vector<std::string>{"other"});
}

TEST_F(AppProcesses, PythonThatCannotStart) {
    // With no setup error the PC check after the failed task goes as far as starting Python, which
    // the second half of this test needs.
    app.setupError.clear();
    const std::string missing = (install / "no-such-python").string();
    app.pythonCommand = {missing};
    // A fixed time lets the end time be compared exactly. Nothing polls in this test, so the clock
    // stays at 17.
    app.now = 17;
    app.startTask("report", "Making a report", {script("ok.py", "pass\n")});
    ASSERT_TRUE(app.task);
    // A start that fails finishes the task inside startTask, with no poll needed.
    EXPECT_TRUE(app.task->done);
    EXPECT_FALSE(app.task->process);
    EXPECT_EQ(app.task->error, "python_failed");
    // rfind with position 0 tests for a prefix. The reason inside the brackets comes from the
    // system and is left out of the comparison.
    EXPECT_EQ(app.task->message.rfind("cannot start " + missing + " (", 0), 0u)
        << app.task->message;
    // The exit code stays 0 because no process ran, so a failure has to be read from the error
    // field and not from the code.
    EXPECT_EQ(app.task->exitCode, 0);
    EXPECT_EQ(app.task->end, 17);
    // The PC check that follows cannot start either.
    EXPECT_FALSE(app.doctorRunning);
    EXPECT_FALSE(app.doctorProcess);
    // doctorDone says that the check is over, not that it brought a report. The empty doctor value
    // and the error text tell the difference.
    EXPECT_TRUE(app.doctorDone);
    EXPECT_EQ(app.doctor.type, Json::Type::Null);
    EXPECT_EQ(app.doctorError.rfind("cannot start " + missing + " (", 0), 0u) << app.doctorError;
}

// A script that another user could change runs neither as a task nor as the
// PC check, though its folder is trusted: the refusal names the script.
TEST_F(AppProcesses, ScriptAnotherUserCanChangeDoesNotRun) {
    // Both scripts would create this file as their only action, so its absence shows that neither
    // ran.
    const fs::path ran = install / "ran";
    const std::string body = "open('" + ran.string() + "', 'w').close()\n";
    // Giving a file to user 12345 needs the right to change owners, so the second case gets past
    // its set-up only when the tests run with that right, as root does.
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        const char* reason;
    } cases[] = {
        {"every user can write to it", 0666, ::geteuid(), "every user can write to it"},
        {"another user's", 0644, 12345, "it belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = script("report.py", body);
        const std::string doctor = script("doctor.py", body);
        for (const std::string& path : {report, doctor}) {
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            // A group of -1 leaves the file's group as it is.
            ASSERT_EQ(::chown(path.c_str(), c.owner, gid_t(-1)), 0);
        }
        const auto sentence = [&](const std::string& path) {
            return "HBTLauncher does not run the game's scripts from " + path + " (" + c.reason +
                   "): another user could change them. Make the folder yours and writable only "
                   "by you.";
        };
        // No setup error is set here, so the check that follows the refused report reaches its own
        // script and is judged by the same rule.
        app.makeReport();
        ASSERT_TRUE(app.task);
        EXPECT_TRUE(app.task->done);
        EXPECT_FALSE(app.task->process);
        EXPECT_EQ(app.task->error, "python_failed");
        EXPECT_EQ(app.task->message, sentence(report));
        // The check that follows every task is refused the same way.
        EXPECT_TRUE(app.doctorDone);
        EXPECT_FALSE(app.doctorProcess);
        EXPECT_EQ(app.doctorError, sentence(doctor));
        EXPECT_FALSE(fs::exists(ran));
        // Dropping the task makes the next case's assertion prove that makeReport created a new
        // one.
        app.task.reset();
    }
}

// What a script imports from its folder runs as the user too: anything in
// the tools folder, below it, or the bytecode folder, that another user could
// change stops the script, and the refusal names it.
TEST_F(AppProcesses, ModulesAnotherUserCanChangeStopTheScript) {
    const fs::path ran = install / "ran";
    const fs::path tools = install / "tools";
    const std::string payload = "open('" + ran.string() + "', 'w').close()\n";
    // The bytecode folder is the pycache folder in here. Both levels are tested, because whoever
    // can write to the upper one could swap the lower one.
    const fs::path cache = home / ".cache" / "ZEVIvozez";
    const struct {
        const char* name;
        // This is the path the refusal must name. For a link it is the path under tools, as the
        // import would reach it, and not the place the link points to.
        fs::path planted;  // what another user could change
        // A result of false means that the set-up itself failed, and it stops the test before a
        // missing refusal could be misread.
        std::function<bool()> plant;
        const char* reason;
    } cases[] = {
        {"a module every user can write", tools / "pct_common.py",
         [&] { return ::chmod((tools / "pct_common.py").c_str(), 0666) == 0; },
         "every user can write to it"},
        {"a module of another user's", tools / "pct_common.py",
         [&] { return ::chown((tools / "pct_common.py").c_str(), 12345, gid_t(-1)) == 0; },
         "it belongs to another user"},
        {"a package folder of another user's", tools / "pkg",
         [&] {
             // The module inside stays the user's own and only the folder around it changes hands.
             // An owner of the folder can replace what is in it, so that is enough for a refusal.
             return writeText(tools / "pkg" / "__init__.py", payload) &&
                    ::chown((tools / "pkg").c_str(), 12345, gid_t(-1)) == 0;
         },
         "it belongs to another user"},
        {"a module deep in a package", tools / "pkg" / "sub" / "mod.py",
         [&] {
             return writeText(tools / "pkg" / "sub" / "mod.py", payload) &&
                    ::chmod((tools / "pkg" / "sub" / "mod.py").c_str(), 0666) == 0;
         },
         "every user can write to it"},
        {"a link to a module every user can write", tools / "linked.py",
         [&] {
             // The target lies outside tools and the link is the user's own, so the refusal must
             // come from the permissions of the file behind the link.
             const fs::path target = root / "elsewhere.py";
             return writeText(target, payload) && ::chmod(target.c_str(), 0666) == 0 &&
                    ::symlink(target.c_str(), (tools / "linked.py").c_str()) == 0;
         },
         "every user can write to it"},
        {"a linked folder holding one", tools / "shared" / "mod.py",
         [&] {
             // Here the link is a folder, so the search has to go through it to find the module
             // that others can write.
             const fs::path target = root / "shared";
             return writeText(target / "mod.py", payload) &&
                    ::chmod((target / "mod.py").c_str(), 0666) == 0 &&
                    ::symlink(target.c_str(), (tools / "shared").c_str()) == 0;
         },
         "every user can write to it"},
        {"a bytecode folder of another user's", cache / "pycache",
         [&] {
             std::error_code ec;
             fs::create_directories(cache / "pycache", ec);
             return !ec && ::chown((cache / "pycache").c_str(), 12345, gid_t(-1)) == 0;
         },
         "it belongs to another user"},
        {"a bytecode folder in one every user can write", cache,
         [&] {
             // Only the outer folder is made, and no pycache folder in it yet. The refusal has to
             // come from the nearest folder that exists.
             std::error_code ec;
             fs::create_directories(cache, ec);
             return !ec && ::chmod(cache.c_str(), 0777) == 0;
         },
         "every user can write to it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Each case starts from empty folders, so only its own change can cause the refusal.
        // remove_all deletes a link but not what it points to, which is why the shared folder is
        // removed by itself.
        fs::remove_all(tools, ec);
        fs::remove_all(cache, ec);
        fs::remove_all(root / "shared", ec);
        // Python's -I keeps the script's own folder out of sys.path, so the script has to add it
        // before it can import a module beside it.
        const std::string report =
            script("report.py", "import os, sys\nsys.path.insert(0, os.path.dirname(__file__))\n"
                                "import pct_common\n");
        // Importing this module creates the marker file. It is written before plant is called,
        // because some cases change its mode or owner.
        script("pct_common.py", payload);
        ASSERT_TRUE(c.plant());
        app.makeReport();
        ASSERT_TRUE(app.task);
        // The refusal comes straight from makeReport, with no poll and no process.
        EXPECT_TRUE(app.task->done);
        EXPECT_FALSE(app.task->process);
        EXPECT_EQ(app.task->error, "python_failed");
        EXPECT_EQ(app.task->message, "HBTLauncher does not run the game's scripts from " +
                                         c.planted.string() + " (" + c.reason +
                                         "): another user could change them. Make the folder "
                                         "yours and writable only by you.");
        EXPECT_FALSE(fs::exists(ran));
        app.task.reset();
    }
    // Put right, the same script runs and imports its module.
    std::error_code ec;
    // After the last case only the cache folder is still open to others, so removing it is what
    // lets the script run. The other steps undo the remaining cases, so this part does not depend
    // on which case came last.
    fs::remove_all(tools / "pkg", ec);
    fs::remove_all(cache, ec);
    ::chmod((tools / "pct_common.py").c_str(), 0644);
    ::chown((tools / "pct_common.py").c_str(), ::geteuid(), gid_t(-1));
    fs::remove(tools / "linked.py", ec);
    // remove takes away the link alone and leaves the folder behind it.
    fs::remove(tools / "shared", ec);
    app.makeReport();
    ASSERT_TRUE(taskDone());
    EXPECT_EQ(app.task->message, "");
    // This also gives the earlier checks their meaning: the module does create the marker file
    // once the script is allowed to run.
    EXPECT_TRUE(fs::exists(ran));
}

// Bytecode that another user left in a __pycache__ folder beside the
// modules, made to match their sources, is never read: the scripts' bytecode
// lives in the user's own folder.
TEST_F(AppProcesses, BytecodeBesideTheModulesIsNotRead) {
    app.setupError = kMarker;
    const fs::path tools = install / "tools";
    const fs::path ran = install / "ran";
    // The value of WHO tells which code was loaded: "source" from the real module, "planted" from
    // the forged bytecode. The marker file is a second sign of the latter.
    const std::string module = "WHO = 'source'\n";
    const std::string payload = "open('" + ran.string() + "', 'w').close()\nWHO = 'planted'\n";
    writeText(tools / "pct_common.py", module);
    // Bytecode of the payload under the header of the real source: its
    // modification time and size, as Python checks them.
    const std::string forge =
        "import importlib.util, marshal, os, sys\n"
        "src, payload = sys.argv[1], sys.argv[2]\n"
        "st = os.stat(src)\n"
        "code = compile(open(payload).read(), src, 'exec')\n"
        "out = importlib.util.cache_from_source(src)\n"
        "os.makedirs(os.path.dirname(out), exist_ok=True)\n"
        "with open(out, 'wb') as f:\n"
        "    f.write(importlib.util.MAGIC_NUMBER + b'\\0' * 4\n"
        "            + (int(st.st_mtime) & 0xFFFFFFFF).to_bytes(4, 'little')\n"
        "            + (st.st_size & 0xFFFFFFFF).to_bytes(4, 'little') + marshal.dumps(code))\n";
    writeText(root / "forge.py", forge);
    writeText(root / "payload.py", payload);
    const std::string command = apptest::hostPython() + " " + (root / "forge.py").string() + " " +
                                (tools / "pct_common.py").string() + " " +
                                (root / "payload.py").string();
    // This run goes without the launcher's pycache_prefix option, so cache_from_source names a
    // file in tools/__pycache__, the place Python would look in by default.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The folder must exist before its mode and owner can change, so this follows the forging.
    // Another folder in tools with such an owner would stop the script; this one does not, since
    // nothing in it is read.
    ASSERT_EQ(::chmod((tools / "__pycache__").c_str(), 0777), 0);
    ASSERT_EQ(::chown((tools / "__pycache__").c_str(), 12345, gid_t(-1)), 0);
    const std::string report =
        script("report.py", "import json, os, sys\nsys.path.insert(0, os.path.dirname(__file__))\n"
                            "import pct_common\n"
                            "print('@pct ' + json.dumps({'result': {'who': pct_common.WHO}}))\n");
    app.makeReport();
    ASSERT_TRUE(taskDone());
    EXPECT_EQ(app.task->message, "");
    // App keeps the whole event as the task's result, so the first "result" is the event's own key
    // and the second lookup goes into its value.
    EXPECT_EQ(launcher::textOf(app.task->result["result"]["who"]), "source");
    EXPECT_FALSE(fs::exists(ran));
}

// ---- the PC check ----
// ---- the PC check ----

TEST_F(AppProcesses, DoctorReportRules) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int exitCode;
        const char* report;  // the report line; nullptr: none
        const char* error;   // doctorError when there is no report
    };
    std::vector<std::string> twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back("text " + std::to_string(i));
    // The error text is a heading and then at most the last twelve lines of output. Of twenty
    // lines, 9 to 20 remain, each after a line feed.
    std::string lastTwelve = "tools/doctor.py failed";
    for (int i = 9; i <= 20; ++i) lastTwelve += "\ntext " + std::to_string(i);
    // The last case points into lastTwelve, so that string must outlive this table and stay
    // unchanged from here on.
    const Case cases[] = {
        {"report between text lines",
         {"checking...", R"({"next":"play","cpu":{"ok":true}})", "done"},
         0,
         R"({"next":"play","cpu":{"ok":true}})",
         ""},
        {"a broken last object line",
         {R"({"next":"build"})", R"({"next": broken)"},
         0,
         R"({"next":"build"})",
         ""},
        {"the last parsing line wins",
         {R"({"next":"tools"})", R"({"next":"build"})", "", "bye"},
         0,
         R"({"next":"build"})",
         ""},
        {"exit code is not looked at", {R"({"next":"disc"})"}, 3, R"({"next":"disc"})", ""},
        {"any JSON value that begins with a brace", {"{}", "[1]"}, 0, "{}", ""},
        {"a blank before the brace does not count",
         {R"( {"next":"play"})"},
         0,
         nullptr,
         "tools/doctor.py failed\n {\"next\":\"play\"}"},
        {"no output", {}, 1, nullptr, "tools/doctor.py failed"},
        {"twenty text lines", twenty, 1, nullptr, lastTwelve.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(build, ec);  // the cache's folder is made when missing
        std::string body = "import sys\n";
        for (const std::string& l : c.lines) {
            // The line goes into a Python string in single quotes, so a backslash or a single
            // quote needs a backslash before it, or the script would not print the line as given.
            std::string escaped;
            for (char ch : l) {
                if (ch == '\\' || ch == '\'') escaped += '\\';
                escaped += ch;
            }
            body += "print('" + escaped + "')\n";
        }
        body += "sys.exit(" + std::to_string(c.exitCode) + ")\n";
        script("doctor.py", body);
        // An old report and its cache flag are planted, so that the checks below can see the run
        // replace the one and clear the other.
        app.doctor = Json::parse(R"({"next":"old"})");
        app.doctorFromCache = true;
        app.runDoctor();
        ASSERT_TRUE(app.doctorRunning);
        ASSERT_TRUE(doctorEnded());
        EXPECT_TRUE(app.doctorDone);
        EXPECT_FALSE(app.doctorFromCache);
        EXPECT_FALSE(app.doctorProcess);
        if (c.report) {
            ASSERT_EQ(app.doctor.type, Json::Type::Object);
            EXPECT_EQ(app.doctorError, "");
            // The file holds the report line exactly as the script printed it, plus a line feed.
            // It is not written anew from the parsed value, which could change spacing or order.
            EXPECT_EQ(readText(build / "launcher_state.json"), std::string(c.report) + "\n");
            EXPECT_EQ(launcher::textOf(app.doctor["next"]),
                      launcher::textOf(Json::parse(c.report)["next"]));
        } else {
            // A failed check drops the old report instead of leaving it on show.
            EXPECT_EQ(app.doctor.type, Json::Type::Null);
            EXPECT_EQ(app.doctorError, c.error);
            EXPECT_FALSE(apptest::exists(build / "launcher_state.json"));
            // With a good disc and no report the next step is to run the check again. The flag is
            // put back because the cases share one App.
            app.disc.ok = true;
            EXPECT_EQ(app.nextStep(), "recheck");
            app.disc.ok = false;
        }
        // The output keeps the printed lines in order, empty ones and the report line included.
        EXPECT_EQ(app.doctorOutput, c.lines);
    }
}

TEST_F(AppProcesses, DoctorCommandAndEnvironment) {
    script("doctor.py",
           "import json, os, sys\n"
           "e = os.environ\n"
           "print(json.dumps({'next': 'play', 'argv': sys.argv[1:], 'cwd': os.getcwd(),\n"
           "    'isolated': sys.flags.isolated, 'nobytecode': sys.flags.dont_write_bytecode,\n"
           "    'env': [e.get(k, '-') for k in ('PCT_PROGRESS', 'PYTHONUTF8', 'PYTHONIOENCODING', "
           "'PYTHONUNBUFFERED')]}))\n");
    app.releaseDir = install.parent_path() / "pkg";  // a packaged release adds no -B here
    app.runDoctor();
    ASSERT_TRUE(doctorEnded());
    const Json& r = app.doctor;
    ASSERT_EQ(r.type, Json::Type::Object) << app.doctorError;
    // The type is checked before the array pointer is used in the next line.
    ASSERT_EQ(r["argv"].type, Json::Type::Array);
    ASSERT_EQ(r["argv"].array->size(), 1u);
    EXPECT_EQ(launcher::textOf(r["argv"][std::size_t(0)]), "--json");
    EXPECT_EQ(launcher::textOf(r["cwd"]), install.string());
    EXPECT_EQ(launcher::numberOf(r["isolated"]), 1);
    EXPECT_EQ(launcher::numberOf(r["nobytecode"]), 0);
    const Json& env = r["env"];
    EXPECT_EQ(launcher::textOf(env[0]), "-");  // not the whole task environment
    EXPECT_EQ(launcher::textOf(env[1]), "1");
    EXPECT_EQ(launcher::textOf(env[2]), "utf-8");
    // This and the first entry show a dash only because SetUp removed both variables from the
    // test's own environment, which the child would otherwise inherit.
    EXPECT_EQ(launcher::textOf(env[3]), "-");
}

TEST_F(AppProcesses, RunDoctorWhileACheckRuns) {
    // The line is flushed at once because the script then sleeps. It marks the check as truly
    // under way and gives the second call something it could wrongly clear.
    script("doctor.py", "import time\nprint('first', flush=True)\ntime.sleep(60)\n");
    app.runDoctor();
    ASSERT_TRUE(pollUntil(app, [&] { return !app.doctorOutput.empty() || !app.doctorRunning; }));
    ASSERT_TRUE(app.doctorRunning);
    const launcher::Process* running = app.doctorProcess.get();
    app.runDoctor();
    // The same process object shows that the second call neither restarted the check nor started
    // another beside it.
    EXPECT_EQ(app.doctorProcess.get(), running);
    EXPECT_EQ(app.doctorOutput, std::vector<std::string>{"first"});
    EXPECT_TRUE(app.doctorRunning);
    EXPECT_FALSE(app.doctorDone);
}

// A check that prints its report and then much more: the report still counts,
// and only a bounded tail of the output is kept.
TEST_F(AppProcesses, DoctorKeepsATailAndTheReport) {
    // The report comes 3000 lines before the end, far outside the tail that is kept. App must
    // therefore pick it out as the lines arrive and cannot search for it at the end.
    script("doctor.py", "print('{\"next\": \"play\"}')\n"
                        "for i in range(1, 3001):\n"
                        "    print('after the report %d' % i)\n");
    app.runDoctor();
    ASSERT_TRUE(doctorEnded());
    ASSERT_EQ(app.doctor.type, Json::Type::Object) << app.doctorError;
    EXPECT_EQ(launcher::textOf(app.doctor["next"]), "play");
    EXPECT_EQ(readText(build / "launcher_state.json"), "{\"next\": \"play\"}\n");
    ASSERT_EQ(app.doctorOutput.size(), App::kDoctorOutputLines);
    EXPECT_EQ(app.doctorOutput.front(), "after the report 2001");
    EXPECT_EQ(app.doctorOutput.back(), "after the report 3000");
}

// Headless runs turn the background check off: nothing is started.
TEST_F(AppProcesses, NoBackgroundCheckStartsNothing) {
    script("doctor.py", "print('{\"next\":\"play\"}')\n");
    app.backgroundCheck = false;
    app.runDoctor();
    EXPECT_FALSE(app.doctorProcess);
    EXPECT_FALSE(app.doctorRunning);
    // The check counts as not done, unlike one stopped by a setup error, which ends as done with
    // an error text.
    EXPECT_FALSE(app.doctorDone);
}

// One poll handles a bounded number of lines; the rest come in later polls,
// in order, and the task ends only after its last line.
TEST_F(AppProcesses, PollHandlesABudgetOfLinesInOrder) {
    constexpr int kLines = 25000;
    const fs::path marker = install / "printed";
    const std::string path = script("many.py", "import sys\n"
                                               "for i in range(1, " +
                                                   std::to_string(kLines + 1) +
                                                   "):\n"
                                                   "    sys.stdout.write('line %d\\n' % i)\n"
                                                   "sys.stdout.flush()\n"
                                                   "open(sys.argv[1], 'w').close()\n");
    app.startTask("report", "Making a report", {path, marker.string()});
    ASSERT_TRUE(app.task && app.task->process);
    // This loop waits without polling, so the lines pile up unhandled. They come to over 250 kB,
    // more than a usual pipe holds, so the script reaches its marker only if something reads the
    // pipe between polls.
    const double until = apptest::clockSeconds() + apptest::kDeadlineSeconds;
    while (!fs::exists(marker) && apptest::clockSeconds() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(marker));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the reader has them by now
    app.poll(app.now + 0.016);
    ASSERT_TRUE(app.task);
    // The script may have ended by now, but the task must not be finished while lines are still
    // waiting.
    EXPECT_FALSE(app.task->done);
    ASSERT_FALSE(app.task->log.empty());
    // The number starts after the five characters of "line ". As the lines count from 1, the last
    // one logged gives how many this single poll handled.
    const int handled = std::atoi(app.task->log.back().c_str() + 5);
    EXPECT_GT(handled, 0);
    EXPECT_LE(handled, static_cast<int>(App::kPollLines));
    ASSERT_TRUE(taskDone());
    const Task& t = *app.task;
    EXPECT_EQ(t.exitCode, 0);
    ASSERT_EQ(t.log.size(), Task::kMaxLogLines);
    // With a cap of 4000 lines the first one kept is 25000 - 4000 + 1 = 21001 and the last is
    // 25000. Checking each of them shows that none was lost or moved between polls.
    for (std::size_t i = 0; i < t.log.size(); ++i)
        ASSERT_EQ(t.log[i], "line " + std::to_string(kLines - Task::kMaxLogLines + 1 + i));
}

// A build holds the build folder's lock while it runs; one that finds it held
// by another launcher is refused with the holder's name and runs nothing.
TEST_F(AppProcesses, BuildHoldsTheBuildFolderLock) {
    const fs::path ran = install / "build-ran";
    // As the real build, it leaves the game where Play looks for it.
    script("build.py", "import time\nopen('" + ran.string() + "', 'w').close()\nopen('" +
                           (build / "hbt").string() + "', 'w').close()\ntime.sleep(0.5)\n");
    {
        // This lock lives in the same process as the App, so it must keep out another holder even
        // there. It is released when the block ends, which lets the next build start.
        launcher::BuildDirLock other;
        std::string error;
        ASSERT_TRUE(other.take(build, "a test", error)) << error;
        app.startBuild();
        ASSERT_TRUE(app.task);
        EXPECT_TRUE(app.task->done);
        EXPECT_FALSE(app.task->process);
        EXPECT_EQ(app.task->error, "build_dir_busy");
        // The process number is the test's own, because the test itself holds the lock.
        EXPECT_EQ(app.task->message, "the build folder " + build.string() +
                                         " is in use by a test (process " +
                                         std::to_string(::getpid()) + "); wait until it has ended");
        EXPECT_FALSE(fs::exists(ran));
    }
    // The lock is free now, so the same call goes through and replaces the refused task.
    app.startBuild();
    ASSERT_TRUE(app.task && !app.task->done);
    {
        // The script sleeps for half a second after its work, which keeps the build running while
        // this second holder tries its luck.
        launcher::BuildDirLock other;
        std::string error;
        EXPECT_FALSE(other.take(build, "a test", error));
        // The launcher signs the lock with its own name and the title of the task in brackets.
        EXPECT_EQ(error, "the build folder " + build.string() +
                             " is in use by HBTLauncher (Building the game) (process " +
                             std::to_string(::getpid()) + "); wait until it has ended");
    }
    ASSERT_TRUE(taskDone());
    EXPECT_EQ(app.task->error, "");
    EXPECT_TRUE(fs::exists(ran));
    // Taking the lock now shows that the finished task let go of it.
    launcher::BuildDirLock after;
    std::string error;
    EXPECT_TRUE(after.take(build, "a test", error)) << error;
}

// What may stand at the lock's name in a folder others can write to: a link
// is never followed but replaced, so is a FIFO; a folder refuses the lock,
// naming the file. Either way a second holder is kept out.
TEST_F(AppProcesses, BuildLockFileInThePlace) {
    const fs::path file = build / launcher::BuildDirLock::kFileName;
    // If the lock file were opened through the link, its contents would land in this file. It must
    // still hold "keep" after each case.
    const fs::path victim = install / "victim";
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they get both
        // paths as arguments.
        void (*make)(const fs::path& file, const fs::path& victim);
        bool taken;
    };
    const Case cases[] = {
        {"a link to another file",
         [](const fs::path& f, const fs::path& v) { fs::create_symlink(v, f); }, true},
        {"a dangling link",
         [](const fs::path& f, const fs::path& v) { fs::create_symlink(v.string() + ".no", f); },
         true},
        {"a FIFO", [](const fs::path& f, const fs::path&) { ::mkfifo(f.c_str(), 0600); }, true},
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directories(f / "x"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The leftovers of the case before are cleared first. For a link this removes the link and
        // leaves the victim alone.
        fs::remove_all(file, ec);
        fs::create_directories(build);
        writeText(victim, "keep\n");
        c.make(file, victim);
        // Both locks are released at the end of each round, before the next case puts something
        // else in the file's place.
        launcher::BuildDirLock lock, second;
        std::string error;
        EXPECT_EQ(lock.take(build, "a test", error), c.taken) << error;
        // The second attempt also overwrites the error text, so the message compared further down
        // is the one from this call.
        EXPECT_FALSE(second.take(build, "another test", error));
        EXPECT_EQ(readText(victim), "keep\n");
        if (c.taken) {
            // symlink_status looks at the name itself, so a link left in place would not pass as
            // the regular file behind it.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            // inUse tells a lock that somebody holds from one that cannot be taken at all. The
            // messages and the task's error codes keep these two apart as well.
            EXPECT_TRUE(second.inUse());
        } else {
            EXPECT_EQ(error, "cannot lock the build folder: " + file.string() +
                                 " (a folder stands in its place)");
            EXPECT_FALSE(second.inUse());
        }
    }
    // A build that cannot take the lock runs nothing and says why.
    const fs::path ran = install / "build-ran";
    script("build.py", "open('" + ran.string() + "', 'w').close()\n");
    // The folder case comes last in the table and its folder still stands at the lock's name, so
    // this build meets it. Moving that case would change what is tested here.
    app.startBuild();
    ASSERT_TRUE(app.task);
    EXPECT_TRUE(app.task->done);
    EXPECT_EQ(app.task->error, "build_dir_refused");
    EXPECT_EQ(app.task->message,
              "cannot lock the build folder: " + file.string() + " (a folder stands in its place)");
    EXPECT_FALSE(fs::exists(ran));
}

// A build whose tool reports an error of 2 MB and exits 0: the reader cuts
// the event at its bound, and the task fails instead of calling the game
// ready.
TEST_F(AppProcesses, BuildWhoseErrorEventIsCutFails) {
    // With a game file already in place, the build cannot fail for want of one. The failure has to
    // come from the event that was cut.
    writeText(build / "hbt", "an earlier build\n");
    // The message has 2 << 20 = 2097152 characters, twice the bound of 1 MiB named in the expected
    // text.
    script("build.py",
           "import json, sys\n"
           "sys.stdout.write('@pct ' + json.dumps({'error': 'disk_full', 'message': 'x' * (2 << "
           "20)}) + '\\n')\n");
    app.startBuild();
    ASSERT_TRUE(taskDone());
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->exitCode, 0);
    EXPECT_EQ(app.task->error, "tool_message_cut");
    EXPECT_EQ(app.task->message,
              "The tool sent a message longer than 1 MiB; it was cut and could not be read");
    // The cut event does not turn up as ordinary log text either.
    EXPECT_TRUE(app.task->log.empty());
}

// The tool holds the lock through a descriptor of its own, so that the
// folder stays locked while it lives even when the launcher is killed; no
// other task gets it.
TEST_F(AppProcesses, BuildToolHoldsTheLockToo) {
    // The script looks through its own open descriptors in /proc, follows each to its file and
    // counts those that lead to the lock file. It thus sees what it inherited from the launcher.
    const std::string listFds =
        "import os\n"
        "held = [f for f in os.listdir('/proc/self/fd')\n"
        "        if os.path.basename(os.path.realpath('/proc/self/fd/' + f)) == '.launcher.lock']\n"
        "print('lock descriptors: %d' % len(held))\n";
    script("build.py", listFds);
    script("report.py", listFds);
    for (const bool building : {true, false}) {
        SCOPED_TRACE(building ? "build" : "report");
        // Dropping the build's finished task ensures that what is read below belongs to this
        // round.
        app.task.reset();
        if (building)
            app.startBuild();
        else
            app.makeReport();
        ASSERT_TRUE(taskDone());
        EXPECT_EQ(app.task->exitCode, 0);
        // The build tool inherits exactly one descriptor of the lock and the report tool none.
        // Comparing the whole log also rules out any other output.
        EXPECT_EQ(app.task->log, std::deque<std::string>{building ? "lock descriptors: 1"
                                                                  : "lock descriptors: 0"});
    }
}

TEST_F(AppProcesses, SetupErrorStartsNoCheck) {
    script("doctor.py", "print('{\"next\":\"play\"}')\n");
    app.setupError = "scripts missing";
    // An earlier report is planted here to show that a setup error clears it.
    app.doctor = Json::parse(R"({"next":"play"})");
    app.runDoctor();
    EXPECT_FALSE(app.doctorProcess);
    EXPECT_FALSE(app.doctorRunning);
    EXPECT_TRUE(app.doctorDone);
    EXPECT_EQ(app.doctorError, "scripts missing");
    EXPECT_EQ(app.doctor.type, Json::Type::Null);
}

// reload shows the cached report while the new check runs.
TEST_F(AppProcesses, CachedReport) {
    for (std::size_t i = 0; i < launcher::kRequiredScripts; ++i)
        writeText(install / "tools" / launcher::toolScripts[i], "");
    // This comes after the loop because the loop writes empty files, and one of them could be
    // doctor.py. The long sleep keeps the new check running, so what the App shows can only come
    // from the cache.
    script("doctor.py", "import time\ntime.sleep(60)\n");
    // A cache is used only when it parses as an object whose "next" is a string with something in
    // it. An empty string, a number, a missing key, an array and a text cut short are each turned
    // down.
    const struct {
        const char* cache;  // nullptr: no file
        bool used;
    } cases[] = {
        {"{\"next\":\"play\",\"cpu\":{\"ok\":true}}\n", true},
        {"{\"next\":\"\"}\n", false},
        {"{\"next\":5}\n", false},
        {"{\"cpu\":{}}\n", false},
        {"[{\"next\":\"play\"}]\n", false},
        {"{\"next\":\"play\"", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cache ? c.cache : "(none)");
        std::error_code ec;
        fs::remove(build / "launcher_state.json", ec);
        if (c.cache) writeText(build / "launcher_state.json", c.cache);
        // A new App for each case, so no report from an earlier case can pass for one read from
        // the file.
        App fresh;
        fresh.installDir = install;
        fresh.buildDir = build;
        fresh.pythonCommand = {apptest::hostPython()};
        fresh.reload();
        EXPECT_EQ(fresh.setupError, "");
        EXPECT_TRUE(fresh.doctorRunning);
        // With a usable cache doctorDone and doctorRunning are both true: there is a report to
        // show while a newer one is on its way. The two flags are not opposites.
        EXPECT_EQ(fresh.doctorDone, c.used);
        EXPECT_EQ(fresh.doctorFromCache, c.used);
        EXPECT_EQ(fresh.doctor.type, c.used ? Json::Type::Object : Json::Type::Null);
        if (c.used) {
            EXPECT_EQ(launcher::textOf(fresh.doctor["next"]), "play");
        }
    }
}

TEST_F(AppProcesses, NewCheckReplacesTheCachedReport) {
    for (std::size_t i = 0; i < launcher::kRequiredScripts; ++i)
        writeText(install / "tools" / launcher::toolScripts[i], "");
    script("doctor.py", "print('checking')\nprint('{\"next\":\"build\"}')\n");
    writeText(build / "launcher_state.json", "{\"next\":\"play\"}\n");
    app.reload();
    // The cached report is in place right after reload, before any poll has run.
    ASSERT_TRUE(app.doctorFromCache);
    ASSERT_TRUE(doctorEnded());
    EXPECT_FALSE(app.doctorFromCache);
    EXPECT_EQ(launcher::textOf(app.doctor["next"]), "build");
    // The saved report has been replaced too, so the next start would show this one.
    EXPECT_EQ(readText(build / "launcher_state.json"), "{\"next\":\"build\"}\n");
}

// A check that runs while the build folder changes looks at the old folder:
// its report must not become the new folder's. The stand-in check reports the
// folder it found; the one for the old folder waits until the test lets it go.
TEST_F(AppProcesses, BuildFolderChangeDuringACheckChecksTheNewFolder) {
    const fs::path newBuild = tmp.path / "elsewhere";
    // The relative paths work because the check runs in the install folder. The script reads the
    // folder's name once, before it waits, so a check started before the change still answers for
    // the old folder.
    script("doctor.py",
           "import json, os, time\n"
           "folder = open('.pct-build-dir').read().strip() if os.path.exists('.pct-build-dir') "
           "else 'build'\n"
           "while folder == 'build' and not os.path.exists('go'):\n"
           "    time.sleep(0.01)\n"
           "print(json.dumps({'next': 'play', 'folder': folder}))\n");
    script("build_dir.py", "import json, sys\n"
                           "open('.pct-build-dir', 'w').write(sys.argv[2] + '\\n')\n"
                           "print('@pct ' + json.dumps({'result': True, 'path': sys.argv[2]}))\n");
    app.runDoctor();
    ASSERT_TRUE(app.doctorRunning);
    app.setBuildDir(newBuild);
    ASSERT_TRUE(pollUntil(app, [&] { return !app.task || app.task->done; }));
    // A change of folder that succeeded leaves no task behind, so a task still here has failed and
    // its message says why.
    ASSERT_FALSE(app.task) << app.task->message;
    EXPECT_EQ(app.buildDir, newBuild);
    // From here a check still waiting for the old folder can print its report, with "build" as its
    // folder. The lines below make sure that this is not the report that is kept.
    writeText(install / "go", "");
    ASSERT_TRUE(doctorEnded());
    EXPECT_EQ(launcher::textOf(app.doctor["folder"]), newBuild.string()) << app.doctorError;
    // The spaces after the colons and commas are those of json.dumps, as the report is saved the
    // way it was printed. It must lie in the new build folder.
    EXPECT_EQ(readText(newBuild / "launcher_state.json"),
              "{\"next\": \"play\", \"folder\": \"" + newBuild.string() + "\"}\n");
}

}  // namespace
