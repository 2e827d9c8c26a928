// launcher.ini, the launcher's lines of hbt.ini and their atomic rewrite, the
// disc state (setIso, findIso) and the start-up reload. Linked with the
// synthetic boot executable's digest, so images made here pass the check for
// real. No process is started: a recorded setup error turns the PC
// check into a marker that shows whether it was asked for.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "platform/fileio.h"
#include "tests/launcher/app_test_util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using apptest::readText;
using apptest::writeText;
using launcher::App;
using launcher::Json;

namespace {

// Goes into setupError and is compared with doctorError by content, so it has to differ from the
// messages the launcher writes itself; otherwise doctorRan() could mistake one of those for the
// echo of this text.
constexpr const char* kMarker = "no PC check in this test";

// Writes the supported disc (or, with `supported` false, a PS2 disc of
// another game) at `path`; `padTo` makes it large enough to be a search
// candidate (the file stays sparse).
void writeDisc(const fs::path& path, bool supported = true, std::uint64_t padTo = 0) {
    isofix::Plan plan = supported ? isofix::supportedDisc() : isofix::ps2Disc("SLUS_209.99");
    plan.imageSize = padTo;
    std::error_code ec;
    // The error code is not looked at here: a folder that could not be made shows up as a failed
    // writeImage, whose ASSERT names the path.
    fs::create_directories(path.parent_path(), ec);
    // An ASSERT in a helper ends the helper, not the test that called it, so after a failed write
    // the test runs on without the image and reports follow-up failures. Read the first failure
    // first.
    ASSERT_TRUE(isofix::writeImage(path, isofix::layout(plan))) << path;
}

// 600 MiB, that is 629,145,600 bytes. Tests pass it as padTo where findIsoCandidates has to list
// the image; images written without it are there to be checked by path and are not meant to be
// picked up by a search.
constexpr std::uint64_t kCandidateSize = std::uint64_t(600) << 20;

// The disc search looks in the user's folders: the game folder's HOME keeps
// it inside the test.
class AppFiles : public ::testing::Test, protected apptest::GameFolder {
protected:
    // The setup error has to be recorded before a test body calls setIso or reload, because both
    // can ask for the PC check. The clock gets a fixed value too, so that notice times can be
    // predicted. Apps that a test makes itself do not get these values and have to set their own.
    void SetUp() override {
        ASSERT_TRUE(make());
        app.setupError = kMarker;
        app.now = 5;
    }

    // Empty files are enough, since reload() looks at whether the scripts are there and not at
    // what they hold. Tests that call reload() for another reason need this first, or the
    // complaint about missing scripts would take the place of what they measure.
    void allScripts() {
        for (std::size_t i = 0; i < launcher::kRequiredScripts; ++i)
            writeText(install / "tools" / launcher::toolScripts[i], "");
    }

