// Start-up: the install layout, the folders and the Python probe. The layout
// is found from the running program's own path, so each case copies a small
// driver (app_driver.cpp) into a temporary game folder or packaged layout and
// runs it with an environment of its own; stand-in "python3" scripts decide
// what the probe sees.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/json.h"
#include "tests/launcher/app_test_util.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using apptest::readText;
using apptest::writeExecutable;
using apptest::writeText;
using launcher::Json;

namespace {

// kGoodPython compares this source with the third argument as one whole shell word, so it has to
// match what the launcher passes after "-c" byte for byte; one blank more or less and the script
// prints nothing. It must not contain a single quote either, because that script puts it between
// single quotes.
constexpr const char* kProbeCode = "import sys; print(sys.version_info >= (3, 8))";
// PythonProbe compares the whole sentence, so a change to the launcher's wording has to be made
// here as well.
constexpr const char* kNoPython =
    "Python 3 wasn't found: install your distribution's python3 package (Python 3.8 or newer).";

// Answers "True" only to the exact probe command line.
const std::string kGoodPython = std::string("#!/bin/sh\n") +
                                "if [ \"$1\" = -I ] && [ \"$2\" = -c ] && [ \"$3\" = '" +
                                kProbeCode + "' ]; then echo 'Python stand-in'; echo True; fi\n";

// status starts at -1, which no finished child can give: an exit code lies between 0 and 255 and a
// signal gives 128 plus its number. A -1 in a failed test therefore means that the pipe could not
// be made and nothing was run.
struct DriverRun {
    int status = -1;
    std::string out, err;
    Json result;
};

// Runs `exe` in `cwd` with exactly `env`; stdout is the driver's JSON line.
DriverRun runDriver(const fs::path& exe, const fs::path& cwd,
                    const std::map<std::string, std::string>& env, const fs::path& errFile) {
    DriverRun run;
    // envText owns the strings and envp only points into them. The two loops stay separate because
    // a growing vector moves its strings, and the text of a short string can lie inside the string
    // object; pointers taken while still adding would be left dangling.
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& s : envText) envp.push_back(s.data());
    // execve finds the end of the list by this null pointer, as it does for argv below.
    envp.push_back(nullptr);
    std::string exeText = exe.string();
    char* argv[] = {exeText.data(), nullptr};
    int fds[2];
    // O_CLOEXEC closes both original descriptors at execve. The copy that dup2 makes on descriptor
    // 1 does not inherit the flag, so it is the one write end the driver keeps.
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the chdir, so that a relative errFile would name the same file here as in
        // the parent's readText below. exe is looked up after the chdir and so has to be absolute.
        // O_TRUNC drops the text of an earlier run, since start() uses one file for each of its
        // runs.
        const int errFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves out the exit handlers and buffered output copied from the test process,
        // which exit would run and flush a second time. Status 126 tells of a working folder that
        // could not be entered, 127 of a driver that could not be executed.
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(fds[1], 1);
        if (errFd >= 0) ::dup2(errFd, 2);
        ::execve(exeText.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // One deadline for the whole output rather than for each read: a driver that keeps printing a
    // little does not gain time by it. The steady clock is not moved by changes to the time of
    // day.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[4096];
    for (;;) {
        struct pollfd p {
            fds[0], POLLIN, 0
        };
        // poll takes a span and not a point in time, so what is left is worked out anew on each
        // turn: 12.5 seconds after the start it is 47500 milliseconds.
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              until - std::chrono::steady_clock::now())
                                              .count());
        // SIGKILL cannot be caught or ignored, so the waitpid below does not hang on a stuck
        // driver. Such a run ends with status 128 + 9 = 137.
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        // Zero is a timeout and a negative value is, for example, an interrupting signal. Both go
        // round again, and the check of the time left decides whether to give up.
        if (::poll(&p, 1, left) <= 0) continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // Zero means the end of the output. It comes when no process holds the write end any more,
        // which includes children that inherited the driver's stdout, so the loop can outlast the
        // driver itself.
        if (n <= 0) break;
        run.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The shell's convention keeps both endings in one number: exit code 1 stays 1, while a driver
    // killed by signal 11 gives 139 and cannot pass for a refusal with status 1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after waitpid, when the driver can no longer add to the file.
    run.err = readText(errFile);
    // Works on a copy, so that run.out keeps the raw output for the failure messages.
    std::string line = run.out;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    // No judgement is made here about a driver that printed nothing or half a line; start() checks
    // that the result is an object.
    run.result = Json::parse(line);
    return run;
}

