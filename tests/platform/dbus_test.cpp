#include "platform/dbus.h"
#include "platform/dbus_internal.h"
#include "platform/desktop.h"
#include "platform/linux/x11_internal.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "tests/platform/bus_harness.h"
#include "tests/platform/stub_programs.h"
#include "tests/platform/xsettings_blob.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace platform {
// Failure messages show the value, not its bytes.
void PrintTo(const SettingValue& v, std::ostream* os) {
    *os << "{kind " << static_cast<int>(v.kind) << ", \"" << v.text << "\", " << v.number << "}";
}
}  // namespace platform

namespace {

using namespace bustest;

bool startStandin(const std::string& address, const std::string& role, const fs::path& record,
                  const std::vector<std::string>& options, Standin& s, std::string& why) {
    std::vector<std::string> args{address, role, record.string()};
    args.insert(args.end(), options.begin(), options.end());
    return bustest::startStandin(HBT_DBUS_STANDIN, args, record, s, why);
}

// Gives each test a cleared portal flag and no services on the bus, so a test that calls service()
// for nothing is a test of an absent service.
class DbusTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // A fatal failure here makes googletest skip the test body, so no test runs without its
        // buses.
        ASSERT_TRUE(ensureBuses(why)) << why;
        ASSERT_FALSE(tmp.path.empty());
        platform::resetPortalState();
    }
    void TearDown() override {
        platform::setBuildInhibit(false);
        // stopServices() leaves its entries in the vector, so this loop can meet children that
        // were stopped before; stopChild has to accept a second call for the same one.
        for (Standin& s : standins) stopChild(s);
        platform::resetPortalState();
    }

    // Starts a stand-in on the session bus (login1: the system bus) and
    // returns its record file; empty (with a failure noted) when it did not start.
    fs::path service(const std::string& role, const std::vector<std::string>& options = {}) {
        const SharedBuses& b = sharedBuses();
        const std::string& address = role == "login1" ? b.system.address : b.session.address;
        const fs::path record = tmp.path / (role + std::to_string(standins.size()) + ".calls");
        Standin s;
        std::string why;
        if (!startStandin(address, role, record, options, s, why)) {
            ADD_FAILURE() << why;
            return {};
        }
        standins.push_back(s);
        return record;
    }
    // Takes the services off the bus in the middle of a test. The vector is not emptied, because
    // its size numbers the record files.
    void stopServices() {
        for (Standin& s : standins) stopChild(s);
    }

    testfiles::TempDir tmp{"dbus"};
    std::vector<Standin> standins;
};

void expectSetting(const platform::SettingValue& v, platform::SettingKind kind,
                   const std::string& text, std::int64_t number, const std::string& what) {
    // Compares all three fields, so a None result must also carry an empty text and a zero. The
    // extra parentheses keep the commas of the braced value from splitting the macro's arguments.
    EXPECT_EQ(v, (platform::SettingValue{kind, text, number})) << what;
}

// --- portal settings ---

TEST_F(DbusTest, ReadOneRepliesAreDecoded) {
    using Kind = platform::SettingKind;
    // Each shape is a D-Bus type signature, a colon and a value. A leading v is one variant layer,
    // and any depth is unwrapped: "vvu:3" and "u:7" both end as plain integers. Unsigned
    // 4294967295 must stay positive, which needs the 64-bit number. Types outside integer (u, i),
    // bool and string give None, and that includes the 64-bit "vx:5".
    struct Case {
        const char* shape;
        platform::SettingKind kind;
        std::string text;
        std::int64_t number;
    } cases[] = {
        {"vu:1", Kind::Integer, "", 1},
        {"vu:4294967295", Kind::Integer, "", 4294967295LL},
        {"vi:-2", Kind::Integer, "", -2},
        {"vi:2147483647", Kind::Integer, "", 2147483647},
        {"vb:1", Kind::Bool, "", 1},
        {"vb:0", Kind::Bool, "", 0},
        {"vs:Adwaita-dark", Kind::String, "Adwaita-dark", 0},
        {"vs:", Kind::String, "", 0},
        {"u:7", Kind::Integer, "", 7},
        {"vvu:3", Kind::Integer, "", 3},
        {"vvvs:deep", Kind::String, "deep", 0},
        {"vd:1.5", Kind::None, "", 0},
        {"vx:5", Kind::None, "", 0},
        {"vas:a,b", Kind::None, "", 0},
        {"vo:/org/example", Kind::None, "", 0},
        {"none", Kind::None, "", 0},
    };
    std::vector<std::string> options, expectedCalls;
    for (size_t i = 0; i < std::size(cases); ++i) {
        options.insert(options.end(),
                       {"--value", "test.ns", "k" + std::to_string(i), cases[i].shape});
        expectedCalls.push_back("ReadOne|test.ns|k" + std::to_string(i));
    }
    const fs::path rec = service("portal", options);
    ASSERT_FALSE(rec.empty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        platform::SettingValue v =
            platform::readPortalSetting("test.ns", ("k" + std::to_string(i)).c_str());
        expectSetting(v, cases[i].kind, cases[i].text, cases[i].number, cases[i].shape);
    }
    // A method return is final, whatever it holds: Read is never asked.
    EXPECT_EQ(calls(rec), expectedCalls);
    // Several replies above decoded to None, yet the flag is clear: an answer of an unusable type
    // is still an answer, and does not count as a missing portal.
    EXPECT_FALSE(platform::portalAbsent());
}

