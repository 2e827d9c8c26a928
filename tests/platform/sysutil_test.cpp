#include "fixtures/test_files.h"
#include "platform/sysutil.h"
#include "platform/sysutil_internal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Saves and restores the environment variables a test changes, and gives it
// an empty temporary home.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hbt-sysutil-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        for (const char* name : kVars) {
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("HOME", root.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        for (auto& [name, v] : saved) {
            if (v)
                setenv(name, v->c_str(), 1);
            else
                unsetenv(name);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void writeUserDirs(const std::string& text) {
        fs::create_directories(root / ".config");
        std::ofstream(root / ".config" / "user-dirs.dirs", std::ios::binary) << text;
    }

    static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    fs::path root;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_F(FoldersTest, UserDirsFileLines) {
    struct Case {
        const char* file;
        std::string expected;  // relative to home unless absolute
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n", "Escritorio"},
        {"XDG_DESKTOP_DIR=/srv/desk\n", "/srv/desk"},
        // A quoted relative value is skipped; a later usable line still counts.
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"relative\"\nXDG_DESKTOP_DIR=\"$HOME/Later\"\n", "Later"},
        // Only an opening quote: it stays and the value is unusable.
        {"XDG_DESKTOP_DIR=\"$HOME/Open\n", "Desktop"},
        // A carriage return after the closing quote defeats the unquoting.
        {"XDG_DESKTOP_DIR=\"$HOME/Crlf\"\r\n", "Desktop"},
        // $HOME glued to more letters: the letters are joined to home.
        {"XDG_DESKTOP_DIR=$HOMEdesk\n", "desk"},
        {"XDG_DESKTOP_DIR=$HOME\n", ""},
        // Extra slashes after $HOME must not make the value absolute.
        {"XDG_DESKTOP_DIR=\"$HOME//x\"\n", "x"},
        {"XDG_DESKTOP_DIR=$HOME///\n", ""},
        // Leading blanks, comments and "export" make it another line.
        {"  XDG_DESKTOP_DIR=\"$HOME/Blank\"\n#XDG_DESKTOP_DIR=/c\nexport XDG_DESKTOP_DIR=/e\n",
         "Desktop"},
        // A key that is only a prefix of another key.
        {"XDG_DESKTOP_DIRX=/x\n", "Desktop"},
        {"", "Desktop"},
    };
    for (const Case& c : cases) {
        writeUserDirs(c.file);
        fs::path want = c.expected.starts_with("/") ? fs::path(c.expected) : root / c.expected;
        EXPECT_EQ(platform::userDir(platform::UserDir::Desktop), want) << "file: " << c.file;
    }
}

// Something other than a file in its place reads as no file, at once: a
// FIFO must not block the disc search (the alarm ends a hung test).
TEST_F(FoldersTest, UserDirsThatIsNoFileGivesTheFallback) {
    fs::create_directories(root / ".config");
    const fs::path file = root / ".config" / "user-dirs.dirs";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ::alarm(10);
    EXPECT_EQ(platform::userDir(platform::UserDir::Desktop), root / "Desktop");
    ::alarm(0);
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(platform::userDir(platform::UserDir::Documents), root / "Documents");
}

TEST_F(FoldersTest, UserDirKindsAndFallbacks) {
    writeUserDirs("XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
    EXPECT_EQ(platform::userDir(platform::UserDir::Downloads), root / "Descargas");
    EXPECT_EQ(platform::userDir(platform::UserDir::Documents), root / "Documentos");
    EXPECT_EQ(platform::userDir(platform::UserDir::Desktop), root / "Desktop");
    EXPECT_EQ(platform::userDir(platform::UserDir::DataHome), root / ".local/share");
    EXPECT_EQ(platform::userDir(static_cast<platform::UserDir>(7)), root);
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(platform::userDir(platform::UserDir::DataHome), fs::path("/srv/data"));
}

TEST_F(FoldersTest, RelativeOrEmptyBaseDirIsIgnored) {
    // The user-dirs file lives in ~/.config whatever a relative XDG_CONFIG_HOME says.
    writeUserDirs("XDG_DESKTOP_DIR=/from/home/config\n");
    fs::create_directories(root / "rel");
    std::ofstream(root / "rel" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=/from/rel\n";
    for (const char* value : {"rel", ""}) {
        setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(platform::userDir(platform::UserDir::Desktop), fs::path("/from/home/config"))
            << value;
        EXPECT_EQ(platform::xdgBaseDir("XDG_CONFIG_HOME", ".config"), root / ".config") << value;
    }
    setenv("XDG_CONFIG_HOME", (root / "rel").c_str(), 1);
    EXPECT_EQ(platform::userDir(platform::UserDir::Desktop), fs::path("/from/rel"));
}

TEST_F(FoldersTest, HomeWithoutHomeVariableComesFromPasswordDatabase) {
    // CI may run with or without a passwd entry for the user; either way the
    // result must be absolute and never the empty string.
    for (bool empty : {true, false}) {
        if (empty)
            setenv("HOME", "", 1);
        else
            unsetenv("HOME");
        fs::path home = platform::homeDir();
        ASSERT_TRUE(home.is_absolute()) << home;
        EXPECT_NE(home, root);
        EXPECT_EQ(platform::userDir(platform::UserDir::Desktop), home / "Desktop");
    }
}

TEST(ExePath, PointsAtThisTestProgram) {
    fs::path p = platform::exePath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.filename(), "platform_sysutil_test");
    EXPECT_TRUE(fs::exists(p));
}

TEST(ProcessInfo, IdAndCpuTime) {
    EXPECT_EQ(platform::processId(), static_cast<int>(getpid()));
    double before = platform::cpuSeconds();
    volatile double x = 0;
    for (int i = 0; i < 20000000; ++i) x = x + i * 0.5;
    double after = platform::cpuSeconds();
    EXPECT_GE(before, 0.0);
    EXPECT_GT(after, before);
}

// Runs `body` in a forked child and returns its exit status.
template <class F>
int inChild(F body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(RedirectOutput, SendsBothStreamsToTheFile) {
    char tmpl[] = "/tmp/hbt-redirect-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    fs::path log = dir / "out.log";
    std::ofstream(log) << "old contents that must be truncated\n";
    int rc = inChild([&] {
        if (!platform::redirectOutput(log)) return 1;
        std::printf("to stdout\n");
        std::fprintf(stderr, "to stderr\n");
        // Unbuffered: visible without a flush, even if we leave with _exit.
        return 0;
    });
    EXPECT_EQ(rc, 0);
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "to stdout\nto stderr\n");

    // A folder in the way: the open fails, nothing changes.
    fs::create_directories(dir / "blocked");
    rc = inChild([&] {
        bool ok = platform::redirectOutput(dir / "blocked");
        struct stat st;
        return (!ok && fstat(1, &st) == 0) ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    fs::remove_all(dir);
}

// A FIFO without a reader would block the open for ever: it is refused at
// once. With a reader it takes the output, and the streams block as usual
// (a write must not fail with EAGAIN when the reader is slow).
TEST(RedirectOutput, FifoWithAndWithoutAReader) {
    testfiles::TempDir tmp;
    const fs::path fifo = tmp.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int rc = inChild([&] {
        struct stat before {
        }, after{};
        if (::fstat(1, &before) != 0) return 2;
        if (platform::redirectOutput(fifo)) return 1;
        if (::fstat(1, &after) != 0 || after.st_ino != before.st_ino) return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    rc = inChild([&] {
        if (!platform::redirectOutput(fifo)) return 1;
        if ((fcntl(1, F_GETFL) & O_NONBLOCK) != 0) return 2;
        std::printf("through the fifo\n");
        return 0;
    });
    EXPECT_EQ(rc, 0);
    char buf[64] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf - 1), 17);
    EXPECT_STREQ(buf, "through the fifo\n");
    ::close(reader);

    // A device is written to, not truncated or refused.
    rc = inChild([] { return platform::redirectOutput("/dev/null") ? 0 : 1; });
    EXPECT_EQ(rc, 0);
}

// --out naming a name in a folder every account can write to: another
// account's link there is replaced by the log, and the user's file it
// points at is left alone; the user's own link to a device, and
// /dev/stdout (root's links ending at a pipe), are written through.
TEST(RedirectOutput, LinksOfAnotherAccountAreReplaced) {
    testfiles::TempDir tmp;
    constexpr uid_t kOther = 4242;
    const fs::path open = tmp.path / "shared";
    fs::create_directories(open);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const fs::path mine = tmp.path / "notes.txt";
    testfiles::writeText(mine, "the user's own\n");
    const fs::path log = open / "check.log";
    fs::create_symlink(mine, log);
    ASSERT_EQ(::lchown(log.c_str(), kOther, kOther), 0);
    int rc = inChild([&] {
        if (!platform::redirectOutput(log)) return 1;
        std::printf("the check's output\n");
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(testfiles::readText(mine), "the user's own\n");
    EXPECT_EQ(fs::symlink_status(log).type(), fs::file_type::regular);
    EXPECT_EQ(testfiles::readText(log), "the check's output\n");

    const fs::path toNull = open / "quiet.log";
    fs::create_symlink("/dev/null", toNull);
    rc = inChild([&] { return platform::redirectOutput(toNull) ? 0 : 1; });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(fs::is_symlink(toNull));

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    rc = inChild([&] {
        ::dup2(pipeFds[1], 1);
        if (!platform::redirectOutput("/dev/stdout")) return 1;
        std::fprintf(stderr, "into the pipe\n");
        return 0;
    });
    ::close(pipeFds[1]);
    EXPECT_EQ(rc, 0);
    char buf[64] = {};
    EXPECT_EQ(::read(pipeFds[0], buf, sizeof buf - 1), 14);
    ::close(pipeFds[0]);
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

// Started with stdout or stderr closed, the log takes that descriptor itself;
// it must stay open as the redirected stream.
TEST(RedirectOutput, WithAStandardStreamClosed) {
    testfiles::TempDir tmp;
    for (int closed : {1, 2}) {
        SCOPED_TRACE(closed);
        const fs::path log = tmp.path / ("out" + std::to_string(closed) + ".log");
        const int rc = inChild([&] {
            ::close(closed);
            if (!platform::redirectOutput(log)) return 1;
            if (std::printf("to stdout\n") < 0 || std::fprintf(stderr, "to stderr\n") < 0) return 2;
            // Both streams must survive an exec: a tool run on the terminal
            // writes to the log too.
            if ((fcntl(1, F_GETFD) & FD_CLOEXEC) || (fcntl(2, F_GETFD) & FD_CLOEXEC)) return 3;
            return 0;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(testfiles::readText(log), "to stdout\nto stderr\n");
    }
}

// Any mix of closed standard descriptors: each closed one is /dev/null after
// the call (open ones are kept), not close-on-exec, and the next descriptor
// opened lands above them.
TEST(OpenMissingStandardStreams, ClosedOnesBecomeDevNull) {
    testfiles::TempDir tmp;
    const fs::path keep = tmp.path / "kept";
    for (const std::vector<int>& closed : std::vector<std::vector<int>>{{0, 1, 2}, {1}, {0, 2}}) {
        SCOPED_TRACE(testing::PrintToString(closed));
        const int rc = inChild([&] {
            const int kept = ::open(keep.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            for (int fd = 0; fd <= 2; ++fd)
                if (std::find(closed.begin(), closed.end(), fd) == closed.end()) ::dup2(kept, fd);
            ::close(kept);
            for (int fd : closed) ::close(fd);
            platform::openMissingStandardStreams();
            struct stat devNull {};
            ::stat("/dev/null", &devNull);
            for (int fd = 0; fd <= 2; ++fd) {
                struct stat st {};
                if (::fstat(fd, &st) != 0) return 10 + fd;
                const bool isNull = st.st_rdev == devNull.st_rdev && S_ISCHR(st.st_mode);
                const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
                if (isNull != wasClosed) return 20 + fd;
                if (fcntl(fd, F_GETFD) & FD_CLOEXEC) return 30 + fd;
            }
            const int next = ::open("/dev/null", O_RDONLY);
            return next > 2 ? 0 : 40;
        });
        EXPECT_EQ(rc, 0);
    }
}

// A parent that ignored SIGCHLD before exec makes every waitpid fail with
// ECHILD; the start-up reset must bring waiting back.
TEST(ResetInheritedSignals, WaitingForAChildWorksAgain) {
    const int rc = inChild([] {
        std::signal(SIGCHLD, SIG_IGN);
        platform::resetInheritedSignals();
        const pid_t child = fork();
        if (child == 0) _exit(7);
        int status = 0;
        if (waitpid(child, &status, 0) != child) return 1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 7 ? 0 : 2;
    });
    EXPECT_EQ(rc, 0);
}

// Opens a few descriptors without close-on-exec in a child, runs `mark`, and
// reports through the exit status whether they all became close-on-exec.
int markedInChild(void (*mark)(), rlim_t limit = RLIM_INFINITY) {
    return inChild([&] {
        int fds[3];
        for (int& fd : fds) fd = open("/dev/null", O_RDONLY);
        int high = dup2(fds[0], 200);
        if (limit != RLIM_INFINITY) {
            struct rlimit rl;
            getrlimit(RLIMIT_NOFILE, &rl);
            rl.rlim_cur = limit;
            if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return 50;
        }
        mark();
        int marked = 0;
        for (int fd : {fds[0], fds[1], fds[2], high})
            if (fcntl(fd, F_GETFD) & FD_CLOEXEC) ++marked;
        bool stdioUntouched = !(fcntl(0, F_GETFD) & FD_CLOEXEC) &&
                              !(fcntl(1, F_GETFD) & FD_CLOEXEC) &&
                              !(fcntl(2, F_GETFD) & FD_CLOEXEC);
        return stdioUntouched ? marked : 100;
    });
}

TEST(MarkFdsCloexec, MarksEverythingAboveStdio) {
    EXPECT_EQ(markedInChild(platform::markFdsCloexec), 4);
    EXPECT_EQ(markedInChild(platform::markFdsCloexecFallback), 4);
}

TEST(MarkFdsCloexec, FallbackFollowsTheDescriptorLimit) {
    // Limit 3: nothing is visited. Limit 150: descriptor 200 lies beyond it.
    EXPECT_EQ(markedInChild(platform::markFdsCloexecFallback, 3), 0);
    EXPECT_EQ(markedInChild(platform::markFdsCloexecFallback, 150), 3);
}

TEST(WaitPidExit, ReturnsForGoneZombieAndTimeout) {
    using clock = std::chrono::steady_clock;
    auto elapsed = [](auto start) {
        return std::chrono::duration<double>(clock::now() - start).count();
    };

    // A process id above pid_max never exists.
    auto t = clock::now();
    platform::waitPidExit(4194304ull * 4, 30);
    EXPECT_LT(elapsed(t), 5.0);

    // A zombie: the child has exited, nobody reaped it yet.
    pid_t zombie = fork();
    if (zombie == 0) _exit(0);
    while (true) {
        siginfo_t info{};
        if (waitid(P_PID, zombie, &info, WEXITED | WNOWAIT) == 0) break;
    }
    t = clock::now();
    platform::waitPidExit(static_cast<std::uint64_t>(zombie), 30);
    EXPECT_LT(elapsed(t), 5.0);
    waitpid(zombie, nullptr, 0);

    // A running process: the wait gives up after the timeout.
    pid_t sleeper = fork();
    if (sleeper == 0) {
        pause();
        _exit(0);
    }
    t = clock::now();
    platform::waitPidExit(static_cast<std::uint64_t>(sleeper), 0.3);
    double took = elapsed(t);
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 10.0);
    // A zero timeout does not wait at all.
    t = clock::now();
    platform::waitPidExit(static_cast<std::uint64_t>(sleeper), 0);
    EXPECT_LT(elapsed(t), 0.045);  // one poll would take 50 ms
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

TEST(WaitPidExit, StateIsReadAfterTheLastParenthesis) {
    // A command name "x) R (" would fool a reader that takes the first ')'.
    char tmpl[] = "/tmp/hbt-comm-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path link = fs::path(tmpl) / "x) R (";
    fs::create_symlink("/bin/sleep", link);
    pid_t pid = fork();
    if (pid == 0) {
        execl(link.c_str(), link.c_str(), "30", (char*)nullptr);
        _exit(127);
    }
    // Wait until the exec has renamed the process.
    std::string comm;
    for (int i = 0; i < 200 && comm.find(')') == std::string::npos; ++i) {
        usleep(10000);
        std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
        std::getline(f, comm);
    }
    ASSERT_NE(comm.find(')'), std::string::npos);
    kill(pid, SIGSTOP);  // state 'T': still alive, so the wait must run out
    auto t = std::chrono::steady_clock::now();
    platform::waitPidExit(static_cast<std::uint64_t>(pid), 0.2);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), 0.15);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    fs::remove_all(tmpl);
}

}  // namespace