// A value of another type gives an empty list instead of following v.array, so a command missing
// from the driver's answer shows up as an unequal comparison.
std::vector<std::string> strings(const Json& v) {
    std::vector<std::string> out;
    if (v.type == Json::Type::Array)
        for (const Json& e : *v.array) out.push_back(launcher::textOf(e));
    return out;
}

std::string text(const DriverRun& r, const char* key) {
    return launcher::textOf(r.result[key]);
}

// Each test gets a new fixture with its own folder tree and environment map. A test changes env
// and the files, places the driver where the layout wants it and calls start(), which passes env
// and nothing of the test process's own environment. Cases looped over inside one test share the
// fixture, so they use numbered folders or clear what the previous case left.
class AppInit : public ::testing::Test {
protected:
    testfiles::TempDir tmp;
    fs::path root, pyDir;
    // The complete environment of the driver. It lasts from one start() to the next within a test,
    // so a looped case that leaves a variable unset has to erase it.
    std::map<std::string, std::string> env;

    void SetUp() override {
        // Stops here because fs::canonical throws on an empty path.
        ASSERT_FALSE(tmp.path.empty());
        // Resolved, so that expected paths compare with what /proc/self/exe gives.
        root = fs::canonical(tmp.path);
        pyDir = root / "py";
        // This is the one interpreter on PATH, so the host's Python cannot answer by accident. The
        // script still runs with such a short PATH: its first line names /bin/sh by its full path,
        // and the test and echo commands are built into the shell.
        writeExecutable(pyDir / "python3", kGoodPython);
        fs::create_directories(root / "home");
        // The default working folder of start(). It is kept apart from the game folders so that a
        // relative path resolved against the wrong one gives a different result.
        fs::create_directories(root / "work");
        env = {{"HOME", (root / "home").string()},
               {"XDG_CONFIG_HOME", (root / "home" / ".config").string()},
               {"XDG_DATA_HOME", (root / "data").string()},
               {"PATH", pyDir.string()}};
    }

    // A game folder: tools/build.py, so the walk up stops there.
    fs::path gameFolder(const std::string& name) {
        const fs::path g = root / name;
        // Empty is enough, as the layout search asks for a regular file of this name. Nothing else
        // makes the tools folder, so writeText has to create it.
        writeText(g / "tools" / "build.py", "");
        return g;
    }