TEST_F(DbusTest, PortalWithOnlyReadAnswersTheSecondCall) {
    // This portal knows only the older method, so ReadOne is refused and logged with UNKNOWN. The
    // fallback reply holds a variant inside a variant, "vvu:1", and must still come out as the
    // integer 1.
    const fs::path rec = service("portal", {"--methods", "Read", "--value",
                                            "org.freedesktop.appearance", "color-scheme", "vvu:1"});
    ASSERT_FALSE(rec.empty());
    expectSetting(platform::readPortalSetting("org.freedesktop.appearance", "color-scheme"),
                  platform::SettingKind::Integer, "", 1, "Read");
    EXPECT_EQ(calls(rec),
              (std::vector<std::string>{"UNKNOWN|ReadOne|org.freedesktop.appearance|color-scheme",
                                        "Read|org.freedesktop.appearance|color-scheme"}));
    EXPECT_FALSE(platform::portalAbsent());
}

TEST_F(DbusTest, NoPortalStopsLaterReadsUntilReset) {
    // No portal has been started yet. This first read finds that out and sets the flag that the
    // later reads look at.
    expectSetting(platform::readPortalSetting("org.freedesktop.appearance", "color-scheme"),
                  platform::SettingKind::None, "", 0, "no portal");
    EXPECT_TRUE(platform::portalAbsent());
    const fs::path rec =
        service("portal", {"--value", "org.freedesktop.appearance", "color-scheme", "vu:1"});
    ASSERT_FALSE(rec.empty());
    expectSetting(platform::readPortalSetting("org.freedesktop.appearance", "color-scheme"),
                  platform::SettingKind::None, "", 0, "given up");
    // The flag covers the portal as a whole, not one key: a namespace that was never asked about
    // is given up as well.
    expectSetting(platform::readPortalSetting("org.gnome.desktop.interface", "gtk-theme"),
                  platform::SettingKind::None, "", 0, "given up");
    // The portal is running by now and could answer, so an empty record shows that the reads
    // returned None without sending anything.
    EXPECT_TRUE(calls(rec).empty());
    platform::resetPortalState();
    expectSetting(platform::readPortalSetting("org.freedesktop.appearance", "color-scheme"),
                  platform::SettingKind::Integer, "", 1, "after reset");
    EXPECT_EQ(calls(rec).size(), 1u);
}

// The theme refresh: colour scheme 0 sends it on to "gtk-theme", which this
// portal lacks; that sets the flag, so "enable-animations" is not asked.
TEST_F(DbusTest, UnknownKeyMakesLaterReadsNone) {
    const fs::path rec =
        service("portal", {"--value", "org.freedesktop.appearance", "color-scheme", "vu:0",
                           "--value", "org.gnome.desktop.interface", "enable-animations", "vb:1"});
    ASSERT_FALSE(rec.empty());
    expectSetting(platform::readPortalSetting("org.freedesktop.appearance", "color-scheme"),
                  platform::SettingKind::Integer, "", 0, "scheme");
    expectSetting(platform::readPortalSetting("org.gnome.desktop.interface", "gtk-theme"),
                  platform::SettingKind::None, "", 0, "theme");
    EXPECT_TRUE(platform::portalAbsent());
    expectSetting(platform::readPortalSetting("org.gnome.desktop.interface", "enable-animations"),
                  platform::SettingKind::None, "", 0, "animations");
    // Both methods are tried on the missing key before the flag is set, which costs two calls. The
    // portal has a value ready for "enable-animations", so the absence of that key from the list
    // comes from the flag alone.
    EXPECT_EQ(calls(rec),
              (std::vector<std::string>{"ReadOne|org.freedesktop.appearance|color-scheme",
                                        "ReadOne|org.gnome.desktop.interface|gtk-theme",
                                        "Read|org.gnome.desktop.interface|gtk-theme"}));
}