    // Both halves matter: doctorDone says that a check ended, and the text says that it ended by
    // handing back the recorded setup error.
    bool doctorRan() const { return app.doctorDone && app.doctorError == kMarker; }
};

// ---- launcher.ini ----

TEST_F(AppFiles, LauncherIniReading) {
    // The fields after the file text are the values expected after loading, not inputs. A row
    // where they equal close, pgo, true, light, true therefore says that nothing in its file was
    // accepted or that the accepted lines changed nothing.
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        const char* afterLaunch;
        const char* opt;
        bool checkUpdates;
        const char* theme;
        bool reduceMotion;
    };
    // Every case starts from the same non-default values, so that keys the
    // file does not give show as kept.
    const Case cases[] = {
        {"missing file keeps everything", nullptr, "close", "pgo", true, "light", true},
        {"blanks around key, = and value; a refused value after it",
         "  theme  =  dark  \ntheme=blue\n", "close", "pgo", true, "dark", true},
        {"tabs and CRLF", "\tafter_launch\t=\tstay\t\r\nopt = lto\r\n", "stay", "lto", true,
         "light", true},
        {"check_updates is true only for 1", "check_updates=true\nreduce_motion=yes\n", "close",
         "pgo", false, "light", false},
        {"1 turns the flags on", "check_updates = 1\nreduce_motion=1", "close", "pgo", true,
         "light", true},
        {"last accepted value wins", "after_launch=minimize\nafter_launch=bogus\nopt=none\nopt=\n",
         "minimize", "", true, "light", true},
        {"keys are case sensitive", "Theme=dark\nOPT=lto\n", "close", "pgo", true, "light", true},
        {"refused values", "after_launch=Close\nopt=fast\ntheme=DARK\n", "close", "pgo", true,
         "light", true},
        {"comment, unknown key and a line without =",
         "# the launcher's own settings\nunknown=1\ntheme\ntheme dark\nafter_launch=close\n",
         "close", "pgo", true, "light", true},
        {"only the first = splits", "theme=dark=1\nafter_launch==stay\n", "close", "pgo", true,
         "light", true},
        {"system theme and empty opt", "theme=system\nopt=\n", "close", "", true, "system", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Takes away the file of the row before, so that a row with nullptr really runs without
        // one. The error code keeps a failed removal from throwing.
        fs::remove(build / "launcher.ini", ec);
        if (c.file) writeText(build / "launcher.ini", c.file);
        app.afterLaunch = "close";
        app.opt = "pgo";
        app.checkUpdates = true;
        app.theme = "light";
        app.reduceMotion = true;
        // String keys and flags treat a refused value differently. With "after_launch=minimize,
        // after_launch=bogus" the setting goes from close to minimize and stays there, while
        // "check_updates=true" turns a true flag to false, because a flag is set to whether the
        // value is 1. An empty opt is an accepted value: "opt=none, opt=" ends as the empty
        // string.
        app.loadSettings();
        EXPECT_EQ(app.afterLaunch, c.afterLaunch);
        EXPECT_EQ(app.opt, c.opt);
        EXPECT_EQ(app.checkUpdates, c.checkUpdates);
        EXPECT_EQ(app.theme, c.theme);
        EXPECT_EQ(app.reduceMotion, c.reduceMotion);
    }
}

// Checks the two directions separately: the saved text against a literal, then that text through
// loadSettings in a second App. A mistake made alike in writer and reader would pass a plain round
// trip but not the literal.
TEST_F(AppFiles, SaveSettingsRoundTrip) {
    struct Values {
        const char* afterLaunch;
        const char* opt;
        bool checkUpdates;
        const char* theme;
        bool reduceMotion;
        const char* file;
    };
    const Values cases[] = {
        {"stay", "lto", true, "dark", true,
         "# the launcher's own settings (the game's are in hbt.ini)\nafter_launch=stay\nopt=lto\n"
         "check_updates=1\ntheme=dark\nreduce_motion=1\n"},
        {"minimize", "", false, "system", false,
         "# the launcher's own settings (the game's are in hbt.ini)\nafter_launch=minimize\nopt=\n"
         "check_updates=0\ntheme=system\nreduce_motion=0\n"},
    };
    for (const Values& v : cases) {
        SCOPED_TRACE(v.file);
        std::error_code ec;
        fs::remove_all(build, ec);  // the folder is made when missing
        app.afterLaunch = v.afterLaunch;
        app.opt = v.opt;
        app.checkUpdates = v.checkUpdates;
        app.theme = v.theme;
        app.reduceMotion = v.reduceMotion;
        std::string error;
        EXPECT_TRUE(app.saveSettings(error)) << error;
        EXPECT_EQ(readText(build / "launcher.ini"), v.file);

        // Its starting values differ from the saved ones in both rows: close against stay and
        // minimize, none against lto and the empty string, light against dark and system, and the
        // flags inverted. A key that was not read back would therefore show. The folder has to be
        // set by hand, as this App does not come from the fixture.
        App again;
        again.buildDir = build;
        again.afterLaunch = "close";
        again.opt = "none";
        again.checkUpdates = !v.checkUpdates;
        again.theme = "light";
        again.reduceMotion = !v.reduceMotion;
        again.loadSettings();
        EXPECT_EQ(again.afterLaunch, v.afterLaunch);
        EXPECT_EQ(again.opt, v.opt);
        EXPECT_EQ(again.checkUpdates, v.checkUpdates);
        EXPECT_EQ(again.theme, v.theme);
        EXPECT_EQ(again.reduceMotion, v.reduceMotion);
    }
}

TEST_F(AppFiles, SaveSettingsReplacesTheWholeFile) {
    // The old file is more than 5000 bytes long, far longer than the new one, so an overwrite in
    // place without cutting the rest off would leave a tail of # signs.
    writeText(build / "launcher.ini", "unknown=1\ntheme=dark\n" + std::string(5000, '#') + "\n");
    std::string error;
    EXPECT_TRUE(app.saveSettings(error)) << error;
    const std::string text = readText(build / "launcher.ini");
    EXPECT_EQ(text.find("unknown"), std::string::npos);
    EXPECT_EQ(text.rfind("# the launcher's own settings", 0), 0u);
    // An exact size catches leftovers that the two searches above would not. The expected text
    // also pins the values of an App that has loaded nothing: minimize, an empty opt, no update
    // check, the system theme and motion not reduced.
    EXPECT_EQ(text.size(),
              std::string("# the launcher's own settings (the game's are in hbt.ini)\n"
                          "after_launch=minimize\nopt=\ncheck_updates=0\ntheme=system\n"
                          "reduce_motion=0\n")
                  .size());
    // A helper file left behind by the rewrite would appear in this listing.
    EXPECT_EQ(apptest::entriesOf(build), std::vector<std::string>{"launcher.ini"});
}

// The model posts nothing itself: the screen that changed the value tells the
// reason, once per change.
TEST_F(AppFiles, SaveSettingsIntoAFileInsteadOfAFolderFailsWithTheReason) {
    // The path of the build folder now names a plain file, so no launcher.ini can be made below
    // it.
    writeText(build, "not a folder");
    app.theme = "dark";
    std::string error;
    EXPECT_FALSE(app.saveSettings(error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readText(build), "not a folder");
    EXPECT_EQ(app.notice.text, "");
    // The choice stays in force for the running launcher although it could not be stored.
    EXPECT_EQ(app.theme, "dark");
}

TEST_F(AppFiles, SaveSettingsOverAFolderInTheWayFails) {
    // The inner folder makes the obstacle non-empty and gives the test something to look for
    // afterwards: the save may neither replace the folder nor clear it out.
    fs::create_directories(build / "launcher.ini" / "in the way");
    std::string error;
    EXPECT_FALSE(app.saveSettings(error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(build / "launcher.ini" / "in the way"));
}

// ---- hbt.ini ----

TEST_F(AppFiles, UiLanguageLine) {
    // Reading is lenient about blanks around the key and strict about the value: 1 gives Spanish,
    // while 2 and yes give English. That differs from setLanguage(), which takes a nonzero number
    // as Spanish.
    const struct {
        const char* file;  // nullptr: no file
        int language;
    } cases[] = {
        {nullptr, 0},
        {"ui.language=1\n", 1},
        {"  ui.language  =  1 \r\n", 1},
        {"ui.language=1\nui.language=0\n", 0},
        {"ui.language=0\nui.language=1", 1},
        {"ui.language=2\n", 0},
        {"ui.language=yes\n", 0},
        {"ui.languages=1\n", 0},
        {"UI.LANGUAGE=1\n", 0},
        {"iso=/x.iso\nvsync=1\nui.language=1\nwidth=640\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(none)");
        std::error_code ec;
        fs::remove(build / "hbt.ini", ec);
        if (c.file) writeText(build / "hbt.ini", c.file);
        app.uiLanguage = 1;  // a missing line means English, not "as before"
        // Starts i18n at the opposite of what the row expects, so the check below passes only if
        // loadSettings() really switches it. For the row "ui.language=1" it begins in English and
        // has to end in Spanish.
        i18n::setLanguage(c.language ? i18n::English : i18n::Spanish);
        app.loadSettings();
        EXPECT_EQ(app.uiLanguage, c.language);
        EXPECT_EQ(i18n::language(), c.language ? i18n::Spanish : i18n::English);
    }
    // The i18n language belongs to the process and outlives the App. Later tests compare English
    // notice texts, so a test that switches it has to switch it back.
    i18n::setLanguage(i18n::English);
}

// The rule behind the rows: split at line feeds, take one carriage return off a line's end, drop
// lines that begin with exactly the prefix, and append the new line last. "a=1" followed by two
// carriage returns and a line feed thus keeps one carriage return. Since the match is on the raw
// start of the line, " iso=/kept" and "isofile=/c" both stay.
TEST(RewriteIniLine, Table) {
    const struct {
        const char* name;
        const char* old;  // nullptr: no file
        const char* prefix;
        const char* line;
        const char* want;
    } cases[] = {
        {"missing file", nullptr, "iso=", "iso=/d/x.iso", "iso=/d/x.iso\n"},
        {"CRLF lines become LF, order kept, new line last", "a=1\r\nb=2\r\nc=3\r\n",
         "iso=", "iso=/x", "a=1\nb=2\nc=3\niso=/x\n"},
        {"every old line of the prefix goes", "iso=/old1\r\nvsync=1\r\niso=/old2\r\n",
         "iso=", "iso=/new", "vsync=1\niso=/new\n"},
        {"a blank before the prefix keeps the line", " iso=/kept\niso=/gone\n", "iso=", "iso=/new",
         " iso=/kept\niso=/new\n"},
        {"case and spacing are exact", "ISO=/a\niso =/b\nisofile=/c\n", "iso=", "iso=/new",
         "ISO=/a\niso =/b\nisofile=/c\niso=/new\n"},
        {"no final line feed", "a=1\nb=2", "ui.language=", "ui.language=1",
         "a=1\nb=2\nui.language=1\n"},
        {"empty lines and comments stay", "# game\n\na=1\n\n", "ui.language=", "ui.language=0",
         "# game\n\na=1\n\nui.language=0\n"},
        {"only one carriage return goes", "a=1\r\r\n", "iso=", "iso=/x", "a=1\r\niso=/x\n"},
        {"the other writer's line stays", "ui.language=1\niso=/x\n",
         "ui.language=", "ui.language=0", "iso=/x\nui.language=0\n"},
        {"a spaced language line is not ours", " ui.language = 1\n",
         "ui.language=", "ui.language=1", " ui.language = 1\nui.language=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row. In the row without an old file nothing has made "build" yet,
        // so the rewrite has to make the parent folder itself.
        testfiles::TempDir tmp;
        const fs::path ini = tmp.path / "build" / "hbt.ini";
        if (c.old) writeText(ini, c.old);
        std::string error;
        ASSERT_TRUE(launcher::rewriteIniLine(ini, c.prefix, c.line, error)) << error;
        EXPECT_EQ(readText(ini), c.want);
        // Only the ini file may remain; a helper file used for the rewrite has to be gone by the
        // time the call returns.
        EXPECT_EQ(apptest::entriesOf(ini.parent_path()), std::vector<std::string>{"hbt.ini"});
    }
}

TEST_F(AppFiles, SetLanguage) {
    // A nonzero number counts as Spanish and is stored as 1, so 2 and -3 end up like 1. The file
    // therefore holds 0 or 1 whatever number the caller passes, which are the two values the
    // reader tells apart.
    const struct {
        int language;
        int stored;
        const char* line;
    } cases[] = {{2, 1, "ui.language=1"},
                 {1, 1, "ui.language=1"},
                 {0, 0, "ui.language=0"},
                 {-3, 1, "ui.language=1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The spaced line is kept by the rewrite, whose prefix match is exact, yet loadSettings()
        // would read it as a language line. What makes the new choice count is its place at the
        // end: for language 0 the file says 1 first and 0 last, and the last line wins.
        writeText(build / "hbt.ini",
                  "vsync=1\r\n ui.language = 1\r\nui.language=0\r\nwidth=640\r\n");
        std::string error;
        EXPECT_TRUE(app.setLanguage(c.language, error)) << error;
        EXPECT_EQ(app.uiLanguage, c.stored);
        EXPECT_EQ(i18n::language(), c.stored ? i18n::Spanish : i18n::English);
        EXPECT_EQ(readText(build / "hbt.ini"),
                  std::string("vsync=1\n ui.language = 1\nwidth=640\n") + c.line + "\n");
    }
    i18n::setLanguage(i18n::English);
}

TEST_F(AppFiles, SetLanguageMakesTheBuildFolder) {
    std::string error;
    EXPECT_TRUE(app.setLanguage(1, error)) << error;
    EXPECT_EQ(readText(build / "hbt.ini"), "ui.language=1\n");
    // Back to English for the tests that follow, as the language is process-wide.
    i18n::setLanguage(i18n::English);
}

TEST_F(AppFiles, SetLanguageOverAFolderInTheWayFailsButSwitches) {
    fs::create_directories(build / "hbt.ini" / "in the way");
    std::string error;
    EXPECT_FALSE(app.setLanguage(1, error));
    EXPECT_FALSE(error.empty());
    // The switch does not depend on the save: the screen changes language at once, and the
    // returned error says that the choice will not be found at the next start.
    EXPECT_EQ(app.uiLanguage, 1);
    EXPECT_EQ(i18n::language(), i18n::Spanish);
    EXPECT_TRUE(fs::is_directory(build / "hbt.ini" / "in the way"));
    i18n::setLanguage(i18n::English);
}

// ---- writeFileAtomic ----

TEST(WriteFileAtomic, ParentIsAFile) {
    testfiles::TempDir tmp;
    writeText(tmp.path / "plain", "data");
    std::string error;
    // The parent "plain" is a file, so the folder for hbt.ini can be neither found nor made. The
    // call has to report that and leave the file in its way with its content.
    EXPECT_FALSE(platform::writeFileAtomic(tmp.path / "plain" / "hbt.ini", "x=1\n", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readText(tmp.path / "plain"), "data");
    EXPECT_EQ(apptest::entriesOf(tmp.path), std::vector<std::string>{"plain"});
}

TEST(WriteFileAtomic, ReplacesWholeAndKeepsTheMode) {
    testfiles::TempDir tmp;
    const fs::path file = tmp.path / "hbt.ini";
    // The mode 0600 set below differs from what a newly created file usually gets, so a
    // replacement that did not take over the old mode would show. The 10,000 old bytes against 6
    // new ones would show a tail that was not cut off.
    writeText(file, std::string(10000, 'o'));
    ::chmod(file.c_str(), 0600);
    std::string error;
    ASSERT_TRUE(platform::writeFileAtomic(file, "short\n", error)) << error;
    EXPECT_EQ(readText(file), "short\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // st_mode also carries the file type; the mask leaves the permission bits together with the
    // set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(apptest::entriesOf(tmp.path), std::vector<std::string>{"hbt.ini"});
    // Empty text is a valid content: the file ends up empty, and the call does not treat it as
    // nothing to do or as a failure.
    ASSERT_TRUE(platform::writeFileAtomic(file, "", error)) << error;
    EXPECT_EQ(readText(file), "");
}

// Renaming a new file onto the link would turn the link into a plain file and leave the real one
// with its old text. The test asks for the opposite: the link stays and its target gets the new
// content. Here the link belongs to the user who runs the test; the tests with another account's
// link and with a link to a device expect replacement instead.
TEST(WriteFileAtomic, WritesThroughASymlink) {
    testfiles::TempDir tmp;
    writeText(tmp.path / "real" / "hbt.ini", "old\n");
    fs::create_directories(tmp.path / "build");
    fs::create_symlink(tmp.path / "real" / "hbt.ini", tmp.path / "build" / "hbt.ini");
    std::string error;
    ASSERT_TRUE(platform::writeFileAtomic(tmp.path / "build" / "hbt.ini", "new\n", error)) << error;
    EXPECT_TRUE(fs::is_symlink(tmp.path / "build" / "hbt.ini"));
    EXPECT_EQ(readText(tmp.path / "real" / "hbt.ini"), "new\n");
    // Both folders are listed, since a helper file could have been left next to the target or next
    // to the link.
    EXPECT_EQ(apptest::entriesOf(tmp.path / "real"), std::vector<std::string>{"hbt.ini"});
    EXPECT_EQ(apptest::entriesOf(tmp.path / "build"), std::vector<std::string>{"hbt.ini"});
}

TEST(WriteFileAtomic, TargetIsADirectory) {
    testfiles::TempDir tmp;
    // As the folder is not empty, its inner folder shows whether the failed write removed or
    // emptied what was there.
    fs::create_directories(tmp.path / "hbt.ini" / "inner");
    std::string error;
    EXPECT_FALSE(platform::writeFileAtomic(tmp.path / "hbt.ini", "x\n", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(tmp.path / "hbt.ini" / "inner"));
    EXPECT_EQ(apptest::entriesOf(tmp.path), std::vector<std::string>{"hbt.ini"});
}

// A write that fails part-way must leave the old file whole.
using testfiles::FileSizeLimit;

// Twenty lines with CRLF ends, 273 bytes in all: 128 for settings 0 to 9 and 145 for 10 to 19.
// That is well above the 64 bytes that the tests below allow a file to grow to, so a rewrite of
// these lines has to fail after it has started.
std::string gameLines() {
    std::string s;
    for (int i = 0; i < 20; ++i)
        s += "setting" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
    return s;
}

TEST(RewriteIniLine, FailedWriteKeepsTheOldFile) {
    testfiles::TempDir tmp;
    const fs::path ini = tmp.path / "hbt.ini";
    const std::string old = gameLines();
    writeText(ini, old);
    std::string error;
    bool ok = true;
    {
        // The limit holds for the whole process, so the old file is written before it starts and
        // the block ends it before the results are read and reported. No assertion on the outcome
        // belongs inside the block.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active);
        ok = launcher::rewriteIniLine(ini, "iso=", "iso=/some/where.iso", error);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    // The comparison includes the carriage returns. A successful rewrite would have turned them
    // into plain line feeds, so even a complete rewrite without the new line would be noticed.
    EXPECT_EQ(readText(ini), old);
    EXPECT_EQ(apptest::entriesOf(tmp.path), std::vector<std::string>{"hbt.ini"});
}

// An hbt.ini that exists but cannot be read is not "no lines": rewriting it
// from nothing would throw the game's own lines away. The rewrite runs in a
// child without root's privileges (root reads any file).
TEST(RewriteIniLine, UnreadableIniIsLeftAlone) {
    testfiles::TempDir tmp;
    const fs::path dir = tmp.path / "build";
    const fs::path ini = dir / "hbt.ini";
    const std::string old = gameLines();
    writeText(ini, old);
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        // The child gives up root, so the folders and the file have to belong to its new account.
        // With the folder writable for it, a rewrite from nothing could succeed, and the refusal
        // has to come from the failed read.
        ASSERT_EQ(::chown(tmp.path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(ini.c_str(), kNobody, kNobody), 0);
    }
    ::chmod(ini.c_str(), 0200);  // the owner may write it, not read it
    // Dropping root cannot be undone within a process, so it happens in a child. The child tells
    // its result by exit code: 0 when the rewrite refused, 1 when it reported success, 3 when the
    // privileges could not be dropped.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to change first: once setuid has given root away, setgid would no longer
        // be allowed. _exit leaves without running exit handlers or flushing buffers that the
        // child copied from the test process.
        if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
        std::string error;
        ::_exit(launcher::rewriteIniLine(ini, "iso=", "iso=/some/where.iso", error) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code means something only if the child ended by itself; a child killed by a signal
    // stops the test here. Code 3 is sorted out next, so a failed setup is not taken for a result
    // of the rewrite.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the rewrite reported success";
    ::chmod(ini.c_str(), 0644);
    // Reading is possible again because the mode was opened up just before; with 0200 a run
    // without root could not read the file back either.
    EXPECT_EQ(readText(ini), old);
}

// ---- disc state ----

TEST_F(AppFiles, SetIsoChoices) {
    // The last three fields follow from the first two. The state is stored if the image passes or
    // the user chose it, the PC check is asked for if the user chose it, and hbt.ini is written if
    // the image passes. So a failed choice of the user is shown but does not displace the stored
    // line, and a failed search candidate leaves no trace.
    struct Case {
        const char* name;
        bool automatic, passes;
        bool stored, doctor, written;
    };
    const Case cases[] = {
        {"user's choice that passes", false, true, true, true, true},
        {"user's choice that fails", false, false, true, true, false},
        {"search candidate that passes", true, true, true, false, true},
        {"search candidate that fails", true, false, false, false, false},
    };
    const fs::path good = root / "discs" / "good.iso";
    const fs::path other = root / "discs" / "other.iso";
    writeDisc(good);
    writeDisc(other, false);
    // Two disc lines with another setting between them, plus a spaced one. A pass has to remove
    // both exact lines, keep the spaced one and put the new line last; a failure has to leave even
    // the CRLF ends as they are.
    const std::string oldIni =
        "vsync=1\r\niso=/old/one.iso\r\n iso=/spaced.iso\r\nwidth=640\r\niso=/old/two.iso\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new App per row, since a path stored by one row would otherwise still be there when
        // the failed search candidate is expected to leave isoPath empty.
        App fresh;
        fresh.installDir = install;
        fresh.buildDir = build;
        fresh.setupError = kMarker;
        fresh.now = 5;
        writeText(build / "hbt.ini", oldIni);
        const fs::path image = c.passes ? good : other;
        fresh.setIso(image, c.automatic);
        EXPECT_EQ(fresh.discChecked, c.stored);
        if (c.stored) {
            EXPECT_EQ(fresh.isoPath, image);
            EXPECT_EQ(fresh.disc.ok, c.passes);
            EXPECT_EQ(fresh.disc.code, c.passes ? "ok" : "other_release");
            EXPECT_EQ(fresh.discAutoFound, c.automatic);
        } else {
            EXPECT_TRUE(fresh.isoPath.empty());
            EXPECT_FALSE(fresh.disc.ok);
        }
        EXPECT_EQ(fresh.doctorDone && fresh.doctorError == kMarker, c.doctor);
        EXPECT_EQ(readText(build / "hbt.ini"),
                  c.written ? "vsync=1\n iso=/spaced.iso\nwidth=640\niso=" + image.string() + "\n"
                            : oldIni);
        // A failed check is told through the disc state. Notices are for trouble with writing
        // hbt.ini, which does not occur in these rows.
        EXPECT_EQ(fresh.notice.text, "");
    }
}

TEST_F(AppFiles, SetIsoMissingFileIsAStoredFailure) {
    writeText(build / "hbt.ini", "iso=/kept.iso\n");
    // The failure is stored so that it can be shown, but the line in hbt.ini stays: a path that
    // does not pass may not replace one that was remembered.
    app.setIso(root / "nowhere.iso", false);
    EXPECT_TRUE(app.discChecked);
    EXPECT_FALSE(app.discAutoFound);
    EXPECT_EQ(app.disc.code, "not_found");
    EXPECT_EQ(readText(build / "hbt.ini"), "iso=/kept.iso\n");
    EXPECT_TRUE(doctorRan());
}

// A path with a line break would write lines of its own into hbt.ini, one
// ending in a blank would come back trimmed: both are refused even when the
// image behind it is the right disc.
TEST_F(AppFiles, SetIsoRefusesLineBreaksInThePath) {
    const char* names[] = {"dir\nname/game.iso", "dir/ga\rme.iso", "dir/game.iso\n",
                           "dir/\r\ngame.iso",
                           // The iso= reader trims blanks: they would be lost.
                           "dir/game.iso ", "dir/game.iso\t"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const fs::path image = root / name;
        writeDisc(image);
        // Makes sure that the image would pass under a plain name, so that the "bad_path" below
        // can come only from the path and not from the content.
        ASSERT_TRUE(launcher::checkIso(image).ok);
        writeText(build / "hbt.ini", "vsync=1\niso=/old.iso\n");
        App user;
        user.installDir = install;
        user.buildDir = build;
        user.setupError = kMarker;
        user.setIso(image, false);
        EXPECT_FALSE(user.disc.ok);
        EXPECT_EQ(user.disc.code, "bad_path");
        EXPECT_FALSE(user.disc.message.empty());
        EXPECT_TRUE(user.discChecked);
        // The refused path is still kept in the state, next to its code and message, and the PC
        // check is asked for as after other choices of the user.
        EXPECT_EQ(user.isoPath, image);
        EXPECT_EQ(user.doctorError, kMarker);
        EXPECT_EQ(readText(build / "hbt.ini"), "vsync=1\niso=/old.iso\n");

        // The same path as a search candidate is dropped without a trace: there is no user waiting
        // for an answer, and nothing is stored or written.
        App search;
        search.installDir = install;
        search.buildDir = build;
        search.setupError = kMarker;
        search.setIso(image, true);
        EXPECT_FALSE(search.discChecked);
        EXPECT_EQ(readText(build / "hbt.ini"), "vsync=1\niso=/old.iso\n");
    }
}

TEST_F(AppFiles, SetIsoCannotWriteHbtIni) {
    const fs::path good = root / "discs" / "good.iso";
    writeDisc(good);
    // The build folder's place holds a file: the folder cannot be made.
    writeText(build, "in the way");
    // A value other than the fixture's 5 shows that the notice takes its time from the clock at
    // the moment it is posted.
    app.now = 12;
    app.setIso(good, false);
    EXPECT_EQ(app.notice.text,
              "Could not write build/hbt.ini: a file is in the build folder's place.");
    EXPECT_EQ(app.notice.time, 12);
    EXPECT_TRUE(app.disc.ok);  // the state is set all the same
    EXPECT_EQ(app.isoPath, good);
    EXPECT_EQ(readText(build), "in the way");
}

TEST_F(AppFiles, SetIsoWriteFailingPartWayKeepsTheGameLines) {
    const fs::path good = root / "discs" / "good.iso";
    writeDisc(good);
    const std::string old = gameLines();
    writeText(build / "hbt.ini", old);
    {
        // The limit starts after the image and the old ini are written, as those writes are larger
        // than 64 bytes and would fail too. Checking the disc only reads, so it still passes, and
        // the rewrite of hbt.ini is what fails.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active);
        app.setIso(good, false);
    }
    EXPECT_EQ(app.notice.text, "Could not write build/hbt.ini (File too large).");
    EXPECT_TRUE(app.disc.ok);
    EXPECT_EQ(readText(build / "hbt.ini"), old);
    EXPECT_EQ(apptest::entriesOf(build), std::vector<std::string>{"hbt.ini"});
}

// Another account's link at a settings name (the build folder open to all)
// points at a secret of the user's: the launcher reads it as no file, so
// neither its lines nor its values reach the new launcher.ini or hbt.ini,
// which replace the link; the secret stays as it was.
TEST_F(AppFiles, SettingsBehindAnotherAccountsLinkAreNotRead) {
    // The link gets this owner, which differs from the account running the test. Handing a link to
    // another account needs root's privileges, so without them the ASSERT on lchown ends the test.
    constexpr uid_t kOther = 4242;
    const fs::path good = root / "discs" / "good.iso";
    writeDisc(good);
    const fs::path secret = root / "home" / ".ssh" / "id_ed25519";
    // Holds well-formed lines for both settings files, with values that differ from the defaults
    // and the path of a disc that passes. If the link were followed, at least one of the values
    // checked after loading would change.
    const std::string secretText = "-----BEGIN KEY-----\ntheme=dark\nafter_launch=close\n"
                                   "ui.language=1\niso=" +
                                   good.string() + "\n";
    const struct {
        const char* name;
        const char* file;
        // std::function is needed because the row for the disc's line captures the path of the
        // good image; a plain function pointer could not hold that lambda.
        std::function<void(App&)> rewrite;
        const char* written;  // the new file's content, {iso} for the disc's path
    } cases[] = {
        {"launcher.ini", "launcher.ini",
         [](App& a) {
             std::string error;
             EXPECT_TRUE(a.saveSettings(error)) << error;
         },
         "# the launcher's own settings (the game's are in hbt.ini)\nafter_launch=minimize\n"
         "opt=\ncheck_updates=0\ntheme=system\nreduce_motion=0\n"},
        {"hbt.ini, the disc's line", "hbt.ini", [&](App& a) { a.setIso(good, false); },
         "iso={iso}\n"},
        {"hbt.ini, the language line", "hbt.ini",
         [](App& a) {
             std::string error;
             EXPECT_TRUE(a.setLanguage(0, error)) << error;
         },
         "ui.language=0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(build, ec);
        fs::create_directories(build);
        // An explicit chmod, since the mode of a new folder is cut down by the process's umask.
        ASSERT_EQ(::chmod(build.c_str(), 0777), 0);
        writeText(secret, secretText);
        const fs::path name = build / c.file;
        fs::create_symlink(secret, name);
        // lchown changes the owner of the link itself. chown would follow it and give away the
        // secret instead, and the link would still count as the user's own.
        ASSERT_EQ(::lchown(name.c_str(), kOther, kOther), 0);
        App fresh;
        fresh.installDir = install;
        fresh.buildDir = build;
        fresh.setupError = kMarker;
        fresh.loadSettings();
        // These are the values of an App that found no file. The secret says dark, close, 1 and a
        // disc path, so a link that was followed would fail here before the rewrite is tried.
        EXPECT_EQ(fresh.theme, "system");
        EXPECT_EQ(fresh.afterLaunch, "minimize");
        EXPECT_EQ(fresh.uiLanguage, 0);
        EXPECT_TRUE(fresh.rememberedIso().empty());
        c.rewrite(fresh);
        std::string written = c.written;
        // The table cannot hold the disc's path, as it is known only at run time; the 5 characters
        // of {iso} are swapped for it. Rows without the placeholder stay as they are.
        if (const std::size_t at = written.find("{iso}"); at != std::string::npos)
            written.replace(at, 5, good.string());
        // symlink_status looks at the name itself, so "regular" means that the link is gone. A
        // status that follows links would also say regular while the link still pointed at the
        // secret.
        EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular);
        EXPECT_EQ(readText(name), written);
        EXPECT_EQ(readText(secret), secretText);
    }
    i18n::setLanguage(i18n::English);
}

// The notice says why hbt.ini could not be written, and the file keeps
// what it held.
TEST_F(AppFiles, SetIsoCannotWriteHbtIniSaysWhy) {
    const fs::path good = root / "discs" / "good.iso";
    writeDisc(good);
    const fs::path ini = build / "hbt.ini";
    const struct {
        const char* name;
        // The functions that set up the obstacles capture nothing, so they fit plain function
        // pointers. The large file is 17 MiB, 17,825,792 bytes, against the limit of 16 MiB,
        // 16,777,216 bytes, that its notice names.
        void (*make)(const fs::path& ini);
        const char* notice;
    } cases[] = {
        {"a file of 17 MiB", [](const fs::path& p) { writeText(p, std::string(17u << 20, '#')); },
         "Could not write build/hbt.ini: it is larger than 16 MiB, too large for a settings "
         "file."},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "Could not write build/hbt.ini: something that is not a file (a pipe or a device) is "
         "in its place."},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); },
         "Could not write build/hbt.ini: a folder is in its place."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(ini, ec);
        c.make(ini);
        // lstat reads the data of the name without opening it, which matters for the FIFO: opening
        // one for reading blocks until a writer comes.
        struct stat before {};
        ASSERT_EQ(::lstat(ini.c_str(), &before), 0);
        // Cleared so that a row in which setIso posts nothing cannot pass on the text left by the
        // row before.
        app.notice = {};
        app.setIso(good, false);
        EXPECT_EQ(app.notice.text, c.notice);
        EXPECT_TRUE(app.disc.ok);
        struct stat after {};
        ASSERT_EQ(::lstat(ini.c_str(), &after), 0);
        // A rewrite that puts a new file under the name would change the inode number, and one in
        // place would normally change the size. Comparing both works for a file, a FIFO and a
        // folder alike, without reading them.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST_F(AppFiles, FindIsoStopsAtTheFirstThatPasses) {
    // One candidate per searched folder, in search order: the install
    // folder, its build folder, then Downloads. All are large enough.
    const fs::path first = install / "a.iso";
    const fs::path second = build / "b.iso";
    const fs::path third = root / "home" / "Downloads" / "c.iso";
    // The first candidate is another game and the other two are the right disc. Ending at the
    // second shows both that a failure does not stop the search and that the search does not go on
    // to a later match.
    writeDisc(first, false, kCandidateSize);
    writeDisc(second, true, kCandidateSize);
    writeDisc(third, true, kCandidateSize);
    // The result below depends on this order, so it is checked first; a change in the search order
    // then fails here and not as a puzzling isoPath.
    ASSERT_EQ(launcher::findIsoCandidates(install), (std::vector<fs::path>{first, second, third}));
    app.findIso();
    EXPECT_EQ(app.isoPath, second);
    EXPECT_TRUE(app.disc.ok);
    EXPECT_TRUE(app.discAutoFound);
    EXPECT_EQ(readText(build / "hbt.ini"), "iso=" + second.string() + "\n");
    // A find of the search is stored and written like a choice of the user, but it does not ask
    // for the PC check.
    EXPECT_FALSE(doctorRan());
}

TEST_F(AppFiles, FindIsoWithoutAPassKeepsAStoredFailure) {
    writeDisc(install / "a.iso", false, kCandidateSize);
    // Leaves a failed choice of the user in the state. The one candidate in the install folder is
    // another game, so findIso() has nothing better to offer, and the user has to keep seeing the
    // message about the chosen path.
    app.setIso(root / "chosen.iso", false);
    ASSERT_EQ(app.disc.code, "not_found");
    app.findIso();
    EXPECT_EQ(app.isoPath, root / "chosen.iso");
    EXPECT_EQ(app.disc.code, "not_found");
    EXPECT_FALSE(app.discAutoFound);
}

// ---- reload ----

TEST_F(AppFiles, ReloadNamesMissingScripts) {
    const std::string tail = "), so nothing can be checked. Download the release again. If you "
                             "made this release yourself, its "
                             "scripts are older than the launcher: tools/release.py packages the "
                             "last commit - commit first, or make "
                             "it with --worktree.";
    const struct {
        const char* name;
        // The names to remove; "missing" below is the text expected between the brackets. They can
        // differ: in the second row nothing is removed, but doctor.py is replaced by a folder and
        // has to be listed as missing.
        std::vector<std::string> absent;  // of the ten
        bool doctorIsAFolder;
        std::string missing;
    } cases[] = {
        {"two missing, in table order",
         {"setup_vs.py", "report.py"},
         false,
         "setup_vs.py, report.py"},
        {"a folder is not a script", {}, true, "doctor.py"},
        {"all missing",
         {"doctor.py", "build.py", "toolchain.py", "zedavoile.py", "pct_disc.py", "setup_vs.py",
          "backup.py", "report.py", "update.py", "rip_disc.py"},
         false,
         "doctor.py, build.py, toolchain.py, zedavoile.py, pct_disc.py, setup_vs.py, backup.py, "
         "report.py, "
         "update.py, rip_disc.py"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The whole folder goes, because the second row leaves a folder named doctor.py behind,
        // over which the next row could not write its script.
        fs::remove_all(install / "tools", ec);
        allScripts();
        for (const std::string& name : c.absent) fs::remove(install / "tools" / name);
        if (c.doctorIsAFolder) {
            fs::remove(install / "tools" / "doctor.py");
            fs::create_directories(install / "tools" / "doctor.py");
        }
        // No setup error is recorded here, unlike in the other tests: the message that reload()
        // makes itself is the thing under test. It then plays the marker's part and keeps the PC
        // check from starting a process.
        App fresh;
        fresh.installDir = install;
        fresh.buildDir = build;
        fresh.reload();
        const std::string want =
            "The launcher's scripts are missing from tools/ (" + c.missing + tail;
        EXPECT_EQ(fresh.setupError, want);
        // The PC check reports it instead of running.
        EXPECT_EQ(fresh.doctorError, want);
        EXPECT_TRUE(fresh.doctorDone);
        EXPECT_FALSE(fresh.doctorRunning);
        EXPECT_FALSE(fresh.doctorProcess);
    }
}

// With the scripts in place reload() has no complaint of its own, and it may not clear an error
// that was recorded earlier.
TEST_F(AppFiles, ReloadWithEveryScriptKeepsTheSetupError) {
    allScripts();
    app.reload();
    EXPECT_EQ(app.setupError, kMarker);
}

TEST_F(AppFiles, ReloadVersionText) {
    allScripts();
    // Forty hex digits, the length of a full commit id. The version text shows the first seven of
    // them, 0123456.
    const std::string commit = "0123456789abcdef0123456789abcdef01234567";
    // Four outcomes are covered: version and commit give "1.2.3 (0123456)", a commit alone "git
    // 0123456", a version alone its trimmed text, and neither "development". A VERSION of blanks
    // counts as none. A commit needs at least seven characters, so "abc123" is ignored and
    // "abcdef1" is used whole.
    const struct {
        const char* name;
        const char* version;  // nullptr: no VERSION
        const char* head;     // nullptr: no .git/HEAD
        const char* refFile;  // inside .git
        const char* refText;
        const char* want;
    } cases[] = {
        {"version and branch", "1.2.3\n", "ref: refs/heads/main\n", "refs/heads/main", "COMMIT\n",
         "1.2.3 (0123456)"},
        {"branch only", nullptr, "ref: refs/heads/main\n", "refs/heads/main", "COMMIT\n",
         "git 0123456"},
        {"blank version and branch", " \t\r\n", "ref: refs/heads/main\n", "refs/heads/main",
         "COMMIT\n", "git 0123456"},
        {"detached HEAD", "1.2.3", "COMMIT\n", nullptr, nullptr, "1.2.3 (0123456)"},
        {"detached HEAD only", nullptr, "  COMMIT  \r\n", nullptr, nullptr, "git 0123456"},
        {"ref without a blank", nullptr, "ref:refs/heads/dev", "refs/heads/dev", "COMMIT",
         "git 0123456"},
        {"ref to a missing branch", "2.0", "ref: refs/heads/gone\n", nullptr, nullptr, "2.0"},
        {"ref to a missing branch, no version", nullptr, "ref: refs/heads/gone\n", nullptr, nullptr,
         "development"},
        {"short commit", nullptr, "abc123\n", nullptr, nullptr, "development"},
        {"seven characters are enough", nullptr, "abcdef1\n", nullptr, nullptr, "git abcdef1"},
        {"version alone", "  3.1\n", nullptr, nullptr, nullptr, "3.1"},
        {"nothing at all", nullptr, nullptr, nullptr, nullptr, "development"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // VERSION and .git have to go between rows, or a row that leaves one of them out would
        // pick up what an earlier row wrote.
        fs::remove(install / "VERSION", ec);
        fs::remove_all(install / ".git", ec);
        // Lets the table say COMMIT where the 40 digits belong; the 6 is the length of that word.
        // Texts without it, such as "ref: refs/heads/gone", pass through unchanged.
        auto expand = [&](const char* s) {
            std::string t = s;
            const std::size_t at = t.find("COMMIT");
            if (at != std::string::npos) t.replace(at, 6, commit);
            return t;
        };
        if (c.version) writeText(install / "VERSION", c.version);
        if (c.head) writeText(install / ".git" / "HEAD", expand(c.head));
        if (c.refFile) writeText(install / ".git" / c.refFile, expand(c.refText));
        App fresh;
        fresh.installDir = install;
        fresh.buildDir = build;
        fresh.setupError = kMarker;
        fresh.reload();
        EXPECT_EQ(fresh.version, c.want);
    }
}

// The disc line of hbt.ini at start-up.
TEST_F(AppFiles, ReloadIsoLine) {
    allScripts();
    const fs::path elsewhere = root / "discs" / "chosen disc.iso";
    writeDisc(elsewhere);
    // These images are written without padding, so that the search does not offer them in the rows
    // whose line leads nowhere. "iso=gone.iso" has to end as a failure and not be replaced by an
    // image that happens to lie in the install folder.
    writeDisc(install / "inst.iso");
    // The two both.iso differ on purpose: the install folder's is another game and the build
    // folder's is the right disc. Taking the wrong folder would show in the path and in the result
    // of the check.
    writeDisc(install / "both.iso", false);
    writeDisc(build / "both.iso");
    struct Case {
        const char* name;
        std::string ini;
        fs::path isoPath;  // empty: nothing stored
        bool ok;
    };
    const Case cases[] = {
        {"absolute path", "iso=" + elsewhere.string() + "\n", elsewhere, true},
        {"quoted path", "vsync=1\r\niso=\"" + elsewhere.string() + "\"\r\n", elsewhere, true},
        {"trimmed", "iso=   " + elsewhere.string() + " \t\n", elsewhere, true},
        {"bare name only in the install folder", "iso=inst.iso\n", install / "inst.iso", true},
        {"bare name in both folders: the build folder's", "iso=both.iso\n", build / "both.iso",
         true},
        {"relative name found nowhere is the build folder's", "iso=gone.iso\n", build / "gone.iso",
         false},
        {"the last line wins", "iso=gone.iso\niso=" + elsewhere.string() + "\n", elsewhere, true},
        {"a blank before iso= is not the disc line", " iso=" + elsewhere.string() + "\n", "",
         false},
        {"empty value", "iso=\n", "", false},
        {"a lone quote", "iso=\"\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(build / "hbt.ini", c.ini);
        App fresh;
        fresh.installDir = install;
        fresh.buildDir = build;
        fresh.setupError = kMarker;
        fresh.reload();
        // A relative name is tried in the build folder and then in the install folder. "inst.iso"
        // lies only in the second and is found there; "gone.iso" lies in neither and is reported
        // under the build folder.
        EXPECT_EQ(fresh.isoPath, c.isoPath);
        EXPECT_EQ(fresh.disc.ok, c.ok);
        // Lines without a usable value, such as "iso=" or a lone quote, count as no disc line at
        // all: nothing is checked, so no failure is shown either.
        EXPECT_EQ(fresh.discChecked, !c.isoPath.empty());
        EXPECT_FALSE(fresh.discAutoFound);  // the file's line is the user's own choice
        EXPECT_TRUE(fresh.doctorDone);
    }
}

// The game runs in the build folder: an image next to the launcher's working
// folder would pass the check and then not be found by the game.
TEST_F(AppFiles, ReloadIgnoresTheWorkingFolderForARelativeIso) {
    allScripts();
    const fs::path here = tmp.path / "cwd";
    writeDisc(here / "here.iso");
    writeText(build / "hbt.ini", "iso=here.iso\n");
    // The working folder belongs to the whole process and the new one lies inside the test's
    // temporary folder, so it has to be put back before that folder goes away.
    const fs::path before = fs::current_path();
    fs::current_path(here);
    app.reload();
    fs::current_path(before);
    EXPECT_EQ(app.isoPath, build / "here.iso");
    EXPECT_FALSE(app.disc.ok);
    // The line stays as it was written: a path that did not pass is neither replaced nor turned
    // into an absolute one.
    EXPECT_EQ(readText(build / "hbt.ini"), "iso=here.iso\n");
}

TEST_F(AppFiles, ReloadSearchReplacesAFailedLine) {
    allScripts();
    const fs::path found = install / "harbor bay tales.iso";
    // Padded to candidate size, unlike the images in the tests of the disc line, because this one
    // has to be found by the search that follows the failed path.
    writeDisc(found, true, kCandidateSize);
    writeText(build / "hbt.ini", "iso=/no/such.iso\nvsync=1\n");
    app.reload();
    EXPECT_EQ(app.isoPath, found);
    EXPECT_TRUE(app.disc.ok);
    EXPECT_TRUE(app.discAutoFound);
    // The line that failed is removed and the found disc goes to the end, behind the game's own
    // setting. This is the case where a start does change hbt.ini.
    EXPECT_EQ(readText(build / "hbt.ini"), "vsync=1\niso=" + found.string() + "\n");
}

}  // namespace

// A folder, a FIFO or a link to an endless device where a settings file is
// expected reads as an unreadable file: no abort, no block. A folder or a
// FIFO is not replaced by a rewrite; a link the writer does not follow (to
// a device) reads as no file and is replaced.
TEST_F(AppFiles, ReloadWithSomethingElseInAFilesPlace) {
    allScripts();
    const struct {
        const char* name;
        // Gets the install folder and names the build folder as its "build" subfolder, so the rows
        // work only while the fixture's build folder is that one.
        fs::path (*where)(const fs::path& install);
        void (*make)(const fs::path&);
    } cases[] = {
        {"hbt.ini is a folder", [](const fs::path& i) { return i / "build" / "hbt.ini"; },
         [](const fs::path& p) { fs::create_directories(p); }},
        {"launcher.ini is a folder", [](const fs::path& i) { return i / "build" / "launcher.ini"; },
         [](const fs::path& p) { fs::create_directories(p); }},
        {".git/HEAD is a folder", [](const fs::path& i) { return i / ".git" / "HEAD"; },
         [](const fs::path& p) { fs::create_directories(p); }},
        {"the ref is a folder", [](const fs::path& i) { return i / ".git" / "refs" / "heads"; },
         [](const fs::path& p) {
             fs::create_directories(p);
             // Points HEAD at "refs/heads", which the line above has just made as a folder.
             // Reading the branch then meets a folder where a file with the commit is expected,
             // and the version has to fall back to "development".
             writeText(p.parent_path().parent_path() / "HEAD", "ref: refs/heads\n");
         }},
        {"hbt.ini is a FIFO", [](const fs::path& i) { return i / "build" / "hbt.ini"; },
         [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
        {"hbt.ini links to /dev/zero", [](const fs::path& i) { return i / "build" / "hbt.ini"; },
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"the cached report links to /dev/zero",
         [](const fs::path& i) { return i / "build" / "launcher_state.json"; },
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Both places are cleared, since a row can leave a folder, a FIFO or a link that would
        // disturb the next one. remove_all deletes a link itself and does not follow it to the
        // device.
        fs::remove_all(build, ec);
        fs::remove_all(install / ".git", ec);
        fs::create_directories(build);
        const fs::path where = c.where(install);
        fs::create_directories(where.parent_path());
        c.make(where);
        App fresh;
        fresh.installDir = install;
        fresh.buildDir = build;
        fresh.setupError = kMarker;
        // That the call returns is half of the test: a plain read of the FIFO would wait for a
        // writer, and one of /dev/zero would not come to an end.
        fresh.reload();
        EXPECT_EQ(fresh.uiLanguage, 0);
        EXPECT_EQ(fresh.afterLaunch, "minimize");
        EXPECT_EQ(fresh.version, "development");
        EXPECT_FALSE(fresh.doctorFromCache);
        std::string error;
        // The rewrite is tried only on the rows about hbt.ini. is_symlink looks at the name
        // itself, so the link to the device takes this branch, while the folder and the FIFO take
        // the next one.
        if (where.filename() == "hbt.ini" && fs::is_symlink(where)) {
            EXPECT_TRUE(launcher::rewriteIniLine(where, "iso=", "iso=/x.iso", error)) << error;
            EXPECT_EQ(fs::symlink_status(where).type(), fs::file_type::regular);
            EXPECT_EQ(readText(where), "iso=/x.iso\n");
        } else if (where.filename() == "hbt.ini") {
            EXPECT_FALSE(launcher::rewriteIniLine(where, "iso=", "iso=/x.iso", error));
            // rfind with position 0 tests whether the message begins with these words, which shows
            // that the refusal came from reading the old lines and not from a failed write.
            EXPECT_EQ(error.rfind("cannot read", 0), 0u) << error;
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(where)));
        }
    }
}

// A start that finds nothing to change leaves hbt.ini alone, so a running
// game writing it is not raced.
TEST_F(AppFiles, ReloadWithTheDiscAlreadyStoredDoesNotRewrite) {
    allScripts();
    const fs::path disc = tmp.path / "discs" / "d.iso";
    writeDisc(disc);
    writeText(build / "hbt.ini", "vsync=1\niso=" + disc.string() + "\n");
    // The content cannot tell whether a rewrite took place: the disc line is already the last one
    // and the ends are plain line feeds, so the rewritten text would be the same. The inode number
    // can, as an atomic replacement puts a new file under the name.
    struct stat before {};
    ASSERT_EQ(::stat((build / "hbt.ini").c_str(), &before), 0);
    app.reload();
    EXPECT_TRUE(app.disc.ok);
    struct stat after {};
    ASSERT_EQ(::stat((build / "hbt.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}