    // A real copy and not a symbolic link: /proc/self/exe gives the target of a link, and the
    // launcher would then search from where the driver was built.
    fs::path placeDriver(const fs::path& exe) {
        std::error_code ec;
        fs::create_directories(exe.parent_path(), ec);
        // overwrite_existing lets a loop place the driver at one path again and again. The call
        // also sets ec anew, so a parent folder that could not be made is reported as the failed
        // copy that follows from it.
        fs::copy_file(HBT_APP_DRIVER, exe, fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
        ::chmod(exe.c_str(), 0755);
        return exe;
    }

    DriverRun start(const fs::path& exe, const fs::path& cwd = {}) {
        DriverRun r = runDriver(exe, cwd.empty() ? root / "work" : cwd, env, root / "driver.err");
        // EXPECT and not ASSERT, because a fatal assertion can return only from a void function.
        // The output is shown here since the callers' comparisons would merely say that a key has
        // the wrong text.
        EXPECT_EQ(r.result.type, Json::Type::Object)
            << "output: " << r.out << "\nstderr: " << r.err;
        return r;
    }
};

TEST_F(AppInit, GameFolderLayouts) {
    struct Case {
        const char* name;
        const char* exe;        // relative to the game folder
        const char* buildFile;  // .pct-build-dir content; nullptr: none
        // Unset and set but empty are different cases: nullopt leaves the variable out, while an
        // empty string passes "PCT_BUILD_DIR=" and must still fall through to the file.
        std::optional<std::string> buildEnv;
        const char* wantBuild;  // relative to the root; "GAME/..." for inside the game folder
    };
    // The order of preference is the environment, then .pct-build-dir, then "build" in the game
    // folder. "PCT_BUILD_DIR wins" gives the first two different values, ROOT/elsewhere and
    // ROOT/fromenv, and expects the second. The bases differ too: a relative path in the file
    // starts at the game folder, a relative variable at the working folder.
    const Case cases[] = {
        {"next to tools", "HBTLauncher", nullptr, std::nullopt, "GAME/build"},
        {"in the build folder", "build/HBTLauncher", nullptr, std::nullopt, "GAME/build"},
        {"deeper down", "a/b/c/HBTLauncher", nullptr, std::nullopt, "GAME/build"},
        {"absolute .pct-build-dir with blanks", "HBTLauncher", "  ROOT/elsewhere \r\n",
         std::nullopt, "elsewhere"},
        {"relative .pct-build-dir is inside the install folder", "HBTLauncher", "mine/b\n",
         std::nullopt, "GAME/mine/b"},
        {"blank .pct-build-dir", "HBTLauncher", " \t\r\n", std::nullopt, "GAME/build"},
        {"PCT_BUILD_DIR wins", "HBTLauncher", "ROOT/elsewhere", std::string("ROOT/fromenv"),
         "fromenv"},
        {"relative PCT_BUILD_DIR is from the working folder", "HBTLauncher", nullptr,
         std::string("envrel"), "work/envrel"},
        {"empty PCT_BUILD_DIR does not count", "HBTLauncher", "mine", std::string(""), "GAME/mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the address of c within the array, so the loop has to go by
        // reference. A folder for each case (the third uses game-2) keeps one case's
        // .pct-build-dir from deciding the next.
        const fs::path game = gameFolder(std::string("game-") + std::to_string(&c - cases));
        // Fills in folders that are known only at run time. Both words have four letters, hence
        // the fixed length in replace, and just the first occurrence of each is replaced. With a
        // root of /tmp/t, "  ROOT/elsewhere \r\n" becomes "  /tmp/t/elsewhere \r\n"; the blanks
        // stay, because trimming them is the launcher's part.
        auto expand = [&](std::string s) {
            for (const char* key : {"ROOT", "GAME"}) {
                const std::size_t at = s.find(key);
                if (at != std::string::npos)
                    s.replace(at, 4, key[0] == 'R' ? root.string() : game.string());
            }
            return s;
        };
        // A null pointer writes no file, which is not the same as the blank case: that one writes
        // a file holding nothing but white space.
        if (c.buildFile) writeText(game / ".pct-build-dir", expand(c.buildFile));
        if (c.buildEnv)
            env["PCT_BUILD_DIR"] = expand(*c.buildEnv);
        else
            env.erase("PCT_BUILD_DIR");
        const DriverRun r = start(placeDriver(game / c.exe));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(text(r, "error"), "");
        EXPECT_EQ(text(r, "installDir"), game.string());
        const std::string want = c.wantBuild;
        // rfind from position 0 is a test for the prefix. "GAME/mine/b" becomes game-4/mine/b
        // below the root, while "work/envrel" is simply put after the root.
        EXPECT_EQ(text(r, "buildDir"),
                  want.rfind("GAME", 0) == 0 ? expand(want) : (root / want).string());
        // The scripts resolve PCT_BUILD_DIR inside the install folder: they
        // must be handed the folder the model uses.
        if (c.buildEnv && !c.buildEnv->empty()) {
            // For "envrel" the driver's own environment must have been rewritten to the absolute
            // work/envrel; left relative, it would mean a folder inside the game folder to the
            // scripts.
            EXPECT_EQ(text(r, "envBuildDir"), text(r, "buildDir"));
        }
        EXPECT_EQ(text(r, "releaseDir"), "");
        EXPECT_EQ(text(r, "python"), (pyDir / "python3").string());
        EXPECT_EQ(strings(r.result["pythonCommand"]),
                  std::vector<std::string>{(pyDir / "python3").string()});
        EXPECT_EQ(text(r, "taskKind"), "");
    }
}

TEST_F(AppInit, FarFromAnyGameFolder) {
    // A "build.py" that is a folder does not make a game folder either.
    fs::create_directories(root / "lonely" / "tools" / "build.py");
    // The search goes up from lonely/bin through the temporary folder and beyond, so the test
    // relies on no folder above it holding tools/build.py.
    const DriverRun r = start(placeDriver(root / "lonely" / "bin" / "HBTLauncher"));
    EXPECT_EQ(r.status, 1);
    // The folder named is the one the program lies in, not the working folder it was started from,
    // which is "work" here.
    EXPECT_EQ(text(r, "error"), "HBTLauncher must stay in the game's folder, next to tools and src "
                                "(it builds the game from there). "
                                "It was started from " +
                                    (root / "lonely" / "bin").string());
    EXPECT_EQ(text(r, "installDir"), "");
}

// A game folder, or its tools, that another user can change would have its
// scripts run as this user: it is skipped, and a trusted folder further up
// is taken. Owners and groups are changed as root (CI runs as root).
TEST_F(AppInit, FolderAnotherUserCanChangeIsSkipped) {
    // Used as a user id and as a group id; all it has to do is differ from the ids the test runs
    // with.
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        // An empty string means the inner game folder itself.
        const char* changed;  // below the inner game folder
        mode_t mode;
        bool otherOwner;  // chown to another user
        bool otherGroup;  // chgrp to a group that is not the owner's own
        const char* reason;
    };
    // Each row breaks one rule, so that the reason in the message can come from that rule alone.
    // Mode 0757 lets others write but not the group. The sticky bit in 01777 limits who may delete
    // or rename entries but not who may add them, so it does not make the folder acceptable. Mode
    // 0775 counts against the folder here because its group is a foreign one.
    const Case cases[] = {
        {"folder every user can write to", "", 0777, false, false, "every user can write to it"},
        {"sticky world-writable folder", "", 01777, false, false, "every user can write to it"},
        {"tools every user can write to", "tools", 0757, false, false,
         "every user can write to it"},
        {"folder of another user", "", 0755, true, false, "it belongs to another user"},
        {"tools of another user", "tools", 0755, true, false, "it belongs to another user"},
        {"folder its group can write to", "", 0775, false, true, "its group can write to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted as a failure and not skipped, so that a run without root cannot look complete.
        // The rows that change only the mode still run.
        if ((c.otherOwner || c.otherGroup) && ::geteuid() != 0) {
            ADD_FAILURE() << "changing owners needs root";
            continue;
        }
        // The outer folder keeps its ordinary owner and mode and is what the search should reach
        // after passing over the inner one.
        const fs::path outer = gameFolder(std::string("outer-") + std::to_string(&c - cases));
        const fs::path inner = outer / "inner";
        writeText(inner / "tools" / "build.py", "");
        // A planted check would leave its mark when it ran.
        writeText(inner / "tools" / "doctor.py",
                  "open('" + (root / "planted").string() + "', 'w')\n");
        // The first character tells an empty string from a name. Joining an empty string to the
        // path would add a slash at its end, and the message compared below would no longer match.
        const fs::path changed = *c.changed ? inner / c.changed : inner;
        // Set with chmod after the folder exists, because the umask would take bits away from a
        // mode given when making it.
        ASSERT_EQ(::chmod(changed.c_str(), c.mode), 0);
        if (c.otherOwner) {
            // An id of -1 leaves that half unchanged. Here the group stays, and in the group case
            // the owner stays, so no second rule is broken along the way.
            ASSERT_EQ(::chown(changed.c_str(), kOther, gid_t(-1)), 0);
        }
        if (c.otherGroup) {
            ASSERT_EQ(::chown(changed.c_str(), uid_t(-1), kOther), 0);
        }

        // Starts below the inner folder, so the search meets that one first. Taking the outer
        // folder counts as an ordinary start: status 0, without an error.
        const DriverRun taken = start(placeDriver(inner / "build" / "HBTLauncher"));
        EXPECT_EQ(taken.status, 0) << text(taken, "error");
        EXPECT_EQ(text(taken, "installDir"), outer.string());

        // Nothing trusted above it: the reason is given and nothing runs.
        fs::remove(outer / "tools" / "build.py");
        // Without its build.py the outer folder is no game folder any more, so the search ends
        // with nothing but the refused one to report.
        const DriverRun refused = start(placeDriver(inner / "build" / "HBTLauncher"));
        EXPECT_EQ(refused.status, 1);
        // The path is that of the folder with the wrong owner or mode: in the tools rows it is
        // inner/tools and not the game folder above it.
        EXPECT_EQ(text(refused, "error"),
                  "HBTLauncher does not run the game's scripts from " + changed.string() + " (" +
                      c.reason +
                      "): another user could change them. Make the folder yours and writable "
                      "only by you.");
        EXPECT_EQ(text(refused, "installDir"), "");
        EXPECT_FALSE(apptest::exists(root / "planted"));
    }
}

// With umask 002 every folder the user makes is group-writable; in the
// user's own private group no one else can write, so the folder is used.
TEST_F(AppInit, FolderWritableByTheOwnersPrivateGroupIsUsed) {
    const struct passwd* pw = ::getpwuid(::geteuid());
    const struct group* gr = ::getgrgid(::getegid());
    // A private group is taken to be one with the user's own name that is also the user's main
    // group and lists no members. gr_mem ends with a null pointer, so a first entry that is not
    // null means at least one member. With any other group a refusal could be right, so the test
    // has nothing to say.
    if (!pw || !gr || std::string(pw->pw_name) != gr->gr_name || pw->pw_gid != ::getegid() ||
        (gr->gr_mem && *gr->gr_mem))
        GTEST_SKIP() << "this user has no private group of its own";
    const fs::path game = gameFolder("game");
    // Both folders get the mode explicitly, so the test does not depend on the umask it runs
    // under.
    ASSERT_EQ(::chmod(game.c_str(), 0775), 0);
    ASSERT_EQ(::chmod((game / "tools").c_str(), 0775), 0);
    const DriverRun r = start(placeDriver(game / "HBTLauncher"));
    EXPECT_EQ(r.status, 0) << text(r, "error");
    EXPECT_EQ(text(r, "installDir"), game.string());
}

TEST_F(AppInit, RemovesTheOldLauncher) {
    const fs::path game = gameFolder("game");
    // The driver is placed beside this file, as the old program would be after an update.
    writeText(game / "HBTLauncher.old", "left by an update");
    const DriverRun r = start(placeDriver(game / "HBTLauncher"));
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(apptest::exists(game / "HBTLauncher.old"));
}

TEST_F(AppInit, PythonProbe) {
    const fs::path a = root / "a", b = root / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    struct Case {
        const char* name;
        std::string path;                                       // PATH
        // Bodies are complete shell scripts. They are written before the modes below are applied,
        // so an entry there replaces the 0755 given here.
        std::vector<std::pair<fs::path, std::string>> scripts;  // written with mode 0755
        std::vector<std::pair<fs::path, mode_t>> modes;
        // An empty string also changes what is checked: status 1, the whole kNoPython message and
        // no interpreter.
        std::string want;  // the chosen interpreter; empty: none
    };
    // Gives the right answer; its one user adds "exit 1", so the exit status alone must lead to
    // the refusal.
    const std::string bad = "#!/bin/sh\necho True\n";
    const fs::path game = gameFolder("game");
    const fs::path bundled = game / "python" / "bin" / "python3";
    // The rows together fix the search: the bundled interpreter, then the first python3 on PATH,
    // then the first python. One candidate is probed for each name, so a failing a/python3 hides a
    // good b/python3 but not a good b/python. A folder, or a file others may not execute, is no
    // candidate at all, and the search for the same name goes on in the next piece.
    const Case cases[] = {
        {"empty pieces are skipped",
         ":" + a.string() + "::" + b.string() + ":",
         {{b / "python3", kGoodPython}},
         {},
         (b / "python3").string()},
        {"only the last line counts",
         a.string(),
         {{a / "python3", "#!/bin/sh\necho Python 3.12\necho warning: something\necho True\n"}},
         {},
         (a / "python3").string()},
        {"True with a blank after it",
         a.string() + ":" + b.string(),
         {{a / "python3", "#!/bin/sh\necho 'True '\n"}, {b / "python", kGoodPython}},
         {},
         (b / "python").string()},
        {"lower-case true",
         a.string() + ":" + b.string(),
         {{a / "python3", "#!/bin/sh\necho true\n"}, {b / "python", kGoodPython}},
         {},
         (b / "python").string()},
        {"exit 2 is refused and the next is tried",
         a.string() + ":" + b.string(),
         {{a / "python3", "#!/bin/sh\necho True\nexit 2\n"}, {b / "python", kGoodPython}},
         {},
         (b / "python").string()},
        {"no output at all", a.string(), {{a / "python3", "#!/bin/sh\nexit 0\n"}}, {}, ""},
        // An interpreter answers with one line; reading a flood would only
        // fill memory.
        {"more output than an answer is refused",
         a.string() + ":" + b.string(),
         {{a / "python3",
           "#!/bin/sh\ni=0\nwhile [ $i -lt 5000 ]; do echo x; i=$((i + 1)); done\necho True\n"},
          {b / "python", kGoodPython}},
         {},
         (b / "python").string()},
        {"mode 0750 is not a candidate",
         a.string() + ":" + b.string(),
         {{a / "python3", kGoodPython}, {b / "python3", kGoodPython}},
         {{a / "python3", 0750}},
         (b / "python3").string()},
        {"only the first python3 on the path is probed",
         a.string() + ":" + b.string(),
         {{a / "python3", bad + "exit 1\n"}, {b / "python3", kGoodPython}},
         {},
         ""},
        {"the bundled interpreter comes first",
         b.string(),
         {{bundled, kGoodPython}, {b / "python3", kGoodPython}},
         {},
         bundled.string()},
        {"the bundled interpreter needs no mode bits for others",
         b.string(),
         {{bundled, kGoodPython}, {b / "python3", kGoodPython}},
         {{bundled, 0700}},
         bundled.string()},
        {"a set but empty PATH searches nothing", "", {}, {}, ""},
        // The tasks run in the install folder: an interpreter found through a
        // relative piece must not be looked up again from there.
        {"a relative piece gives an absolute interpreter",
         "rel",
         {{root / "work" / "rel" / "python3", kGoodPython}},
         {},
         (root / "work" / "rel" / "python3").string()},
        {"a folder named python3 is not a candidate",
         a.string() + ":" + b.string(),
         {{b / "python3", kGoodPython}},
         {},
         (b / "python3").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Emptied before each case, or an interpreter from an earlier one could answer. The game
        // folder's "python" is left without a bin folder unless a case writes the bundled script.
        for (const fs::path& dir : {a, b, game / "python", root / "work" / "rel"}) {
            fs::remove_all(dir, ec);
            fs::create_directories(dir);
        }
        // This depends on the case's name, so the words "folder named" have to stay in it.
        if (std::string(c.name).find("folder named") != std::string::npos)
            fs::create_directories(a / "python3");
        // The flooding script prints 5000 lines of two bytes, 10,000 bytes, before its "True": the
        // last line is right, and the amount alone has to make the launcher turn it down.
        for (const auto& [file, body] : c.scripts) writeExecutable(file, body);
        for (const auto& [file, mode] : c.modes) ::chmod(file.c_str(), mode);
        // Assigned even when empty, which passes "PATH=" to the driver. Leaving the variable out
        // means something else, the default search path.
        env["PATH"] = c.path;
        const DriverRun r = start(placeDriver(game / "HBTLauncher"));
        if (c.want.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(text(r, "error"), kNoPython);
            EXPECT_EQ(text(r, "python"), "");
        } else {
            EXPECT_EQ(r.status, 0) << text(r, "error");
            EXPECT_EQ(text(r, "python"), c.want);
            EXPECT_EQ(strings(r.result["pythonCommand"]), std::vector<std::string>{c.want});
        }
    }
}

// Without PATH the default search path is used; the host's own Python
// answers the probe for real.
TEST_F(AppInit, DefaultSearchPathWithTheRealPython) {
    std::string want;
    // Has to list the launcher's default folders in the launcher's order, since the first match
    // decides what is expected.
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        struct stat st {};
        const std::string p = std::string(dir) + "/python3";
        // The same rule for a candidate as in PythonProbe: a regular file that others may execute.
        // stat follows links, so a python3 that links to a versioned program counts, and the path
        // of the link is what is expected back.
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH)) {
            want = p;
            break;
        }
    }
    if (want.empty()) GTEST_SKIP() << "no python3 in the default search path";
    // Erased and not set to an empty string, as an empty PATH searches nothing.
    env.erase("PATH");
    const DriverRun r = start(placeDriver(gameFolder("game") / "HBTLauncher"));
    EXPECT_EQ(r.status, 0) << text(r, "error");
    EXPECT_EQ(text(r, "python"), want);
}