TEST_F(DbusTest, SlowPortalCostsTwoShortTimeouts) {
    const fs::path rec = service("portal", {"--sleep", "6000", "--value",
                                            "org.freedesktop.appearance", "color-scheme", "vu:1"});
    ASSERT_FALSE(rec.empty());
    auto start = std::chrono::steady_clock::now();
    platform::SettingValue v =
        platform::readPortalSetting("org.freedesktop.appearance", "color-scheme");
    double seconds = secondsSince(start);
    expectSetting(v, platform::SettingKind::None, "", 0, "slow");
    // None would also be the result of a read that failed at once; the lower bound shows that the
    // read did wait for the portal.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.5);  // well under the stand-in's 6 s, with room for a loaded machine
    // A timeout counts as an absent portal too, so one slow portal does not delay every later
    // read.
    EXPECT_TRUE(platform::portalAbsent());
}

// libdbus ends the process on a text that is not UTF-8; such texts must be
// turned away before they reach it.
TEST_F(DbusTest, TextsThatAreNotUtf8NeverReachTheBus) {
    const fs::path portal = service("portal", {"--value", "ns", "k", "vu:1"});
    const fs::path files = service("filemanager");
    const fs::path login = service("login1");
    ASSERT_FALSE(portal.empty() || files.empty() || login.empty());

    // The byte ff occurs nowhere in UTF-8, and the c3 in the next call opens a two-byte character
    // whose second byte is missing.
    expectSetting(platform::readPortalSetting("ns\xff", "k"), platform::SettingKind::None, "", 0,
                  "bad namespace");
    expectSetting(platform::readPortalSetting("ns", "k\xc3"), platform::SettingKind::None, "", 0,
                  "bad key");
    expectSetting(platform::readPortalSetting(nullptr, "k"), platform::SettingKind::None, "", 0,
                  "null namespace");
    // Refused arguments must not set the flag, or the good read at the end of this test would give
    // None without asking.
    EXPECT_FALSE(platform::portalAbsent());

    const char* bad[] = {"file:///caf\xe9"};
    // One bad entry refuses the whole list, even though the entry before it is fine.
    const char* withNull[] = {"file:///ok", nullptr};
    const char* good[] = {"file:///ok"};
    EXPECT_FALSE(platform::fileManagerShowItems(bad, 1));
    EXPECT_FALSE(platform::fileManagerShowItems(withNull, 2));
    EXPECT_FALSE(platform::fileManagerShowItems(nullptr, 1));
    // The array itself is valid here, so only the negative count can be the reason for the
    // refusal.
    EXPECT_FALSE(platform::fileManagerShowItems(good, -1));

    // The byte 80 may only continue a character, never start one, so it is invalid after a plain
    // letter.
    EXPECT_EQ(platform::inhibitSleep("who\x80", "why"), -1);
    EXPECT_EQ(platform::inhibitSleep("who", nullptr), -1);

    EXPECT_TRUE(calls(portal).empty());
    EXPECT_TRUE(calls(files).empty());
    EXPECT_TRUE(calls(login).empty());
    // And the process is still here to make good calls.
    expectSetting(platform::readPortalSetting("ns", "k"), platform::SettingKind::Integer, "", 1,
                  "good");
    EXPECT_TRUE(platform::fileManagerShowItems(good, 1));
}

// --- login1 ---

TEST_F(DbusTest, InhibitGivesADescriptorThatHoldsTheLock) {
    const fs::path rec = service("login1");
    ASSERT_FALSE(rec.empty());
    int fd = platform::inhibitSleep("Tester", "Testing things");
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Children started while a task runs must not keep the lock alive.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    // The name and the reason come from the caller; "sleep:idle" and "block" are filled in by
    // inhibitSleep.
    EXPECT_EQ(calls(rec),
              (std::vector<std::string>{"Inhibit|sleep:idle|Tester|Testing things|block"}));
    ::close(fd);
    EXPECT_TRUE(waitForCall(rec, "released|0"));
}

TEST_F(DbusTest, InhibitFailuresGiveMinusOneWithinTheTimeout) {
    // Covers an error reply, a successful reply of the wrong type, a reply that comes too late and
    // a bus without the service. The caller sees the same -1 for each of them.
    struct Case {
        const char* what;
        bool running;
        std::vector<std::string> options;
    } cases[] = {
        {"refused", true, {"--error", "org.freedesktop.DBus.Error.AccessDenied"}},
        {"reply without a descriptor", true, {"--inhibit", "string"}},
        {"too slow", true, {"--sleep", "5000"}},
        {"no login manager", false, {}},
    };
    for (const Case& c : cases) {
        fs::path rec;
        if (c.running) {
            rec = service("login1", c.options);
            ASSERT_FALSE(rec.empty()) << c.what;
        }
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::inhibitSleep("Tester", "Testing"), -1) << c.what;
        EXPECT_LT(secondsSince(start), 4.0) << c.what;  // the slow one sleeps 5 s
        if (c.running) {
            // Exactly one call arrives even when it is refused or times out, so a failure is not
            // followed by a retry.
            EXPECT_EQ(calls(rec).size(), 1u) << c.what;
        }
        // Frees the service name for the next case. The last case needs it too: it expects that no
        // login manager is left on the bus.
        stopServices();
    }
}

