#include "launcher/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using launcher::Process;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Liveness deadline: generous, so a loaded machine or a sanitizer never trips it.
constexpr auto kDeadline = 30s;

std::atomic<int> wakeCount{0};
void countWake() {
    wakeCount.fetch_add(1);
}

std::vector<std::string> sh(const std::string& script) {
    return {"/bin/sh", "-c", script};
}

void append(std::vector<std::string>& to, std::vector<std::string> more) {
    for (auto& s : more) to.push_back(std::move(s));
}

// Polls like a UI frame loop until the exit settles, then takes the last lines.
std::vector<std::string> collect(Process& p) {
    std::vector<std::string> out;
    const auto until = Clock::now() + kDeadline;
    while (p.running()) {
        append(out, p.takeLines());
        if (Clock::now() > until) {
            ADD_FAILURE() << "child did not finish";
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    append(out, p.takeLines());
    return out;
}

// Like wait(), but fails instead of hanging when the child never ends.
int settledCode(Process& p) {
    collect(p);
    return p.exitCode();
}

// Takes lines until at least `count` have arrived.
bool waitForLines(Process& p, std::vector<std::string>& out, size_t count) {
    const auto until = Clock::now() + kDeadline;
    while (out.size() < count) {
        append(out, p.takeLines());
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// True when `pid` no longer exists or has ended and awaits reaping (an
// orphan's zombie may linger when nothing reaps for pid 1 in a container).
bool goneOrZombie(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

bool waitGone(pid_t pid) {
    const auto until = Clock::now() + kDeadline;
    while (!goneOrZombie(pid)) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits for a file a child writes its pid into; 0 on timeout.
pid_t waitForPidFile(const fs::path& path) {
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
        std::string text = readFile(path);
        if (!text.empty() && text.back() == '\n')
            return static_cast<pid_t>(std::atoi(text.c_str()));
        std::this_thread::sleep_for(5ms);
    }
    return 0;
}

int openFdCount() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n - 1;  // the listing's own descriptor
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hbt-process-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        wakeCount = 0;
    }
    void TearDown() override {
        Process::setWakeHook(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// ---------------------------------------------------------------------------
// Line splitting. The helper writes one chunk per write() and waits for our
// go-ahead between chunks; we give it only after the reader has handled the
// previous chunk (its wake-up), so every boundary below is a real read boundary.

struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class LineSplitTest : public ProcessTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(LineSplitTest, SplitsIndependentlyOfReads) {
    const SplitCase& c = GetParam();
    const fs::path fifo = dir / "go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int go = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // O_RDWR: does not wait for the reader
    ASSERT_GE(go, 0);

    Process::setWakeHook(&countWake);
    std::vector<std::string> args = {HBT_PROCESS_CHUNKS_HELPER, fifo.string()};
    args.insert(args.end(), c.chunks.begin(), c.chunks.end());
    Process p;
    std::string error;
    ASSERT_TRUE(p.start(args, {}, error)) << error;
    int seen = 0;
    for (size_t i = 0; i + 1 < c.chunks.size(); ++i) {
        const auto until = Clock::now() + kDeadline;
        while (wakeCount.load() <= seen && Clock::now() < until) std::this_thread::sleep_for(1ms);
        ASSERT_GT(wakeCount.load(), seen) << "chunk " << i << " never read";
        seen = wakeCount.load();
        ASSERT_EQ(write(go, "g", 1), 1);
    }
    EXPECT_EQ(collect(p), c.lines);
    EXPECT_EQ(p.exitCode(), 0);
    close(go);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitTest,
    ::testing::Values(SplitCase{"CrLf", {"a\r\nb\n"}, {"a", "b"}},
                      SplitCase{"ProgressOverwrites", {"10%\r50%\r100%\n"}, {"100%"}},
                      SplitCase{"EmptyLineKept", {"x\n\n"}, {"x", ""}},
                      SplitCase{"NoFinalNewline", {"tail"}, {"tail"}},
                      SplitCase{"CrThenTextInNextRead", {"abc\r", "def\n"}, {"def"}},
                      SplitCase{"CrThenLfInNextRead", {"abc\r", "\n"}, {"abc"}},
                      SplitCase{"CrLfSplitTwice", {"one\r", "\ntwo\r", "\n"}, {"one", "two"}},
                      SplitCase{"LineAcrossReads", {"hel", "lo\nwor", "ld"}, {"hello", "world"}},
                      SplitCase{"FinalCrKept", {"done\r"}, {"done\r"}},
                      SplitCase{"FinalCrKeptAcrossReads", {"done", "\r"}, {"done\r"}},
                      SplitCase{"CrCrLf", {"a\r", "\r", "\n"}, {""}},
                      SplitCase{"PlainReadAfterAPendingCr", {"a\r", "bc\nd"}, {"bc", "d"}},
                      SplitCase{"CrInTheReadAfterPlainOnes", {"ab\ncd", "e\rf\n"}, {"ab", "f"}},
                      SplitCase{"PlainReadEndsAnOverwrittenLine", {"x\ry", "z\n"}, {"yz"}},
                      SplitCase{"NoOutput", {""}, {}}),
    [](const ::testing::TestParamInfo<SplitCase>& tp) { return std::string(tp.param.name); });

TEST_F(ProcessTest, OverlongLineKeepsOnlyItsFirstMebibyte) {
    // 3 MiB without a newline, then 2 MiB overwritten by a CR, then an
    // unterminated 2 MiB tail.
    Process p;
    std::string error;
    ASSERT_TRUE(p.start(sh("head -c 3145728 /dev/zero | tr '\\0' x; printf '\\n';"
                           "head -c 2097152 /dev/zero | tr '\\0' y; printf '\\rz\\n';"
                           "head -c 2097152 /dev/zero | tr '\\0' w"),
                        {}, error))
        << error;
    std::vector<std::string> lines = collect(p);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(Process::kMaxLineBytes, 'x'));
    EXPECT_EQ(lines[1], "z");
    EXPECT_EQ(lines[2], std::string(Process::kMaxLineBytes, 'w'));
    EXPECT_EQ(p.exitCode(), 0);
}

// ---------------------------------------------------------------------------
// Exit codes.

struct ExitCase {
    const char* name;
    const char* script;
    int code;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitCodeTest : public ProcessTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, SettlesToCode) {
    Process p;
    std::string error;
    ASSERT_TRUE(p.start(sh(GetParam().script), {}, error)) << error;
    EXPECT_EQ(p.wait(), GetParam().code);
    EXPECT_FALSE(p.running());
    EXPECT_EQ(p.exitCode(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCodeTest,
    ::testing::Values(ExitCase{"Zero", "exit 0", 0}, ExitCase{"Three", "exit 3", 3},
                      ExitCase{"Max", "exit 255", 255}, ExitCase{"SigKill", "kill -KILL $$", 137},
                      ExitCase{"SigTerm", "kill -TERM $$", 143}),
    [](const ::testing::TestParamInfo<ExitCase>& tp) { return std::string(tp.param.name); });

TEST_F(ProcessTest, NeverStartedIsInert) {
    Process p;
    EXPECT_FALSE(p.running());
    EXPECT_EQ(p.exitCode(), -1);
    EXPECT_EQ(p.wait(), -1);
    EXPECT_TRUE(p.takeLines().empty());
    p.kill();
}

TEST_F(ProcessTest, SecondStartIsRefused) {
    Process p;
    std::string error;
    ASSERT_TRUE(p.start(sh("exit 4"), {}, error)) << error;
    EXPECT_FALSE(p.start(sh("exit 0"), {}, error));
    EXPECT_EQ(error, "already started");
    EXPECT_EQ(p.wait(), 4);
}

// ---------------------------------------------------------------------------
// Start failures: exact texts, nothing left running, no descriptor left open.

TEST_F(ProcessTest, StartFailuresReportReasonAndLeakNothing) {
    struct Case {
        std::vector<std::string> args;
        fs::path workingDir;
        fs::path outputFile;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{}, {}, {}, "nothing to start"},
        {{"hbt-no-such-program-4f1c"},
         {},
         {},
         "cannot start hbt-no-such-program-4f1c (No such file or directory)"},
        {{"/bin/true"}, dir / "missing", {}, "cannot start /bin/true (No such file or directory)"},
        {{"/bin/true"},
         dir / "missing",
         dir / "log" / "out.txt",
         "cannot start /bin/true (No such file or directory)"},
        {{dir.string()}, {}, {}, "cannot start " + dir.string() + " (Permission denied)"},
        {{"/bin/true"}, {}, dir, "cannot write " + dir.string() + " (Is a directory)"},
    };
    const int fdsBefore = openFdCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Process p;
        Process::Options o;
        o.workingDir = c.workingDir;
        o.outputFile = c.outputFile;
        std::string error = "stale";
        EXPECT_FALSE(p.start(c.args, o, error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(p.running());
        EXPECT_EQ(p.exitCode(), -1);
        EXPECT_EQ(openFdCount(), fdsBefore);
    }
}

// A launcher started with its standard streams closed holds the pipes on
// descriptors 0-2: capture and exec-failure reports must still work.
TEST_F(ProcessTest, StartsWithTheLaunchersStandardStreamsClosed) {
    const fs::path result = dir / "result";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (int fd = 0; fd <= 2; ++fd) ::close(fd);
        std::string text, error;
        for (int i = 0; i < 2; ++i) {
            Process p;
            if (p.start({"sh", "-c", "read x; echo \"in=$x\"; echo err >&2"}, {}, error)) {
                p.wait();
                for (const std::string& l : p.takeLines()) text += l + ";";
            } else {
                text += "start failed: " + error + ";";
            }
        }
        Process missing;
        if (!missing.start({"hbt-no-such-program-4f1c"}, {}, error)) text += error;
        std::ofstream(result) << text;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(readFile(result), "in=;err;in=;err;cannot start hbt-no-such-program-4f1c (No such "
                                "file or directory)");
}

// ---------------------------------------------------------------------------
// Output file, standard input, inherited standard streams, environment.

TEST_F(ProcessTest, OutputFileFoldersCreatedAndTruncatedEachStart) {
    const fs::path out = dir / "run" / "logs" / "game.log";
    Process::Options o;
    o.outputFile = out;
    {
        Process p;
        std::string error;
        ASSERT_TRUE(p.start(sh("echo first run; echo oops >&2"), o, error)) << error;
        EXPECT_TRUE(collect(p).empty());
        EXPECT_EQ(p.exitCode(), 0);
    }
    EXPECT_EQ(readFile(out), "first run\noops\n");
    {
        Process p;
        std::string error;
        ASSERT_TRUE(p.start(sh("echo 2"), o, error)) << error;
        EXPECT_EQ(p.wait(), 0);
    }
    EXPECT_EQ(readFile(out), "2\n");
}

TEST_F(ProcessTest, CapturedStdinIsDevNull) {
    Process p;
    std::string error;
    // cat would block forever on an inherited terminal or pipe.
    ASSERT_TRUE(p.start(sh("cat; readlink /proc/self/fd/0"), {}, error)) << error;
    EXPECT_EQ(collect(p), std::vector<std::string>{"/dev/null"});
    EXPECT_EQ(p.exitCode(), 0);
}

TEST_F(ProcessTest, InheritStdioCapturesNothing) {
    const fs::path out = dir / "stdout.txt";
    int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    std::fflush(stdout);
    int saved = dup(1);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(file, 1), 1);
    close(file);

    Process p;
    Process::Options o;
    o.inheritStdio = true;
    o.outputFile = dir / "ignored.log";
    std::string error;
    bool started = p.start(sh("echo on the terminal"), o, error);
    std::vector<std::string> lines;
    if (started) lines = collect(p);
    dup2(saved, 1);
    close(saved);

    ASSERT_TRUE(started) << error;
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(readFile(out), "on the terminal\n");
    EXPECT_FALSE(fs::exists(dir / "ignored.log"));
}

TEST_F(ProcessTest, EnvOverridesReplaceExactNamesOnly) {
    setenv("HBT_T_PATH", "inherited", 1);
    setenv("HBT_T_PATHEXT", ".keep", 1);
    setenv("HBT_T_PA", "short", 1);
    Process p;
    Process::Options o;
    o.env = {{"HBT_T_PATH", "new"}, {"HBT_T_ADDED", "1"}};
    std::string error;
    bool started = p.start({"env"}, o, error);
    unsetenv("HBT_T_PATH");
    unsetenv("HBT_T_PATHEXT");
    unsetenv("HBT_T_PA");
    ASSERT_TRUE(started) << error;
    std::vector<std::string> lines = collect(p);
    ASSERT_GE(lines.size(), 2u);
    // Overrides come last, in their order.
    EXPECT_EQ(lines[lines.size() - 2], "HBT_T_PATH=new");
    EXPECT_EQ(lines.back(), "HBT_T_ADDED=1");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("HBT_T_PATH=", 0) == 0; }),
              1);
    auto has = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has("HBT_T_PATHEXT=.keep"));
    EXPECT_TRUE(has("HBT_T_PA=short"));
    EXPECT_TRUE(has(std::string("PATH=") + std::getenv("PATH")));
}

// Descriptors the launcher holds (one left inheritable on purpose, plus the
// pipe and eventfd of another running child) never reach a new child.
TEST_F(ProcessTest, NoDescriptorLeaksIntoChild) {
    int inheritable = open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    ASSERT_GE(inheritable, 3);
    Process other;
    std::string error;
    ASSERT_TRUE(other.start(sh("sleep 120"), {}, error)) << error;

    const std::vector<std::string> expected = {"0", "1", "2"};
    {
        Process p;
        ASSERT_TRUE(p.start({HBT_PROCESS_FDS_HELPER}, {}, error)) << error;
        std::vector<std::string> lines = collect(p);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, expected);
    }
    {
        Process::Options o;
        o.outputFile = dir / "fds.txt";
        Process p;
        ASSERT_TRUE(p.start({HBT_PROCESS_FDS_HELPER}, o, error)) << error;
        EXPECT_EQ(p.wait(), 0);
        std::vector<std::string> lines;
        std::istringstream in(readFile(o.outputFile));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, expected);
    }
    close(inheritable);
}