// The packaged layout: the program in prefix/bin and a read-from package in prefix/share. The
// launcher does not run the game from the package. It picks an install folder for the user, and
// when the package differs from what is there it hands over a task that runs the package's own
// update.py. The tests judge that command as text.
class PackagedInit : public AppInit {
protected:
    fs::path prefix, package;

    void SetUp() override {
        // Goes first, because root and env are filled in there.
        AppInit::SetUp();
        prefix = root / "opt";
        package = prefix / "share" / "hbt-zedavo" / "release";
        // NewPackageIsInstalledFirst compares this text byte for byte with an installed copy, so a
        // change here, even in the spacing, has to be made there too.
        writeText(package / "RELEASE.json", "{\"version\":\"2.5.0\",\"files\":12}\n");
        // The blanks and the carriage return must be gone from the reported version, which is
        // expected to be plain "2.5.0".
        writeText(package / "VERSION", "  2.5.0 \r\n");
        writeText(package / "tools" / "update.py", "");
    }

    // There is no tools/build.py in or above the prefix, so a package that is refused leaves no
    // game folder to fall back to.
    fs::path exe() { return placeDriver(prefix / "bin" / "HBTLauncher"); }

    // "-I" keeps the user's Python settings and folders out, "-u" sends output on at once, and "-X
    // pycache_prefix" moves bytecode out of the script folders while "-B" stops it from being
    // written. The bytecode folder is below HOME because env sets no cache folder of its own.
    std::vector<std::string> installCommand(const fs::path& install) const {
        return {(pyDir / "python3").string(),
                "-I",
                "-u",
                "-X",
                "pycache_prefix=" + (root / "home" / ".cache" / "ZEVIvozez" / "pycache").string(),
                "-B",
                (package / "tools" / "update.py").string(),
                "install",
                "--from",
                package.string(),
                "--to",
                install.string()};
    }
};