TEST_F(DbusTest, BuildInhibitorIsTakenOnceAndReleased) {
    const fs::path rec = service("login1");
    ASSERT_FALSE(rec.empty());
    // The descriptor is a global where -1 means that nothing is held. The test starts from that
    // state because TearDown releases the inhibitor after each test.
    ASSERT_EQ(platform::buildInhibitFd, -1);
    platform::setBuildInhibit(true);
    const int held = platform::buildInhibitFd;
    ASSERT_GE(held, 0);
    // Asking again while the lock is held must keep the same descriptor. A second Inhibit call
    // would overwrite it and leave the first lock with no owner to close it.
    platform::setBuildInhibit(true);
    EXPECT_EQ(platform::buildInhibitFd, held);
    EXPECT_EQ(calls(rec), (std::vector<std::string>{
                              "Inhibit|sleep:idle|HBT Launcher|Building the game|block"}));

    platform::setBuildInhibit(false);
    EXPECT_EQ(platform::buildInhibitFd, -1);
    EXPECT_TRUE(waitForCall(rec, "released|0"));
    // Releasing with nothing held changes nothing, so callers need not track whether the inhibitor
    // was taken.
    platform::setBuildInhibit(false);
    EXPECT_EQ(platform::buildInhibitFd, -1);

    // Taken again for the next task.
    platform::setBuildInhibit(true);
    EXPECT_GE(platform::buildInhibitFd, 0);
    // The three lines are the first Inhibit, its release and the new Inhibit; the repeated calls
    // in between added none.
    EXPECT_EQ(calls(rec).size(), 3u);
}

TEST_F(DbusTest, BuildInhibitorIsAskedAgainAfterAFailure) {
    ASSERT_FALSE(service("login1", {"--error", "org.freedesktop.DBus.Error.AccessDenied"}).empty());
    platform::setBuildInhibit(true);
    // A failed attempt leaves -1, the same value as never having asked. That is why the next
    // request goes to the bus again instead of being taken for a repeat.
    EXPECT_EQ(platform::buildInhibitFd, -1);
    stopServices();
    const fs::path rec = service("login1");
    ASSERT_FALSE(rec.empty());
    platform::setBuildInhibit(true);
    EXPECT_GE(platform::buildInhibitFd, 0);
    EXPECT_EQ(calls(rec).size(), 1u);
}

// --- file manager ---

TEST_F(DbusTest, ShowItemsIsTrueOnlyForAnAnswer) {
    struct Case {
        const char* what;
        bool running;
        std::vector<std::string> options;
        bool result;
        double bound;
    } cases[] = {
        {"answers", true, {}, true, 2.0},
        {"refuses", true, {"--error", "org.freedesktop.DBus.Error.Failed"}, false, 2.0},
        {"no file manager", false, {}, false, 2.0},
        {"too slow", true, {"--sleep", "10000"}, false, 6.0},
    };
    const char* uris[] = {"file:///a%20b", "file:///c"};
    for (const Case& c : cases) {
        fs::path rec;
        if (c.running) {
            rec = service("filemanager", c.options);
            ASSERT_FALSE(rec.empty()) << c.what;
        }
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::fileManagerShowItems(uris, 2), c.result) << c.what;
        EXPECT_LT(secondsSince(start), c.bound) << c.what;
        if (c.running) {
            // The call is logged in the refused and the slow case as well: the request went out
            // each time, and only a proper reply makes the result true. The URIs are passed on as
            // given, so "%20" is not escaped again.
            EXPECT_EQ(calls(rec), (std::vector<std::string>{"ShowItems|file:///a%20b,file:///c|"}))
                << c.what;
        }
        stopServices();
    }
}

