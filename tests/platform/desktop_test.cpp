/*
 * Drives the desktop integration (detached start, xdg-open, desktop entry, terminal) against stub
 * programs and compares what those stubs were called with. A fixture test fills a temporary bin
 * folder, points PATH and the record variable at folders of its own, calls the platform function,
 * then reads the records back. Programs start detached, so a record may appear after the call has
 * returned: tests that expect a call wait for its record, and tests that expect none settle first
 * and then look. The helpers for the desktop entry undo its escaping step by step, so written
 * values are checked both as text and as a reader would see them.
 */
#include "platform/desktop.h"
#include "tests/platform/stub_programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using stubs::Record;

namespace {

// Tail that terminalArgs puts after the user's command. It starts with a semicolon, not with &&,
// so the prompt also appears when the command failed; "make" becomes "make; echo; echo 'Done.
// ...'; read _".
const std::string kPrompt =
    "; echo; echo 'Done. Press Enter to close, then Check again in the launcher.'; read _";

// A temporary home, data home and PATH holding only stand-in programs. Every
// test also checks that it left no child process behind: this binary starts
// no children of its own, so any child left is one that was not reaped.
class DesktopTest : public ::testing::Test {
protected:
    // Each variable changed here is also in the list given to env below; a new one has to be added
    // in both places. The home and data folders are only named, not created, so code that writes
    // there has to create them.
    void SetUp() override {
        ASSERT_FALSE(tmp.path.empty());
        root = tmp.path;
        bin = root / "bin";
        rec = root / "rec";
        fs::create_directories(bin);
        fs::create_directories(rec);
        setenv("PATH", bin.c_str(), 1);
        setenv(stubs::kRecordVar, rec.c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("TERMINAL");
    }
    // waitpid with WNOHANG returns 0 for a child that still runs and a pid for one that has ended,
    // so only -1 together with ECHILD proves that there is no child at all.
    void TearDown() override {
        // Detached programs are not children of this process, so killing them needs no wait here.
        // Without this each would live on until its sleep ends.
        for (pid_t p : sleepers) ::kill(p, SIGKILL);
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD) << "a child process was left behind";
    }

    // Waits for count records but returns the arguments of the first one only. An empty list means
    // that nothing was recorded, which makes a comparison fail without indexing into nothing.
    std::vector<std::string> recorded(const std::string& program, size_t count = 1) {
        std::vector<Record> r = stubs::waitForRecords(rec, program, count);
        return r.empty() ? std::vector<std::string>{} : r[0].argv;
    }

    testfiles::EnvGuard env{
        {"PATH", stubs::kRecordVar, "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TERMINAL"}};
    testfiles::TempDir tmp{"desktop"};
    fs::path root, bin, rec;
    // Pids of detached programs still running, which TearDown kills. A test adds a pid as soon as
    // it knows it, so a later failed assertion cannot leave the program running.
    std::vector<pid_t> sleepers;
};

// --- detached start ---

TEST_F(DesktopTest, SpawnFailsWhenTheProgramCannotBeExecuted) {
    // Found on PATH but without an execute bit, so the lookup succeeds where the exec does not.
    testfiles::writeFile(bin / "notexec", "#!/bin/sh\nexit 0\n", 0644);
    fs::create_directories(bin / "adir");
    // The script itself is executable and only its interpreter is missing, so the failure shows up
    // no earlier than the exec.
    testfiles::writeFile(bin / "badinterp", "#!/nonexistent/interpreter\n", 0755);
    const std::vector<std::vector<std::string>> cases = {
        {"no-such-program"},
        {"notexec"},
        {"adir"},
        {"badinterp"},
        {(root / "missing" / "prog").string()},
        {""},
        {},
    };
    // The child check is repeated for each case, because TearDown could only tell that some case
    // left a child, not which one.
    for (const auto& args : cases) {
        EXPECT_FALSE(platform::spawnDetached(args)) << (args.empty() ? "(empty list)" : args[0]);
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << (args.empty() ? "(empty list)" : args[0]);
    }
}

// The started program: own session, not our child, standard streams on the
// null device, no descriptor of ours, default SIGPIPE and no blocked signals,
// our folder and environment. It then sleeps, so spawnDetached returning at
// all shows that the errno pipe did not stay open into the program.
TEST_F(DesktopTest, SpawnedProgramIsFullyDetached) {
    // The pid is written under a temporary name and then renamed, so the reader cannot see a
    // half-written number. The final exec keeps the pid, so $$ is also the pid of sleep. The tools
    // are named by full path because PATH holds only the bin folder.
    testfiles::writeFile(
        bin / "probe",
        "#!/bin/sh\necho $$ > \"$HBT_STUB_RECORDS/pid.tmp\"\n"
        "/bin/mv \"$HBT_STUB_RECORDS/pid.tmp\" \"$HBT_STUB_RECORDS/pid\"\nexec /bin/sleep 60\n",
        0755);
    setenv("HBT_SPAWN_MARKER", "marker-value", 1);
    int leak = ::open((root / "leak-marker").c_str(), O_RDWR | O_CREAT, 0600);  // not close-on-exec
    ASSERT_GE(leak, 0);
    // An ignored signal and a blocked signal mask both survive an exec. They are set here so that
    // the checks on SigIgn and SigBlk below fail unless the start resets them.
    sighandler_t oldPipe = signal(SIGPIPE, SIG_IGN);
    sigset_t block, oldMask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, &oldMask);