TEST_F(PackagedInit, NewPackageIsInstalledFirst) {
    struct Case {
        const char* name;
        const char* installed;  // the install folder's RELEASE.json; nullptr: none
        bool task;
    };
    // Whether to install is decided by the bytes of RELEASE.json and not by the version in it. The
    // third row has one blank more before the line feed; it is the same JSON with the same
    // version, and still calls for an install.
    const Case cases[] = {
        {"nothing installed yet", nullptr, true},
        {"an older package installed", "{\"version\":\"2.4.0\",\"files\":12}\n", true},
        {"one byte differs", "{\"version\":\"2.5.0\",\"files\":12} \n", true},
        {"the same package installed", "{\"version\":\"2.5.0\",\"files\":12}\n", false},
    };
    const fs::path install = root / "data" / "ZEVIvozez" / "install";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Takes the whole data folder away, so the launcher has to make the install folder itself;
        // the first row finds nothing there.
        fs::remove_all(root / "data", ec);
        if (c.installed) {
            writeText(install / "RELEASE.json", c.installed);
            // Differs from the package's 2.5.0 even in the row where both RELEASE.json files
            // agree. The version reported then tells which folder was read: the package's while an
            // install is due, the installed one otherwise.
            writeText(install / "VERSION", "2.4.0\n");
        }
        const DriverRun r = start(exe());
        EXPECT_EQ(r.status, 0) << text(r, "error");
        EXPECT_EQ(text(r, "releaseDir"), package.string());
        EXPECT_EQ(text(r, "installDir"), install.string());
        EXPECT_EQ(text(r, "buildDir"), (install / "build").string());
        // The folder has to exist even while the install is still to be done.
        EXPECT_TRUE(fs::is_directory(install));
        if (c.task) {
            EXPECT_EQ(text(r, "taskKind"), "install");
            EXPECT_EQ(text(r, "taskTitle"), "Putting the game's files in place");
            EXPECT_EQ(strings(r.result["taskCommand"]), installCommand(install));
            EXPECT_EQ(text(r, "version"), "2.5.0");
            EXPECT_EQ(text(r, "setupError"), "");  // reload waits for the install
        } else {
            EXPECT_EQ(text(r, "taskKind"), "");
            EXPECT_EQ(text(r, "version"), "2.4.0");  // reload read the install folder
            EXPECT_NE(text(r, "setupError"), "");    // ... and found no scripts there
        }
    }
}