// Runs with PATH holding only a recording xdg-open and the current folder in
// a temporary one.
class ShowInFileManagerTest : public DbusTest {
protected:
    void SetUp() override {
        // The base goes first, as it checks the temporary folder used below and sees to the buses
        // while PATH still has its old value.
        DbusTest::SetUp();
        bin = tmp.path / "bin";
        rec = tmp.path / "rec";
        work = tmp.path / "work";
        fs::create_directories(rec);
        fs::create_directories(work);
        stubs::installRecorder(bin, "xdg-open");
        setenv("PATH", bin.c_str(), 1);
        setenv(stubs::kRecordVar, rec.c_str(), 1);
        oldCwd = fs::current_path();
        fs::current_path(work);
        // The expected URIs of relative paths contain this folder unescaped, so the comparison
        // holds only if none of its characters needs escaping.
        for (char c : work.string())
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/-_.~", c))
                << "temporary folder with characters that a URI escapes: " << work;
    }
    void TearDown() override {
        std::error_code ec;
        // Leaves the temporary folder before the rest is torn down. If SetUp stopped early, oldCwd
        // is still empty; the error code then takes the failure where the other overload would
        // throw.
        fs::current_path(oldCwd, ec);
        DbusTest::TearDown();
    }
    // Names both variables that SetUp overwrites; a further setenv there needs its name added
    // here.
    testfiles::EnvGuard env{{"PATH", stubs::kRecordVar}};
    fs::path bin, rec, work, oldCwd;
};

TEST_F(ShowInFileManagerTest, SendsOnePercentEscapedFileUri) {
    const fs::path calls1 = service("filemanager");
    ASSERT_FALSE(calls1.empty());
    const std::string w = work.string();
    // Letters, digits and "/-_.~" stay as they are and every other byte becomes a percent sign
    // with two upper-case hex digits, so the two-byte c3 91 turns into "%C3%91". The first literal
    // is split because a hex escape takes all hex digits that follow and would swallow the "a" of
    // "and". A relative path is put behind the current folder without tidying: "./a/../b" keeps
    // its dots.
    struct Case {
        std::string path, uri;
    } cases[] = {
        {"/srv/My Files/\xc3\x91"
         "and\xc3\xba.txt",
         "file:///srv/My%20Files/%C3%91and%C3%BA.txt"},
        {"/srv/a-b_c.d~e/AZaz09", "file:///srv/a-b_c.d~e/AZaz09"},
        {"/srv/a+b%c#d?e&f=g'h\"i:j,k", "file:///srv/a%2Bb%25c%23d%3Fe%26f%3Dg%27h%22i%3Aj%2Ck"},
        {"/srv/tab\there", "file:///srv/tab%09here"},
        {"rel dir/f.txt", "file://" + w + "/rel%20dir/f.txt"},
        {"./a/../b", "file://" + w + "/./a/../b"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        platform::showInFileManager(c.path);
        expected.push_back("ShowItems|" + c.uri + "|");
    }
    // One line per path, in call order, shows that each path was sent once and with a single URI.
    EXPECT_EQ(calls(calls1), expected);
    // The folder was not opened as well.
    platform::openFile("sentinel");
    // The sentinel launch proves that the recorder works. Had one of the calls above opened a
    // folder too, it would show up beside the sentinel, and the settling time lets a late one
    // arrive.
    stubs::waitForRecords(rec, "xdg-open", 1);
    stubs::settle();
    EXPECT_EQ(stubs::summary(rec), (std::vector<std::string>{"xdg-open sentinel"}));
}

TEST_F(ShowInFileManagerTest, FallsBackToTheCallersParentFolder) {
    // Neither this folder nor "rel/sub" exists, so the fallback has to create the parent folder
    // before opening it.
    const fs::path absolute = work / "missing dir" / "sub" / "report.tar.gz";
    // The fallback is needed both when a file manager refuses and when none is on the bus. The
    // refusing round comes first, and its service is stopped at the end of the loop body.
    for (bool refusing : {true, false}) {
        std::error_code ec;
        // Records and folders of the first round are removed, so the second has to create the
        // folders again and its three launches are counted from zero.
        for (const auto& e : fs::directory_iterator(rec, ec)) fs::remove(e.path(), ec);
        fs::remove_all(work / "missing dir", ec);
        fs::remove_all(work / "rel", ec);
        fs::path fm;
        if (refusing) {
            fm = service("filemanager", {"--error", "org.freedesktop.DBus.Error.Failed"});
            ASSERT_FALSE(fm.empty());
        }
        platform::showInFileManager(absolute);
        platform::showInFileManager("rel/sub/file.txt");
        platform::showInFileManager("file.txt");
        // The launches are separate processes and may finish in any order. The expected order
        // below is therefore that of the arguments as text, "." before "/" before "r", and not
        // that of the calls.
        std::vector<stubs::Record> r = stubs::waitForRecords(rec, "xdg-open", 3);
        ASSERT_EQ(r.size(), 3u);
        // "file.txt" has no parent part, so the current folder is opened as "." and not as an
        // empty argument.
        EXPECT_EQ(r[0].argv, (std::vector<std::string>{"xdg-open", "."}));
        EXPECT_EQ(r[1].argv,
                  (std::vector<std::string>{"xdg-open", absolute.parent_path().string()}));
        EXPECT_EQ(r[2].argv, (std::vector<std::string>{"xdg-open", "rel/sub"}));
        // The recorder noted what its argument was when it ran, so "dir" shows that the folder
        // existed before xdg-open was started.
        for (const stubs::Record& one : r) EXPECT_EQ(one.firstArgKind, "dir") << one.argv[1];
        EXPECT_TRUE(fs::is_directory(work / "rel" / "sub"));
        if (refusing) {
            // The file manager is asked anew for each path; an earlier refusal is not remembered.
            EXPECT_EQ(calls(fm).size(), 3u);
        }
        stopServices();
    }
}

TEST_F(ShowInFileManagerTest, EmptyPathDoesNothing) {
    const fs::path fm = service("filemanager");
    ASSERT_FALSE(fm.empty());
    platform::showInFileManager("");
    // A launch would happen in another process, so the test gives it time to appear before it
    // looks for none.
    stubs::settle();
    EXPECT_TRUE(calls(fm).empty());
    EXPECT_TRUE(stubs::records(rec).empty());
}

// --- no bus, and a bus that goes away (each in a fresh process) ---

int gFailures = 0;

// Used in place of googletest assertions, because the scenarios run in a death-test child whose
// assertion results do not reach the parent. Failures are counted here and finishScenario turns
// the count into the exit code; the text goes to stderr, which googletest prints when the death
// test fails.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++gFailures;
    }
}