    // The program sleeps for 60 seconds, so returning in under 20 shows that the call did not wait
    // for it to end. The wide margin allows for a slow machine.
    auto start = std::chrono::steady_clock::now();
    bool ok = platform::spawnDetached({"probe", "one arg"});
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The process state is put back before the first assertion, since ASSERT_TRUE leaves the
    // function and later tests would otherwise run with SIGPIPE ignored and SIGUSR1 blocked. The
    // marker variable is not in env's list, so it too is removed by hand.
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    signal(SIGPIPE, oldPipe);
    ::close(leak);
    unsetenv("HBT_SPAWN_MARKER");
    ASSERT_TRUE(ok);
    EXPECT_LT(seconds, 20.0);

    pid_t pid = 0;
    // Polls for up to 750 times 20 ms, about 15 seconds. While the file is absent the read fails
    // and pid stays 0, which keeps the loop going.
    for (int i = 0; i < 750 && pid == 0; ++i) {
        std::ifstream(rec / "pid") >> pid;
        if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(pid, 0);
    sleepers.push_back(pid);
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::string comm;
    // Until the script reaches its last line the process is still the shell, which may hold its
    // script open. Waiting for the name "sleep" makes the descriptor list below that of the final
    // program.
    for (int i = 0; i < 750; ++i) {
        comm = testfiles::readText(proc / "comm");
        if (comm == "sleep\n") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(comm, "sleep\n");

    // Fields after the command name: state, ppid, pgrp, session.
    std::string stat = testfiles::readText(proc / "stat");
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // split is made at the last one. From "77 (sleep) S 1 77 77" this leaves "S 1 77 77".
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    // The new parent may be init or another process that adopts orphans, so the test only asks
    // that it is not this one.
    EXPECT_NE(ppid, static_cast<long>(getpid()));
    EXPECT_NE(session, static_cast<long>(getsid(0)));
    EXPECT_NE(pgrp, static_cast<long>(getpgrp()));

    std::vector<std::string> fds;
    std::error_code ec;
    // If the folder cannot be read, the error code form yields no entries, and the empty list then
    // fails the comparison below.
    for (const auto& e : fs::directory_iterator(proc / "fd", ec)) {
        fds.push_back(e.path().filename().string() + " -> " +
                      fs::read_symlink(e.path(), ec).string());
    }
    std::sort(fds.begin(), fds.end());
    // Comparing the whole list also catches the descriptor opened above without close-on-exec,
    // which would show up as a fourth entry.
    EXPECT_EQ(fds,
              (std::vector<std::string>{"0 -> /dev/null", "1 -> /dev/null", "2 -> /dev/null"}));

    std::string status = testfiles::readText(proc / "status");
    // Reads one hexadecimal signal mask; the 2 skips the colon and the tab after the name. A
    // missing line gives all ones, so the checks below fail instead of passing on absent data.
    auto mask = [&](const char* name) {
        size_t at = status.find(std::string(name) + ":\t");
        return at == std::string::npos
                   ? ~0ull
                   : std::stoull(status.substr(at + std::strlen(name) + 2), nullptr, 16);
    };
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13, so the bit tested is 0x1000. Other ignored
    // signals are not this test's concern.
    EXPECT_EQ(mask("SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(mask("SigBlk"), 0u);

    EXPECT_EQ(fs::read_symlink(proc / "cwd", ec), fs::current_path());
    std::string environ = testfiles::readText(proc / "environ");
    // Entries in environ end with a NUL, so including it in the search rules out a longer value
    // that merely starts with the expected one.
    EXPECT_NE(environ.find(std::string("HBT_SPAWN_MARKER=marker-value") + '\0'), std::string::npos);
}

TEST_F(DesktopTest, SpawnPassesTheArgumentsUnchanged) {
    stubs::installRecorder(bin, "rec");
    // Arguments that a shell or a join with blanks would alter: an empty one, one with a blank,
    // one with a line break, a variable reference and quote characters. Equality shows that they
    // went to exec as a plain list.
    const std::vector<std::string> args = {"rec",         "",      "two words", "-x",
                                           "line\nbreak", "$HOME", "'\"`\\"};
    ASSERT_TRUE(platform::spawnDetached(args));
    EXPECT_EQ(recorded("rec"), args);
}

// --- opening folders, files and links ---

TEST_F(DesktopTest, OpenPathCreatesTheFolderBeforeOpeningIt) {
    stubs::installRecorder(bin, "xdg-open");
    const fs::path folder = root / "new" / "nested folder";
    platform::openPath(folder);
    std::vector<Record> r = stubs::waitForRecords(rec, "xdg-open", 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].argv, (std::vector<std::string>{"xdg-open", folder.string()}));
    // Looking at the disk now would not tell whether the folder was made before or after the
    // program started; the kind recorded by the stub does.
    EXPECT_EQ(r[0].firstArgKind, "dir");
}

TEST_F(DesktopTest, OpenPathOnAFileOrBlockedFolderStillOpensIt) {
    stubs::installRecorder(bin, "xdg-open");
    const fs::path file = root / "existing.txt";
    testfiles::writeFile(file, "x");
    // No folder can be created below a regular file. The test expects the failed creation to be
    // ignored and xdg-open to be run with that path all the same.
    const fs::path blocked = file / "sub";  // a file stands where a folder would go
    platform::openPath(file);
    platform::openPath(blocked);
    std::vector<Record> r = stubs::waitForRecords(rec, "xdg-open", 2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].argv, (std::vector<std::string>{"xdg-open", file.string()}));
    EXPECT_EQ(r[0].firstArgKind, "file");
    EXPECT_EQ(r[1].argv, (std::vector<std::string>{"xdg-open", blocked.string()}));
    EXPECT_EQ(r[1].firstArgKind, "none");
    // The failed attempt to create a folder must not have replaced the file that was in its way.
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(DesktopTest, OpenFileCreatesNothing) {
    stubs::installRecorder(bin, "xdg-open");
    const fs::path missing = root / "not here" / "log.txt";
    platform::openFile(missing);
    std::vector<Record> r = stubs::waitForRecords(rec, "xdg-open", 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].argv, (std::vector<std::string>{"xdg-open", missing.string()}));
    // Unlike openPath, openFile must not create the parent folder either, although xdg-open is
    // still given the missing path.
    EXPECT_FALSE(fs::exists(root / "not here"));
}

TEST(WebAddress, OnlyHttpAndHttpsAddressesPass) {
    struct Case {
        std::string text;
        bool passes;
    } cases[] = {
        {"https://example.org/releases/v1.2?tab=notes#top", true},
        {"http://localhost:8080/", true},
        {"HTTPS://Example.org", true},
        {"https://example.org/caf\xc3\xa9", true},
        {"", false},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"https:/example.org", false},
        {"https:example.org", false},
        {"https://?q", false},
        {"file:///etc/passwd", false},
        {"/home/user/Downloads/tool.sh", false},
        {"tool.sh", false},
        {"-e", false},
        {"--help", false},
        {"-https://example.org", false},
        {" https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--manual", false},
        {"https://example.org/\t", false},
        {"https://example.org/\x7f", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"httpx://example.org", false},
        {"steam://run/1", false},
        {"mailto:someone@example.org", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isWebAddress(c.text), c.passes) << '"' << c.text << '"';
}

TEST_F(DesktopTest, OpenStringHandsOnlyWebAddressesToXdgOpen) {
    stubs::installRecorder(bin, "xdg-open");
    // "tool.sh" exists on PATH, so running the string as a program instead of opening it would
    // leave a record too.
    stubs::installRecorder(bin, "tool.sh");
    // The refused strings go first and the accepted one last. Once the accepted one has been
    // recorded, the settle below gives any wrongly started earlier call time to show up in the
    // summary.
    for (const char* refused : {"file:///etc/passwd", "/etc/passwd", "tool.sh", "-e", "--manual",
                                "steam://run/1", "https://example.org/\n-x", ""})
        platform::openString(refused);
    platform::openString("https://example.org/whats-new");
    std::vector<Record> r = stubs::waitForRecords(rec, "xdg-open", 1);
    stubs::settle();
    EXPECT_EQ(stubs::summary(rec),
              (std::vector<std::string>{"xdg-open https://example.org/whats-new"}));
}

// --- desktop entry ---

// Undoes the escaping of a string value: \s \n \t \r \\.
std::string unescapeString(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char n = v[++i];
        switch (n) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            // An unknown escape keeps its backslash. This matters to execProgram, where a
            // backslash escaped only once would still reach the quoting step.
            out += '\\';
            out += n;
            break;
        }
    }
    return out;
}