TEST_F(PackagedInit, InstallFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> installEnv;
        std::optional<std::string> dataHome;  // nullopt: XDG_DATA_HOME unset
        fs::path want;
    };
    // The order of preference is PCT_INSTALL_DIR, then XDG_DATA_HOME, then .local/share below
    // HOME. The second row has no data home at all, so its path can come only from the variable
    // and the working folder.
    const Case cases[] = {
        {"PCT_INSTALL_DIR", (root / "mine").string(), (root / "data").string(), root / "mine"},
        {"relative PCT_INSTALL_DIR is from the working folder", std::string("rel/inst"),
         std::nullopt, root / "work" / "rel" / "inst"},
        {"empty PCT_INSTALL_DIR does not count", std::string(""), (root / "data").string(),
         root / "data" / "ZEVIvozez" / "install"},
        {"data home from HOME", std::nullopt, std::nullopt,
         root / "home" / ".local" / "share" / "ZEVIvozez" / "install"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // env is carried over from the case before, so each variable is either set or erased here.
        if (c.installEnv)
            env["PCT_INSTALL_DIR"] = *c.installEnv;
        else
            env.erase("PCT_INSTALL_DIR");
        if (c.dataHome)
            env["XDG_DATA_HOME"] = *c.dataHome;
        else
            env.erase("XDG_DATA_HOME");
        const DriverRun r = start(exe());
        EXPECT_EQ(r.status, 0) << text(r, "error");
        EXPECT_EQ(text(r, "installDir"), c.want.string());
        EXPECT_EQ(text(r, "buildDir"), (c.want / "build").string());
        // The four install folders differ, so none holds a RELEASE.json from an earlier case, and
        // an install is due each time.
        EXPECT_EQ(strings(r.result["taskCommand"]), installCommand(c.want));
    }
}