// Ends the scenario's process; the scenario has returned, so its temporary
// folders and children are gone.
[[noreturn]] void finishScenario() {
    std::fflush(stderr);
    std::exit(gFailures == 0 ? 0 : 1);
}

// A null session address means that the variable is unset, not empty. The environment is complete
// before the first platform call, since the address has to be in place when libdbus connects.
void noBusScenario(const char* session, const char* system) {
    testfiles::TempDir runtime("dbus-runtime");
    // Nothing for libdbus to fall back on: no X display to autolaunch a bus
    // for, an empty runtime folder, no dbus-launch on PATH.
    unsetenv("DISPLAY");
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    setenv("PATH", runtime.path.c_str(), 1);
    if (session)
        setenv("DBUS_SESSION_BUS_ADDRESS", session, 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system, 1);

    auto start = std::chrono::steady_clock::now();
    check(platform::readPortalSetting("org.freedesktop.appearance", "color-scheme").kind ==
              platform::SettingKind::None,
          "first read is None");
    check(platform::readPortalSetting("org.freedesktop.appearance", "color-scheme").kind ==
              platform::SettingKind::None,
          "second read is None");
    // An unreachable bus says nothing about the portal, so it must not set the flag that
    // NoPortalStopsLaterReadsUntilReset sees set on a working bus.
    check(!platform::portalAbsent(), "the portal flag stays clear");
    const char* uris[] = {"file:///tmp"};
    check(!platform::fileManagerShowItems(uris, 1), "show items is false");
    check(platform::inhibitSleep("Tester", "Testing") == -1, "inhibit is -1");
    platform::setBuildInhibit(true);
    check(platform::buildInhibitFd == -1, "no build inhibitor");
    check(secondsSince(start) < 5.0, "no call waited");
}

TEST(DbusWithoutBus, EveryCallFailsQuietly) {
    // The threadsafe style runs the test program anew for the child, so no bus connection from
    // earlier tests is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        const char* session;
        const char* system;
    } cases[] = {
        {"unset", nullptr, "unix:path=/nonexistent/hbt-test/system_bus_socket"},
        {"missing socket", "unix:path=/nonexistent/hbt-test/bus",
         "unix:path=/nonexistent/hbt-test/system"},
        {"not an address", "this is not an address", "neither=is;this"},
    };
    // The comma runs the scenario to its end, which destroys its locals, and only then exits. Exit
    // code 0 therefore means that every check held.
    for (const Case& c : cases)
        EXPECT_EXIT((noBusScenario(c.session, c.system), finishScenario()),
                    ::testing::ExitedWithCode(0), "")
            << c.what;
}

// Both buses at a socket that takes connections and never says a word.
// Each call still returns (a hang ends the scenario through the alarm), the
// flag stays clear, and after its first try a silent bus counts as absent:
// later calls do not connect again, so none of them waits.
void silentBusScenario() {
    testfiles::TempDir dir("dbus-silent");
    const std::string path = (dir.path / "bus").string();
    // Nothing accepts while the calls run, yet clients can connect because the kernel queues them.
    // Non-blocking mode is for the count at the end: accept4 then fails on an empty queue instead
    // of waiting.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    check(listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(listener, 16) == 0,
          "the silent socket");
    if (gFailures) return;
    const std::string address = "unix:path=" + path;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    platform::resetBusConnections();
    ::alarm(60);
    const char* uris[] = {"file:///tmp"};
    // Three rounds make nine calls, so reconnecting on each call would leave nine connections in
    // the queue instead of two.
    for (int round = 0; round < 3; ++round) {
        check(platform::readPortalSetting("org.freedesktop.appearance", "color-scheme").kind ==
                  platform::SettingKind::None,
              "a read is None");
        check(!platform::fileManagerShowItems(uris, 1), "show items is false");
        check(platform::inhibitSleep("Tester", "Testing") == -1, "inhibit is -1");
    }
    check(!platform::portalAbsent(), "the portal flag stays clear");
    int connections = 0;
    // Connections stay queued even after the client has closed its side, so all attempts can be
    // counted afterwards. The loop ends at the first failing accept4.
    for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++connections)
        ::close(fd);
    // Portal reads and the file manager share the session bus, and the inhibitor uses the system
    // bus, which makes two.
    check(connections == 2, "one try per bus");
    ::close(listener);
    platform::resetBusConnections();
}