// Reads an Exec value the way a desktop does: string unescaping, then "%%",
// then one double-quoted argument whose backslash escapes " ` $ and \.
// Returns "<malformed>" when the value is not exactly one quoted argument.
std::string execProgram(const std::string& value) {
    // The order is the reverse of writing. For the program /opt/a$b the file holds "/opt/a\\$b"
    // with its quotes; string unescaping leaves "/opt/a\$b", and removing the quotes and the inner
    // backslash gives back /opt/a$b.
    std::string s = unescapeString(value);
    std::string fields;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Only a doubled percent sign stands for itself. A single one, also at the end of the
            // value, counts as a field code and makes the value malformed.
            if (i + 1 < s.size() && s[i + 1] == '%') {
                fields += '%';
                ++i;
                continue;
            }
            return "<malformed>";  // a field code
        }
        fields += s[i];
    }
    // The length test comes first because a lone quote would be both the front and the back
    // character.
    if (fields.size() < 2 || fields.front() != '"' || fields.back() != '"') return "<malformed>";
    std::string out;
    // Runs over the characters between the two outer quotes only.
    for (size_t i = 1; i + 1 < fields.size(); ++i) {
        char c = fields[i];
        if (c == '\\') {
            // A backslash right before the last quote would escape the closing quote itself. In
            // "a\" the length is 4 and the backslash is at index 2, so 2 + 2 reaches the length
            // and the value is refused.
            if (i + 2 >= fields.size()) return "<malformed>";
            char n = fields[++i];
            if (n != '"' && n != '`' && n != '$' && n != '\\') return "<malformed>";
            out += n;
        } else if (c == '"' || c == '`' || c == '$') {
            return "<malformed>";  // must have been escaped
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

std::string valueOf(const std::string& text, const std::string& key) {
    // Takes the first line that starts with the key and an equals sign. The marker for a missing
    // key differs from an empty result, which a line with nothing after the sign would give.
    for (const std::string& l : lines(text))
        if (l.rfind(key + "=", 0) == 0) return l.substr(key.size() + 1);
    return "<absent>";
}

// Adds a recorder for gio and the paths of the two copies of the entry. Only the install folder is
// created: the Desktop and applications folders are left out on purpose, so a successful install
// also shows that missing parent folders are made.
class DesktopEntryTest : public DesktopTest {
protected:
    void SetUp() override {
        // Has to run first, because it sets root and bin, which the lines below build on.
        DesktopTest::SetUp();
        stubs::installRecorder(bin, "gio");
        entry = root / "home" / "Desktop" / "crn-pct-launcher.desktop";
        menuCopy = root / "data" / "applications" / "crn-pct-launcher.desktop";
        install = root / "install";
        fs::create_directories(install);
    }
    // Permission bits including setuid, setgid and sticky, so 0755 means exactly that. A file that
    // cannot be examined gives 0, which matches no expected mode.
    static unsigned modeOf(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    fs::path entry, menuCopy, install;
};

TEST_F(DesktopEntryTest, WritesBothCopiesMakesThemExecutableAndTrustsTheFirst) {
    testfiles::writeFile(install / "launcher" / "launcher.png", "png");
    const fs::path exe = root / "HBTLauncher.AppImage";
    std::string error;
    ASSERT_TRUE(platform::installDesktopEntry(entry, exe, install,
                                              "CRN: Harbor Bay Tales (PC port) - launcher", error))
        << error;
    // The whole file is compared, so the order of the lines and the final line break count as
    // well. The program path is quoted in Exec, while Path and Icon are written without quotes;
    // the program itself does not exist and need not.
    const std::string expected = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=CRN: Harbor Bay Tales\n"
                                 "Comment=CRN: Harbor Bay Tales (PC port) - launcher\n"
                                 "Exec=\"" +
                                 exe.string() +
                                 "\"\n"
                                 "Path=" +
                                 install.string() +
                                 "\n"
                                 "Icon=" +
                                 (install / "launcher" / "launcher.png").string() +
                                 "\n"
                                 "Terminal=false\n"
                                 "Categories=Game;\n"
                                 "StartupWMClass=HBTLauncher\n";
    EXPECT_EQ(testfiles::readText(entry), expected);
    EXPECT_EQ(testfiles::readText(menuCopy), expected);
    EXPECT_EQ(modeOf(entry), 0755u);
    EXPECT_EQ(modeOf(menuCopy), 0755u);
    // gio is asked to mark the desktop copy, whose path is the third argument, and not the menu
    // copy.
    EXPECT_EQ(recorded("gio"), (std::vector<std::string>{"gio", "set", entry.string(),
                                                         "metadata::trusted", "true"}));
}

TEST_F(DesktopEntryTest, IconLineOnlyForAnExistingRegularFile) {
    struct Case {
        const char* what;
        bool listed;
    } cases[] = {
        {"missing", false}, {"folder", false}, {"link to a file", true}, {"dangling link", false}};
    const fs::path icon = install / "launcher" / "launcher.png";
    for (const Case& c : cases) {
        std::error_code ec;
        // Clears what the previous case put at the icon's path. The entry itself stays, so each
        // install also has to overwrite the file of the case before.
        fs::remove_all(install / "launcher", ec);
        fs::create_directories(install / "launcher");
        std::string what = c.what;
        if (what == "folder") fs::create_directories(icon);
        if (what == "link to a file") {
            testfiles::writeFile(root / "real.png", "png");
            fs::create_symlink(root / "real.png", icon);
        }
        if (what == "dangling link") fs::create_symlink(root / "gone.png", icon);
        std::string error;
        ASSERT_TRUE(platform::installDesktopEntry(entry, "/opt/hbt", install, "c", error)) << error;
        // A link to a file counts as a file, and the line then names the link and not its target.
        // A folder or a dangling link at that path drops the line but does not fail the install.
        EXPECT_EQ(valueOf(testfiles::readText(entry), "Icon"),
                  c.listed ? icon.string() : "<absent>")
            << c.what;
    }
}

TEST_F(DesktopEntryTest, ValuesAreEscapedSoADesktopReadsThemBack) {
    // Exec is escaped twice. Quoting puts a backslash before a double quote, backquote, dollar
    // sign or backslash, and the string rules then double each backslash: one backslash in the
    // path ends up as four in the file, and a dollar sign as two backslashes and the sign. A
    // percent sign is only doubled.
    struct Case {
        std::string exe;
        std::string execValue;  // as written
    } cases[] = {
        {"/opt/My Games/HBT Launcher", "\"/opt/My Games/HBT Launcher\""},
        {"/opt/a$b", "\"/opt/a\\\\$b\""},
        {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"/opt/a`b", "\"/opt/a\\\\`b\""},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"/opt/100%", "\"/opt/100%%\""},
        {"/opt/%f %U", "\"/opt/%%f %%U\""},
        {"/opt/x\\$\"`%\\\\", "\"/opt/x\\\\\\\\\\\\$\\\\\"\\\\`%%\\\\\\\\\\\\\\\\\""},
        {"/opt/\xc3\x91"
         "and\xc3\xba ~'s",
         "\"/opt/\xc3\x91"
         "and\xc3\xba ~'s\""},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(platform::installDesktopEntry(entry, c.exe, install, "c", error)) << error;
        const std::string value = valueOf(testfiles::readText(entry), "Exec");
        // The first check pins the exact bytes; the second proves that they read back as the path,
        // so a mistake in the expected text would show as well.
        EXPECT_EQ(value, c.execValue) << c.exe;
        EXPECT_EQ(execProgram(value), c.exe);
    }

    // Path takes only the string escaping: a backslash is doubled and a trailing blank becomes \s
    // so that it is not lost, while dollar and percent signs stay as they are, since quoting and
    // field codes belong to Exec.
    struct DirCase {
        std::string name;
        std::string pathValueTail;
    } dirs[] = {
        {"plain dir", "plain dir"},
        {"back\\slash", "back\\\\slash"},
        {"trailing ", "trailing\\s"},
        {"dollar$ and %", "dollar$ and %"},
    };
    for (const DirCase& d : dirs) {
        const fs::path dir = root / d.name;
        // The icon has to exist for an Icon line to be written, which is then read back below.
        testfiles::writeFile(dir / "launcher" / "launcher.png", "png");
        std::string error;
        ASSERT_TRUE(platform::installDesktopEntry(entry, "/opt/hbt", dir, "c", error)) << error;
        const std::string text = testfiles::readText(entry);
        EXPECT_EQ(valueOf(text, "Path"), root.string() + "/" + d.pathValueTail);
        EXPECT_EQ(unescapeString(valueOf(text, "Path")), dir.string());
        EXPECT_EQ(unescapeString(valueOf(text, "Icon")),
                  (dir / "launcher" / "launcher.png").string());
    }
}

TEST_F(DesktopEntryTest, ControlCharactersAreRefusedAndNothingIsWritten) {
    // A line break inside a value would end it and start a line of its own, such as a second Exec.
    // Tab, line feed and carriage return do have escapes in string values, yet they are refused
    // here like the other control characters.
    struct Case {
        const char* what;
        std::string exe, dir, comment;
    } cases[] = {
        {"newline in the program", "/opt/hbt\nExec=/tmp/evil", "/opt/i", "c"},
        {"carriage return in the program", "/opt/hbt\r", "/opt/i", "c"},
        {"tab in the program", "/opt/h\tbt", "/opt/i", "c"},
        {"escape in the program", "/opt/h\x1b[0mbt", "/opt/i", "c"},
        {"delete in the program", "/opt/h\x7f", "/opt/i", "c"},
        {"newline in the install folder", "/opt/hbt", "/opt/i\nTerminal=true", "c"},
        {"newline in the comment", "/opt/hbt", "/opt/i", "c\nExec=/tmp/evil"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(platform::installDesktopEntry(entry, c.exe, c.dir, c.comment, error))
            << c.what;
        EXPECT_NE(error.find("control character"), std::string::npos) << c.what << ": " << error;
        // The cases share both target paths, so a file written by one refused call would be
        // noticed at once.
        EXPECT_FALSE(fs::exists(entry)) << c.what;
        EXPECT_FALSE(fs::exists(menuCopy)) << c.what;
    }
    // gio ran only for the one entry that was written.
    const fs::path good = root / "good.desktop";
    std::string error;
    ASSERT_TRUE(platform::installDesktopEntry(good, "/opt/hbt", install, "c", error)) << error;
    // Waits for the call that must come, then settles so that a late call from a refused case
    // would appear in the summary too.
    recorded("gio");
    stubs::settle();
    EXPECT_EQ(stubs::summary(rec),
              (std::vector<std::string>{"gio set " + good.string() + " metadata::trusted true"}));
}

TEST_F(DesktopEntryTest, UnwritableEntryFailsBeforeTheCopyAndGio) {
    // The two failures differ in kind: first the target itself is a folder, then its parent is a
    // regular file. Both have to end with the same message naming the entry and before any later
    // step.
    fs::create_directories(entry);  // a folder where the file should go
    std::string error;
    EXPECT_FALSE(platform::installDesktopEntry(entry, "/opt/hbt", install, "c", error));
    EXPECT_EQ(error, "cannot write " + entry.string());
    EXPECT_FALSE(fs::exists(menuCopy));

    const fs::path blockedParent = root / "afile" / "crn-pct-launcher.desktop";
    testfiles::writeFile(root / "afile", "x");
    error.clear();
    EXPECT_FALSE(platform::installDesktopEntry(blockedParent, "/opt/hbt", install, "c", error));
    EXPECT_EQ(error, "cannot write " + blockedParent.string());
    EXPECT_FALSE(fs::exists(menuCopy));
    stubs::settle();
    EXPECT_TRUE(stubs::records(rec).empty());
}

TEST_F(DesktopEntryTest, FailedMenuCopyStillSucceeds) {
    // A file stands where the menu folder should be, so the second copy cannot be written. That
    // copy is optional: the desktop entry alone decides the result, and gio still runs with its
    // full five arguments.
    testfiles::writeFile(root / "data" / "applications", "not a folder");
    std::string error;
    EXPECT_TRUE(platform::installDesktopEntry(entry, "/opt/hbt", install, "c", error)) << error;
    EXPECT_TRUE(fs::is_regular_file(entry));
    EXPECT_EQ(recorded("gio").size(), 5u);
}

TEST_F(DesktopEntryTest, MenuCopyFallsBackToTheHomeDataFolder) {
    // A relative data home is treated like an unset one. The cast gives both list elements the
    // same type, without which the loop could not deduce one.
    for (const char* dataHome : {static_cast<const char*>(nullptr), "relative/data"}) {
        if (dataHome)
            setenv("XDG_DATA_HOME", dataHome, 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // Removes the copy of the previous round, so the second round cannot pass on a file left
        // by the first.
        fs::remove_all(root / "home" / ".local", ec);
        std::string error;
        ASSERT_TRUE(platform::installDesktopEntry(entry, "/opt/hbt", install, "c", error)) << error;
        const fs::path copy =
            root / "home" / ".local" / "share" / "applications" / "crn-pct-launcher.desktop";
        EXPECT_EQ(testfiles::readText(copy), testfiles::readText(entry))
            << (dataHome ? dataHome : "unset");
        EXPECT_EQ(modeOf(copy), 0755u);
    }
}

// --- terminal ---

struct TerminalCandidate {
    const char* program;
    // What goes between the program and the command. It is empty for terminals that take the
    // command directly after their own name.
    std::vector<std::string> option;
};

// The order is part of what is tested: it has to match the order in which runInTerminal tries its
// candidates, so adding or moving one there means the same change here.
const TerminalCandidate kTerminals[] = {
    {"x-terminal-emulator", {"-e"}},
    {"gnome-terminal", {"--"}},
    {"kgx", {"--"}},
    {"konsole", {"-e"}},
    {"xfce4-terminal", {"-x"}},
    {"mate-terminal", {"-x"}},
    {"alacritty", {"-e"}},
    {"kitty", {}},
    {"foot", {}},
    {"xterm", {"-e"}},
};

std::vector<std::string> terminalArgs(const std::string& program,
                                      const std::vector<std::string>& option,
                                      const std::string& command) {
    // For xterm with -e and the command "make" this gives xterm, -e, sh, -c and one last argument
    // that holds "make" followed by the prompt.
    std::vector<std::string> v{program};
    v.insert(v.end(), option.begin(), option.end());
    v.insert(v.end(), {"sh", "-c", command + kPrompt});
    return v;
}

// With candidate i and every later one installed, candidate i is the one run,
// with its own arguments; the earlier ones were looked for and skipped.
TEST_F(DesktopTest, TerminalCandidatesInOrder) {
    const size_t n = std::size(kTerminals);
    for (size_t i = 0; i < n; ++i) {
        const fs::path b = root / ("bin" + std::to_string(i));
        const fs::path r = root / ("rec" + std::to_string(i));
        fs::create_directories(r);
        // Round 2, for example, installs kgx and everything after it but neither
        // x-terminal-emulator nor gnome-terminal, so kgx has to be the one chosen.
        for (size_t j = i; j < n; ++j) stubs::installRecorder(b, kTerminals[j].program);
        setenv("PATH", b.c_str(), 1);
        setenv(stubs::kRecordVar, r.c_str(), 1);
        platform::runInTerminal("sudo apt install 'a b'");
        std::vector<Record> got = stubs::waitForRecords(r, kTerminals[i].program, 1);
        ASSERT_EQ(got.size(), 1u) << kTerminals[i].program;
        EXPECT_EQ(got[0].argv, terminalArgs(kTerminals[i].program, kTerminals[i].option,
                                            "sudo apt install 'a b'"));
    }
    // One settle serves all rounds, as each has its own record folder. Exactly one record in each
    // shows that no further candidate was started after the first that worked.
    stubs::settle();
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(stubs::records(root / ("rec" + std::to_string(i))).size(), 1u)
            << kTerminals[i].program;
}

TEST_F(DesktopTest, TerminalVariableComesFirst) {
    testfiles::writeFile(bin / "notexec", "#!/bin/sh\n", 0644);
    struct Case {
        const char* terminal;  // null: unset
        const char* installed;
        // The full argument list, whose first element also names the program to wait for. A
        // TERMINAL value that can be run gets -e; one that cannot be found or executed is passed
        // over in favour of the candidate list.
        std::vector<std::string> expected;
    } cases[] = {
        {"my term", "xterm", terminalArgs("my term", {"-e"}, "make")},
        {"nosuch-terminal", "kitty", terminalArgs("kitty", {}, "make")},
        {"", "foot", terminalArgs("foot", {}, "make")},
        {nullptr, "konsole", terminalArgs("konsole", {"-e"}, "make")},
        {"notexec", "alacritty", terminalArgs("alacritty", {"-e"}, "make")},
        // One program name, not split at the blank.
        {"xterm -e", "xterm", terminalArgs("xterm", {"-e"}, "make")},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path r = root / ("trec" + std::to_string(index++));
        fs::create_directories(r);
        setenv(stubs::kRecordVar, r.c_str(), 1);
        stubs::installRecorder(bin, "my term");
        stubs::installRecorder(bin, c.installed);
        if (c.terminal)
            setenv("TERMINAL", c.terminal, 1);
        else
            unsetenv("TERMINAL");
        platform::runInTerminal("make");
        std::vector<Record> got = stubs::waitForRecords(r, c.expected[0], 1);
        ASSERT_EQ(got.size(), 1u) << (c.terminal ? c.terminal : "(unset)");
        EXPECT_EQ(got[0].argv, c.expected);
        stubs::settle();
        EXPECT_EQ(stubs::records(r).size(), 1u) << (c.terminal ? c.terminal : "(unset)");
        // A leftover terminal could win the next round: konsole stands before alacritty in the
        // candidate order and would be chosen in its place.
        fs::remove(bin / c.installed);
    }
}

TEST_F(DesktopTest, NoTerminalAtAllIsQuiet) {
    testfiles::writeFile(bin / "xterm", "#!/bin/sh\n", 0644);  // present but not executable
    setenv("TERMINAL", "nosuch-terminal", 1);
    // Nothing can be started, and the call has to return without a record. TearDown then checks
    // that the failed attempts left no child either.
    platform::runInTerminal("make");
    stubs::settle();
    EXPECT_TRUE(stubs::records(rec).empty());
}

// The composed command runs the user's command, then waits for Enter.
TEST_F(DesktopTest, TerminalCommandRunsAndWaitsForEnter) {
    stubs::installRecorder(bin, "xterm");
    const fs::path marker = root / "ran";
    platform::runInTerminal("printf ok > '" + marker.string() + "'");
    std::vector<std::string> argv = recorded("xterm");
    // The arguments are xterm, -e, sh, -c and the composed text, so the text is at index 4.
    ASSERT_EQ(argv.size(), 5u);
    // Feed the shell an Enter and capture what it prints.
    std::string cmd =
        "printf '\\n' | /bin/sh -c \"$HBT_TERMINAL_TEXT\" > '" + root.string() + "/out' 2>&1";
    // The text travels in a variable, so its own quotes need no further escaping inside the
    // command line built above.
    setenv("HBT_TERMINAL_TEXT", argv[4].c_str(), 1);
    int rc = std::system(cmd.c_str());
    unsetenv("HBT_TERMINAL_TEXT");
    // The status is that of the final read, which succeeds only if it got its line; reaching the
    // end of input instead would give a non-zero status.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(testfiles::readText(marker), "ok");
    // The command's own output went to the marker file, so only the prompt is left here: the empty
    // line of the first echo, then the message.
    EXPECT_EQ(testfiles::readText(root / "out"),
              "\nDone. Press Enter to close, then Check again in the launcher.\n");
}

}  // namespace