TEST_F(PackagedInit, InstallFolderCannotBeMade) {
    // A plain file in the place of the parent folder makes the creation fail for root as well,
    // whom a missing write permission would not stop.
    writeText(root / "plain", "a file");
    env["PCT_INSTALL_DIR"] = (root / "plain" / "install").string();
    const DriverRun r = start(exe());
    EXPECT_EQ(r.status, 1);
    const std::string error = text(r, "error");
    // From here on this name hides the fixture's start(), so the driver has to be run before it.
    const std::string start =
        "Could not create the game's folder " + (root / "plain" / "install").string() + " (";
    EXPECT_EQ(error.rfind(start, 0), 0u) << error;
    // The reason in brackets is left open, as its wording is the system's. The prefix, one
    // character of reason and the closing bracket make at least two characters more than the
    // prefix.
    EXPECT_GT(error.size(), start.size() + 1);
    EXPECT_EQ(error.back(), ')');
    EXPECT_EQ(text(r, "taskKind"), "");
}

// A package or install folder that another user can change is not used:
// the launcher falls back to the game-folder layout, and says why when there
// is none.
TEST_F(PackagedInit, FolderAnotherUserCanChangeIsSkipped) {
    const fs::path install = root / "mine";
    env["PCT_INSTALL_DIR"] = install.string();
    // Made beforehand so that the launcher meets an existing folder and has to judge its mode.
    fs::create_directories(install);
    // One folder at a time is opened up and put back to 0755 at the end of the turn, so the path
    // in the message has to be that of the current one.
    for (const fs::path& changed : {package, package / "tools", install}) {
        SCOPED_TRACE(changed.string());
        ASSERT_EQ(::chmod(changed.c_str(), 0777), 0);
        const DriverRun r = start(exe());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(text(r, "releaseDir"), "");
        EXPECT_EQ(text(r, "installDir"), "");
        EXPECT_EQ(text(r, "taskKind"), "");
        EXPECT_EQ(text(r, "error"), "HBTLauncher does not run the game's scripts from " +
                                        changed.string() +
                                        " (every user can write to it): another user could change "
                                        "them. Make the folder yours and writable only by you.");
        ASSERT_EQ(::chmod(changed.c_str(), 0755), 0);
    }
    // With the modes put back the same layout is accepted, so it was the mode that led to the
    // refusals and they left nothing behind that blocks a later start.
    const DriverRun r = start(exe());
    EXPECT_EQ(text(r, "releaseDir"), package.string());
    EXPECT_EQ(text(r, "installDir"), install.string());
}

TEST_F(PackagedInit, ReleaseFileMustBeARegularFile) {
    fs::remove(package / "RELEASE.json");
    // A folder of the same name exists but is no release file. The layout then does not count as a
    // package, and the ordinary message about the game's folder is given.
    fs::create_directories(package / "RELEASE.json");
    const DriverRun r = start(exe());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(text(r, "releaseDir"), "");
    EXPECT_NE(text(r, "error").find("must stay in the game's folder"), std::string::npos);
}

}  // namespace

TEST_F(AppInit, RelativeDataFolderReachesTheScriptsAbsolute) {
    const fs::path game = gameFolder("game-data");
    // Relative to the driver's working folder. The scripts run in the install folder, where the
    // same text would mean game-data/datarel.
    env["PCT_DATA_DIR"] = "datarel";
    const DriverRun r = start(placeDriver(game / "HBTLauncher"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string want = (root / "work" / "datarel").string();
    // The value for the scripts and the model's own have to agree, or the launcher and its tasks
    // would use two data folders.
    EXPECT_EQ(text(r, "envDataDir"), want);
    EXPECT_EQ(text(r, "dataDir"), want);
}