TEST(DbusSilentBus, CountsAsAbsentAfterItsBudget) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((silentBusScenario(), finishScenario()), ::testing::ExitedWithCode(0), "");
}

void dyingBusScenario() {
    testfiles::TempDir dir("dbus-dying");
    // Starts buses of its own, because this scenario kills them and the shared ones serve the
    // other tests.
    BusDaemon session, system;
    std::string why;
    check(startBus(dir.path, "session", session, why) && startBus(dir.path, "system", system, why),
          "buses");
    if (gFailures) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", session.address.c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address.c_str(), 1);
    Standin portal, files, login;
    check(startStandin(session.address, "portal", dir.path / "p", {"--value", "ns", "k", "vu:1"},
                       portal, why) &&
              startStandin(session.address, "filemanager", dir.path / "f", {}, files, why) &&
              startStandin(system.address, "login1", dir.path / "l", {}, login, why),
          "stand-ins");
    if (gFailures) return;

    const char* uris[] = {"file:///tmp"};
    // The calls made while the buses run set up the connections that are broken later; without
    // them the scenario would only repeat the case of a bus that never existed.
    check(platform::readPortalSetting("ns", "k").kind == platform::SettingKind::Integer,
          "read while the bus runs");
    check(platform::fileManagerShowItems(uris, 1), "show items while the bus runs");
    int fd = platform::inhibitSleep("Tester", "Testing");
    check(fd >= 0, "inhibit while the bus runs");
    if (fd >= 0) ::close(fd);

    // Other code on the UI thread may dispatch the kept connection (the
    // file chooser waits for its answer that way); hold it to do the same.
    DBusConnection* shared = platform::getBus(DBUS_BUS_SESSION, 500).release();
    check(shared != nullptr, "the kept session connection");
    if (!shared) return;

    stopChild(session);
    stopChild(system);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 2; ++round) {
        // Clears the flag in each round so that the read goes to the bus code again. The second
        // round covers the state after the first has already run into the dead connection.
        platform::resetPortalState();
        check(platform::readPortalSetting("ns", "k").kind == platform::SettingKind::None,
              "read after the bus died");
        check(!platform::fileManagerShowItems(uris, 1), "show items after the bus died");
        check(platform::inhibitSleep("Tester", "Testing") == -1, "inhibit after the bus died");
    }
    check(secondsSince(start) < 5.0, "no call waited");
    // Dispatching the dropped connection delivers its Disconnected message,
    // which would end the process had the exit on disconnect stayed on.
    for (int i = 0; i < 20 && dbus_connection_read_write_dispatch(shared, 20); ++i) {}
    // The loop above stops once the disconnect message has been handled, or after 20 waits of 20
    // ms, about 0.4 s. Only then is the reference taken from getBus given back.
    dbus_connection_unref(shared);
    stopChild(portal);
    stopChild(files);
    stopChild(login);
}

TEST(DbusBusGone, ABusThatDiesEndsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((dyingBusScenario(), finishScenario()), ::testing::ExitedWithCode(0), "");
}

// --- the desktop theme read of the window core ---

struct ThemeCase {
    const char* what;
    std::vector<std::string> values;  // --value triples for the portal
    // Planted as the current preference before the refresh, so a case can tell a changed
    // preference from a kept one.
    bool startDark;
    bool wantDark, wantPortal, wantReduceMotion;
};