// ---------------------------------------------------------------------------
// Process groups and sessions per mode.

TEST_F(ProcessTest, ModesPlaceChildInGroupAndSession) {
    struct Case {
        const char* name;
        bool dieWithParent;
        bool inheritStdio;
        bool ownGroup;    // leader of its own process group
        bool ownSession;  // leader of a new session
    };
    const Case cases[] = {
        {"attached", true, true, false, false},
        {"captured", true, false, true, false},
        {"detached", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pidFile = dir / (std::string(c.name) + ".pid");
        Process::Options o;
        o.dieWithParent = c.dieWithParent;
        o.inheritStdio = c.inheritStdio;
        o.outputFile = dir / (std::string(c.name) + ".log");
        pid_t pid = 0;
        {
            Process p;
            std::string error;
            ASSERT_TRUE(
                p.start(sh("echo $$ > '" + pidFile.string() + "'; exec sleep 120"), o, error))
                << error;
            pid = waitForPidFile(pidFile);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(getpgid(pid) == pid, c.ownGroup);
            EXPECT_EQ(getpgid(pid) == getpgrp(), !c.ownGroup);
            EXPECT_EQ(getsid(pid) == pid, c.ownSession);
            EXPECT_EQ(getsid(pid) == getsid(0), !c.ownSession);
            if (!c.dieWithParent) ::kill(-pid, SIGKILL);  // a detached child survives destruction
        }
        EXPECT_TRUE(waitGone(pid));
    }
}

// ---------------------------------------------------------------------------
// Grandchildren, kill and destruction.

TEST_F(ProcessTest, GrandchildHoldingPipeSettlesAfterGrace) {
    auto p = std::make_unique<Process>();
    std::string error;
    const auto started = Clock::now();
    ASSERT_TRUE(p->start(sh("sleep 120 & echo $!; exit 0"), {}, error)) << error;
    std::vector<std::string> lines = collect(*p);
    // The grace period runs from the first sight of the reap, itself after the start.
    EXPECT_GE(Clock::now() - started, 2s);
    EXPECT_EQ(p->exitCode(), 0);
    ASSERT_EQ(lines.size(), 1u);
    const pid_t grandchild = std::atoi(lines[0].c_str());
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(goneOrZombie(grandchild));
    p.reset();  // the group still holds the grandchild and the pipe: both go
    EXPECT_TRUE(waitGone(grandchild));
}

TEST_F(ProcessTest, KillTerminatesWholeGroup) {
    Process p;
    std::string error;
    ASSERT_TRUE(p.start(sh("sleep 120 & echo $!; wait"), {}, error)) << error;
    std::vector<std::string> lines;
    ASSERT_TRUE(waitForLines(p, lines, 1));
    const pid_t grandchild = std::atoi(lines[0].c_str());
    ASSERT_GT(grandchild, 0);
    p.kill();
    EXPECT_EQ(settledCode(p), 143);
    EXPECT_TRUE(waitGone(grandchild));
}

TEST_F(ProcessTest, KillEscalatesToSigkillWhenTermIgnored) {
    Process p;
    std::string error;
    ASSERT_TRUE(p.start(sh("trap '' TERM; echo ready; sleep 120; echo survived"), {}, error))
        << error;
    std::vector<std::string> lines;
    ASSERT_TRUE(waitForLines(p, lines, 1));
    EXPECT_EQ(lines[0], "ready");
    const auto killed = Clock::now();
    p.kill();
    EXPECT_TRUE(p.running());  // kill returns at once
    append(lines, collect(p));
    EXPECT_EQ(p.exitCode(), 137);
    EXPECT_GE(Clock::now() - killed, 2s);
    EXPECT_EQ(lines, std::vector<std::string>{"ready"});
}

// Attached to the terminal the child shares our process group, so only the
// child itself may be signalled (the test process would die otherwise).
TEST_F(ProcessTest, KillAttachedChildSignalsOnlyTheChild) {
    const fs::path ready = dir / "ready";
    Process p;
    Process::Options o;
    o.inheritStdio = true;
    std::string error;
    ASSERT_TRUE(
        p.start(sh("trap '' TERM; echo $$ > '" + ready.string() + "'; exec sleep 120"), o, error))
        << error;
    ASSERT_GT(waitForPidFile(ready), 0);
    p.kill();
    EXPECT_EQ(settledCode(p), 137);
}

TEST_F(ProcessTest, DestroyKillsWholeGroup) {
    pid_t child = 0;
    pid_t grandchild = 0;
    {
        Process p;
        std::string error;
        ASSERT_TRUE(p.start(sh("sleep 120 & echo $!; echo $$; wait"), {}, error)) << error;
        std::vector<std::string> lines;
        ASSERT_TRUE(waitForLines(p, lines, 2));
        grandchild = std::atoi(lines[0].c_str());
        child = std::atoi(lines[1].c_str());
        ASSERT_GT(grandchild, 0);
        ASSERT_GT(child, 0);
    }
    EXPECT_TRUE(waitGone(child));
    EXPECT_TRUE(waitGone(grandchild));
}

TEST_F(ProcessTest, DetachedChildSurvivesDestruction) {
    const fs::path log = dir / "run" / "launcher_game.log";
    Process::Options o;
    o.dieWithParent = false;
    o.outputFile = log;
    pid_t pid = 0;
    {
        Process p;
        std::string error;
        ASSERT_TRUE(p.start(sh("echo $$; exec sleep 120"), o, error)) << error;
        pid = waitForPidFile(log);
        ASSERT_GT(pid, 0);
    }
    std::this_thread::sleep_for(200ms);  // room for a wrongly sent signal to land
    EXPECT_FALSE(goneOrZombie(pid));
    EXPECT_EQ(getsid(pid), pid);
    ::kill(-pid, SIGKILL);
    EXPECT_TRUE(waitGone(pid));
}

// The launcher dies without destroying its Process: the child gets SIGTERM,
// captured or attached (sharing the launcher's streams and group).
TEST_F(ProcessTest, ChildDiesWithParent) {
    for (const char* mode : {"captured", "attached"}) {
        SCOPED_TRACE(mode);
        Process p;
        std::string error;
        ASSERT_TRUE(p.start({HBT_PROCESS_ORPHAN_HELPER, mode}, {}, error)) << error;
        std::vector<std::string> lines = collect(p);
        ASSERT_EQ(p.exitCode(), 0);
        ASSERT_EQ(lines.size(), 1u);
        const pid_t orphan = std::atoi(lines[0].c_str());
        ASSERT_GT(orphan, 0);
        EXPECT_TRUE(waitGone(orphan));
    }
}

// ---------------------------------------------------------------------------
// The bounded queue: a child that writes faster than the owner takes waits
// for room, and every line still arrives, in order.

bool waitForFile(const fs::path& path) {
    const auto until = Clock::now() + kDeadline;
    while (!fs::exists(path)) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Fails at the first line that is not the next number of seq's count.
::testing::AssertionResult countsFrom1(const std::vector<std::string>& lines, std::size_t count) {
    if (lines.size() != count)
        return ::testing::AssertionFailure() << lines.size() << " lines, not " << count;
    for (std::size_t i = 0; i < count; ++i)
        if (lines[i] != std::to_string(i + 1))
            return ::testing::AssertionFailure() << "line " << i << " is " << lines[i];
    return ::testing::AssertionSuccess();
}

TEST_F(ProcessTest, FullQueueMakesTheChildWaitAndLosesNothing) {
    // About 15 MB of text and 16 MB of line ends: far more than the queue.
    constexpr std::size_t kLines = 2000000;
    const fs::path marker = dir / "written";
    Process p;
    std::string error;
    ASSERT_TRUE(
        p.start(sh("seq " + std::to_string(kLines) + "; : > '" + marker.string() + "'"), {}, error))
        << error;
    // Unhindered, seq would be done in a fraction of this.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(fs::exists(marker)) << "the child wrote everything into an unbounded queue";
    EXPECT_TRUE(p.running());
    EXPECT_TRUE(countsFrom1(collect(p), kLines));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(ProcessTest, TakesAtMostTheAskedLinesInOrder) {
    const fs::path marker = dir / "written";
    Process p;
    std::string error;
    ASSERT_TRUE(p.start(sh("seq 1000; : > '" + marker.string() + "'"), {}, error)) << error;
    ASSERT_TRUE(waitForFile(marker));
    std::vector<std::string> lines;
    const auto until = Clock::now() + kDeadline;
    while (lines.size() < 1000 && Clock::now() < until) {
        std::vector<std::string> some = p.takeLines(300);
        ASSERT_LE(some.size(), 300u);
        append(lines, std::move(some));
    }
    EXPECT_FALSE(p.hasLines());
    EXPECT_TRUE(countsFrom1(lines, 1000));
    // A partial take followed by a whole one still keeps the order.
    Process q;
    ASSERT_TRUE(q.start(sh("seq 10"), {}, error)) << error;
    std::vector<std::string> first;
    while (first.empty()) first = q.takeLines(3);
    std::vector<std::string> rest = collect(q);
    append(first, std::move(rest));
    EXPECT_TRUE(countsFrom1(first, 10));
}

// The two-second grace after the exit is for output that a descendant holds
// open, not for lines the owner has not taken yet. The child writes a little
// more than the queue holds (1 KiB lines, counted with their 8-byte end) and
// exits with the rest in the pipe, behind the full queue; the owner looks
// away for longer than the grace, and still gets every line.
TEST_F(ProcessTest, GraceWaitsForLinesNotYetTaken) {
    const std::size_t queueLines = Process::kMaxQueuedBytes / (1023 + sizeof(std::size_t)) + 1;
    const std::size_t lines = queueLines + 60;  // the pipe holds 64 more
    const fs::path marker = dir / "written";
    Process p;
    std::string error;
    ASSERT_TRUE(p.start(sh("awk 'BEGIN { for (i = 1; i <= " + std::to_string(lines) +
                           "; i++) printf \"%01023d\\n\", i }'; : > '" + marker.string() + "'"),
                        {}, error))
        << error;
    ASSERT_TRUE(waitForFile(marker));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(p.running());  // the exit is seen from here on
    std::this_thread::sleep_for(2500ms);
    std::vector<std::string> got = collect(p);
    ASSERT_EQ(got.size(), lines);
    for (std::size_t i = 0; i < lines; ++i) {
        ASSERT_EQ(got[i].size(), 1023u);
        ASSERT_EQ(std::atoll(got[i].c_str()), static_cast<long long>(i + 1));
    }
}

// A member of the group that ignores SIGTERM gets the SIGKILL 2 s later,
// also when it closed its output and the leader has exited: the leader stays
// unreaped until the killer has decided, so the group id cannot be reused.
TEST_F(ProcessTest, KillerSignalsTheGroupEvenAfterItsOutputEnded) {
    const struct {
        const char* name;
        const char* redirect;
    } cases[] = {
        {"output ended", " >/dev/null 2>&1 & wait"},
        {"output held", " & wait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pidFile = dir / (std::string(c.name) + ".pid");
        std::remove(pidFile.c_str());
        // The member, in the group and ignoring TERM, writes its pid once TERM
        // is ignored; the leader dies of the TERM.
        const std::string script =
            "(trap '' TERM; exec sh -c 'echo $$ > \"$0\"; exec sleep 120' '" + pidFile.string() +
            "')" + c.redirect;
        Process p;
        std::string error;
        ASSERT_TRUE(p.start(sh(script), {}, error)) << error;
        const pid_t member = waitForPidFile(pidFile);
        ASSERT_GT(member, 0);
        p.kill();
        EXPECT_EQ(settledCode(p), 143);
        EXPECT_TRUE(waitGone(member));
        if (!goneOrZombie(member)) ::kill(member, SIGKILL);
    }
}

// With SIGCHLD ignored the kernel reaps children itself and waitpid fails
// with ECHILD: the lost status must not read as success.
TEST_F(ProcessTest, UnreapableChildSettlesAsMinusOne) {
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
    Process p;
    std::string error;
    bool started = p.start(sh("exit 0"), {}, error);
    int code = started ? p.wait() : -2;
    sigaction(SIGCHLD, &saved, nullptr);
    ASSERT_TRUE(started) << error;
    EXPECT_EQ(code, -1);
    EXPECT_FALSE(p.running());
}

// ---------------------------------------------------------------------------
// Wake hook.

TEST_F(ProcessTest, WorkersCallWakeHook) {
    Process::callWakeHook();  // nothing installed: no call, no crash
    Process::setWakeHook(&countWake);
    {
        Process p;
        std::string error;
        ASSERT_TRUE(p.start(sh("echo x"), {}, error)) << error;
        EXPECT_EQ(collect(p), std::vector<std::string>{"x"});
    }
    // One chunk, the end of output, the reap.
    EXPECT_GE(wakeCount.load(), 3);

    Process::setWakeHook(nullptr);
    wakeCount = 0;
    {
        Process p;
        std::string error;
        ASSERT_TRUE(p.start(sh("echo y"), {}, error)) << error;
        EXPECT_EQ(collect(p), std::vector<std::string>{"y"});
    }
    EXPECT_EQ(wakeCount.load(), 0);
    Process::callWakeHook();
    EXPECT_EQ(wakeCount.load(), 0);
}

}  // namespace