TEST_F(DbusTest, ThemeFromThePortal) {
    const std::string app = "org.freedesktop.appearance", gnome = "org.gnome.desktop.interface";
    // A scheme of 1 or 2 decides by itself and marks the theme as coming from the portal: in the
    // first case 2 turns a dark start light although the GTK theme is "Adwaita-dark". With 0 the
    // GTK theme name decides, whatever its letter case ("Yaru-DARK" is dark), and the portal mark
    // stays off. An integer in place of the name decides nothing. Animations set to false turn
    // reduced motion on.
    const ThemeCase cases[] = {
        {.what = "prefer light beats a dark GTK theme",
         .values = {app, "color-scheme", "vu:2", gnome, "gtk-theme", "vs:Adwaita-dark"},
         .startDark = true,
         .wantDark = false,
         .wantPortal = true,
         .wantReduceMotion = false},
        {.what = "no preference falls back to the GTK theme",
         .values = {app, "color-scheme", "vu:0", gnome, "gtk-theme", "vs:Yaru-DARK", gnome,
                    "enable-animations", "vb:0"},
         .startDark = false,
         .wantDark = true,
         .wantPortal = false,
         .wantReduceMotion = true},
        {.what = "prefer dark",
         .values = {app, "color-scheme", "vu:1", gnome, "enable-animations", "vb:1"},
         .startDark = false,
         .wantDark = true,
         .wantPortal = true,
         .wantReduceMotion = false},
        {.what = "a theme name of another kind keeps the preference",
         .values = {app, "color-scheme", "vu:0", gnome, "gtk-theme", "vu:5"},
         .startDark = false,
         .wantDark = false,
         .wantPortal = false,
         .wantReduceMotion = false},
    };
    for (const ThemeCase& c : cases) {
        // Keys a case does not give answer as empty values, so no read fails
        // (a case's own value comes later and wins).
        std::vector<std::string> options;
        for (const char* key : {"gtk-theme", "enable-animations"})
            options.insert(options.end(), {"--value", gnome, key, "none"});
        // Walks the flat list in steps of three, namespace, key and shape; six strings give the
        // steps 0 and 3.
        for (std::size_t i = 0; i + 2 < c.values.size(); i += 3)
            options.insert(options.end(),
                           {"--value", c.values[i], c.values[i + 1], c.values[i + 2]});
        ASSERT_FALSE(service("portal", options).empty());
        platform::resetWindowStateForTests();
        platform::input.preferDark = c.startDark;
        // Cleared so that the check below proves that the refresh set it. It is expected even in
        // the last case, where the preference does not change.
        platform::input.dirty = false;
        platform::refreshTheme();
        EXPECT_EQ(platform::input.preferDark, c.wantDark) << c.what;
        EXPECT_EQ(platform::themeFromPortal(), c.wantPortal) << c.what;
        EXPECT_EQ(platform::input.reduceMotion, c.wantReduceMotion) << c.what;
        EXPECT_TRUE(platform::input.dirty) << c.what;
        EXPECT_GE(platform::input.lastThemeRead, 0) << c.what;
        stopServices();
        // Emptying the list restarts the numbering, so the next case reuses the same record path.
        // That does no harm here, since this test does not read the record.
        standins.clear();
        platform::resetPortalState();
    }
}

TEST_F(DbusTest, FocusReReadsTheThemeAtMostEveryTwoSeconds) {
    const fs::path rec =
        service("portal", {"--value", "org.freedesktop.appearance", "color-scheme", "vu:1"});
    ASSERT_FALSE(rec.empty());
    platform::resetWindowStateForTests();
    // Puts the last read one second back, inside the two-second limit, so gaining focus asks
    // nothing. The later value of 2.5 s is past the limit and lets the read through.
    platform::input.lastThemeRead = platform::now() - 1.0;
    platform::onFocus(true);
    EXPECT_TRUE(calls(rec).empty());
    platform::input.lastThemeRead = platform::now() - 2.5;
    platform::onFocus(true);
    // Only the first call is compared, because a refresh also asks for further settings such as
    // the animations key.
    EXPECT_EQ(calls(rec).front(), "ReadOne|org.freedesktop.appearance|color-scheme");
    platform::resetWindowStateForTests();
}

TEST_F(DbusTest, PortalThemeOutranksTheXSettingsTheme) {
    ASSERT_FALSE(
        service("portal", {"--value", "org.freedesktop.appearance", "color-scheme", "vu:1"})
            .empty());
    platform::resetWindowStateForTests();
    // Makes the portal's "prefer dark" the current theme. The XSettings theme "Adwaita" would mean
    // light, so a preference that stays dark shows that the portal outranks it.
    platform::refreshTheme();
    ASSERT_TRUE(platform::themeFromPortal());
    auto blob = xsettings_blob::Blob(false).string("Net/ThemeName", "Adwaita").bytes();
    platform::linux_::applyXSettings(blob.data(), blob.size());
    EXPECT_TRUE(platform::input.preferDark);
    // The reset drops the mark that the theme came from the portal; with the same bytes applied
    // again, the XSettings name now counts and the preference is light.
    platform::resetWindowStateForTests();
    platform::linux_::applyXSettings(blob.data(), blob.size());  // no portal answer
    EXPECT_FALSE(platform::input.preferDark);
}

}  // namespace
