/*
 * Tests the file dialogs and the error box through the ways they can be shown: the desktop portal
 * on a private session bus, then zenity, then kdialog. A test picks the portal's answer by the
 * options it starts the stub portal with, and a dialog program's answer by a small shell script.
 * It then makes the blocking call and compares the returned path with the calls both kinds of stub
 * recorded. Redraws are counted through a callback, since the window has to stay alive while a
 * dialog is open. The bus is shared between the fixture's tests but a portal is not, so each must
 * be stopped before the next starts. Capturing a helper's output and the modal pump are also
 * tested on their own.
 */
#include "fixtures/x11_harness.h"
#include "platform/dialogs.h"
#include "platform/dialogs_internal.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "tests/platform/bus_harness.h"
#include "tests/platform/stub_programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bustest;

namespace {

const char* const kDiscTitle = "Choose your CRN: Harbor Bay Tales disc image";
const std::vector<platform::FileFilter> kDiscFilters = {{"PS2 disc image (*.iso)", "*.iso"},
                                                        {"All files", "*"}};

// Set to 0 by SetUp, and again by tests that measure a single dialog.
int redraws = 0;
// SetUp does not clear this one, so a test that reads it has to set it to false first.
bool liveResizeSeen = false;  // the live-resize flag during some redraw
void countRedraw() {
    // The flag is latched: one redraw with live resizing on is enough to keep it true, whatever
    // later redraws see.
    ++redraws;
    liveResizeSeen = liveResizeSeen || platform::liveResizeRedraw;
}

// A private session bus for the process; per test a stand-in portal (or
// none), stand-in dialog programs on a PATH of their own, and a counting
// redraw callback.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(ensureBuses(why)) << why;
        ASSERT_FALSE(tmp.path.empty());
        bin = tmp.path / "bin";
        rec = tmp.path / "rec";
        fs::create_directories(bin);
        fs::create_directories(rec);
        setenv("PATH", bin.c_str(), 1);
        setenv(stubs::kRecordVar, rec.c_str(), 1);
        platform::resetInputForTests();
        platform::setRedrawCallback(countRedraw);
        redraws = 0;
        // Shorter than the 5000 ms that TearDown puts back, so that a portal that fails to reply
        // does not hold up a test for long.
        platform::portalReplyTimeoutMs = 2000;
    }
    void TearDown() override {
        // Also reached when no portal was started or when the test has already stopped it.
        stopChild(portal);
        platform::resetInputForTests();
        platform::portalReplyTimeoutMs = 5000;
    }

    // Starts the stand-in portal; its record file.
    fs::path startPortal(const std::vector<std::string>& options) {
        // A number in the name gives each portal of a test its own record file, so calls made to
        // an earlier one cannot be counted again.
        const fs::path record = tmp.path / ("portal" + std::to_string(++portals) + ".calls");
        std::vector<std::string> args{sharedBuses().session.address, record.string()};
        args.insert(args.end(), options.begin(), options.end());
        std::string why;
        // A fatal assertion cannot be used in a function that returns a value, so this records the
        // failure and the test goes on.
        if (!startStandin(HBT_FILECHOOSER_STANDIN, args, record, portal, why)) ADD_FAILURE() << why;
        return record;
    }
    // A dialog program that records its arguments and then runs `then`.
    void program(const std::string& name, const std::string& then) {
        stubs::installRecorder(bin, name, then);
    }
    // Argument lists of the runs of one program. They are sorted, so a comparison does not depend
    // on the order in which the runs were recorded, and the order of two runs cannot be told from
    // the result.
    std::vector<std::vector<std::string>> ran(const std::string& name) {
        std::vector<std::vector<std::string>> out;
        for (stubs::Record& r : stubs::records(rec))
            if (!r.argv.empty() && r.argv[0] == name) out.push_back(std::move(r.argv));
        std::sort(out.begin(), out.end());
        return out;
    }

    testfiles::TempDir tmp{"dialogs"};
    testfiles::EnvGuard env{{"PATH", stubs::kRecordVar}};
    fs::path bin, rec;
    Standin portal;
    int portals = 0;
};

// The calls the portal got, the random token replaced by "T".
std::vector<std::string> portalCalls(const fs::path& record) {
    std::vector<std::string> out;
    for (std::string line : calls(record)) {
        // Keeps the two dialog calls and drops whatever else the portal notes down, such as its
        // "left" and "forged|" lines.
        if (line.rfind("OpenFile|", 0) != 0 && line.rfind("SaveFile|", 0) != 0) continue;
        const std::size_t at = line.find("|handle_token=pct");
        if (at != std::string::npos) {
            // 17 is the length of "|handle_token=pct". The digits after it are replaced, so
            // "pct58|modal=1" becomes "pctT|modal=1". With no digit there the line stays as it is
            // and the comparison fails.
            const std::size_t start = at + 17;
            std::size_t end = start;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
            if (end > start) line.replace(start, end - start, "T");
        }
        out.push_back(line);
    }
    return out;
}

// --- the portal ---

TEST(PortalRequestPath, UniqueNameBecomesThePathsSenderPart) {
    // The colon in front of the unique name is dropped and its dot becomes an underscore, so
    // ":1.42" turns into "1_42".
    EXPECT_EQ(platform::portalRequestPath(":1.42", "pct7"),
              "/org/freedesktop/portal/desktop/request/1_42/pct7");
    // Without a name the sender part is just left empty, which shows as two slashes in a row.
    EXPECT_EQ(platform::portalRequestPath("", "pct7"),
              "/org/freedesktop/portal/desktop/request//pct7");
}

TEST_F(DialogTest, PortalGetsTheCallersOptionsAndItsAnswerIsTaken) {
    // A start path for saving is split into folder and name. The number after current_folder is
    // the count of bytes sent, including a closing NUL: "/docs" has 5 characters and gives +6,
    // "/srv/build" has 10 and gives +11. Folder mode goes through OpenFile with directory set and
    // leaves the filters out.
    struct Case {
        const char* what;
        platform::FileDialogMode mode;
        std::string start;
        const char* extension;
        std::string call;
    } cases[] = {
        {"disc image", platform::FileDialogMode::Open, "", nullptr,
         std::string("OpenFile||") + kDiscTitle +
             "|handle_token=pctT|modal=1|filters=PS2 disc image (*.iso):*.iso;All files:*"},
        {"disc copy", platform::FileDialogMode::Save, "/docs/Crestline Nights.iso", "iso",
         std::string("SaveFile||") + kDiscTitle +
             "|handle_token=pctT|modal=1|filters=PS2 disc image (*.iso):*.iso;All "
             "files:*|current_folder=/docs+6|current_name=Crestline Nights.iso"},
        {"folder, filters ignored", platform::FileDialogMode::Folder, "/srv/build", nullptr,
         std::string("OpenFile||") + kDiscTitle +
             "|handle_token=pctT|modal=1|directory=1|current_folder=/srv/build+11"},
    };
    // Installed only to show that it is not used: the record check at the end has to find no run
    // of it.
    program("zenity", "exit 0");
    for (const Case& c : cases) {
        // The delay keeps the dialog open long enough for redraws to happen, and the %20 in the
        // address has to come back as a blank.
        const fs::path record =
            startPortal({"--uris", "file:///srv/My%20Disc.iso", "--delay", "200"});
        redraws = 0;
        std::string path = "untouched";
        EXPECT_TRUE(
            platform::fileDialog(c.mode, path, kDiscTitle, kDiscFilters, c.start, c.extension))
            << c.what;
        EXPECT_EQ(path, "/srv/My Disc.iso") << c.what;
        EXPECT_EQ(portalCalls(record), (std::vector<std::string>{c.call})) << c.what;
        EXPECT_GT(redraws, 0) << c.what << ": the window was not redrawn while the portal waited";
        stopChild(portal);
    }
    EXPECT_TRUE(ran("zenity").empty());
}

TEST_F(DialogTest, PortalAnswersOtherThanChosenEndTheDialog) {
    // The response code decides before the addresses do: with code 1 or 2 a listed file is still
    // not taken. Replies of the wrong type count as an answer without a file and must not be read
    // as if they had the right one.
    struct Case {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"cancelled, with uris", {"--code", "1", "--uris", "file:///a.iso"}},
        {"ended otherwise", {"--code", "2", "--uris", "file:///a.iso"}},
        {"chosen without uris", {"--code", "0"}},
        {"only remote and unusable uris",
         {"--uris", "file://elsewhere.example/a.iso,file:///nul%00.iso,/plain.iso,file://"}},
        {"code of another type", {"--shape", "code-string", "--uris", "file:///a.iso"}},
        {"results of another type", {"--shape", "results-string"}},
        {"uris as one string", {"--shape", "uris-string"}},
        {"uris as numbers", {"--shape", "uris-ints"}},
        {"no results", {"--shape", "no-results"}},
    };
    // Would deliver a path if it were asked, so going on to zenity by mistake shows in the result
    // as well as in the records.
    program("zenity", "printf '/from/zenity\\n'");
    for (const Case& c : cases) {
        const fs::path record = startPortal(c.options);
        std::string path = "untouched";
        EXPECT_FALSE(platform::openFileDialog(path, kDiscTitle, kDiscFilters)) << c.what;
        EXPECT_EQ(path, "untouched") << c.what;
        EXPECT_EQ(portalCalls(record).size(), 1u) << c.what;
        stopChild(portal);
    }
    stubs::settle();
    EXPECT_TRUE(ran("zenity").empty()) << "a portal answer is final";
}

TEST_F(DialogTest, OnlyLocalFileUrisBecomePaths) {
    // The machine's own name is one of three hosts that mean a local file; the other two are an
    // empty host and localhost.
    const std::string host = platform::machineName();
    ASSERT_FALSE(host.empty());
    // Seven addresses go in and four paths come out, in the same order. %20 and %2F are decoded,
    // while the broken escapes %zz and a lone % are kept as text. The remote host, the encoded NUL
    // and the text without a scheme are dropped.
    startPortal({"--uris", "file://elsewhere.example/remote,file:///a%20b%zz%,file://localhost/l,"
                           "file://" +
                               host + "/h%2Fx,file:///nul%00,file:///,/plain"});
    std::vector<std::string> paths;
    // The result is 1 when files were chosen and -1 when the portal gave no answer. Unlike the
    // public dialog functions, this one does not go on to zenity by itself, and it takes a null
    // pump.
    EXPECT_EQ(platform::portalFileDialog(0, "", "t", {}, "", "", paths, nullptr), 1);
    EXPECT_EQ(paths, (std::vector<std::string>{"/a b%zz%", "/l", "/h/x", "/"}));
}

TEST_F(DialogTest, NoPortalAnswerGoesOnToZenity) {
    struct Case {
        const char* what;
        bool running;
        std::vector<std::string> options;
    } cases[] = {
        {"no portal on the bus", false, {}},
        {"an error reply", true, {"--error", "org.freedesktop.DBus.Error.AccessDenied"}},
        {"no reply in time", true, {"--silent"}},
        {"the portal leaves the bus mid-dialog", true, {"--leave"}},
    };
    // Keeps the silent portal's case short; SilentPortalIsGivenUpAfterFiveSeconds covers the full
    // wait.
    platform::portalReplyTimeoutMs = 300;
    program("zenity", "printf '/from/zenity.iso\\n'");
    for (const Case& c : cases) {
        fs::path record;
        if (c.running) record = startPortal(c.options);
        redraws = 0;
        std::string path;
        EXPECT_TRUE(platform::openFileDialog(path, kDiscTitle, kDiscFilters)) << c.what;
        EXPECT_EQ(path, "/from/zenity.iso") << c.what;
        // Without a portal there is no record file to read, so the call is counted only for the
        // cases that started one.
        if (c.running) {
            EXPECT_EQ(portalCalls(record).size(), 1u) << c.what;
        }
        EXPECT_GT(redraws, 0) << c.what;
        stopChild(portal);
    }
    // One run per case: zenity is asked exactly once after each portal failure.
    EXPECT_EQ(ran("zenity").size(), std::size(cases));
}

// The reply's timeout as shipped: a silent portal is given up after five
// seconds, with the window drawn all along, and zenity is asked.
TEST_F(DialogTest, SilentPortalIsGivenUpAfterFiveSeconds) {
    // SetUp has lowered the timeout, so the full value is set again here.
    platform::portalReplyTimeoutMs = 5000;
    program("zenity", "printf '/from/zenity.iso\\n'");
    startPortal({"--silent"});
    const auto start = std::chrono::steady_clock::now();
    std::string path;
    EXPECT_TRUE(platform::openFileDialog(path, kDiscTitle, kDiscFilters));
    // Only a lower bound, a little under five seconds; a loaded machine may take longer.
    EXPECT_GE(secondsSince(start), 4.9);
    EXPECT_EQ(path, "/from/zenity.iso");
    EXPECT_GT(redraws, 50);
}

// A portal that ignores the token names another path; the user's answer
// comes later, on that path, and only a match rule for it lets it in.
TEST_F(DialogTest, ResponseOnTheRequestPathThePortalNamedIsTaken) {
    // The delay lets the reply with the other path arrive before the response is sent, which
    // leaves time to start listening on that path.
    startPortal({"--other-path", "--delay", "300", "--uris", "file:///other.iso"});
    std::vector<std::string> paths;
    EXPECT_EQ(platform::portalFileDialog(0, "", "t", {}, "", "", paths, nullptr), 1);
    EXPECT_EQ(paths, (std::vector<std::string>{"/other.iso"}));
}

TEST_F(DialogTest, ResponseFromAnotherConnectionIsIgnored) {
    const fs::path record =
        startPortal({"--forge", "--delay", "300", "--uris", "file:///real.iso"});
    std::vector<std::string> paths;
    EXPECT_EQ(platform::portalFileDialog(0, "", "t", {}, "", "", paths, nullptr), 1);
    EXPECT_EQ(paths, (std::vector<std::string>{"/real.iso"}));
    bool forged = false;
    // The portal notes when the response from the other connection was sent. Without this check
    // the test would also pass if that response had never gone out.
    for (const std::string& line : calls(record)) forged = forged || line.rfind("forged|", 0) == 0;
    EXPECT_TRUE(forged);
}

TEST_F(DialogTest, PortalThatLeavesEndsTheWait) {
    const fs::path record = startPortal({"--leave"});
    // The old entry shows that the list is emptied even when the call fails.
    std::vector<std::string> paths{"stale"};
    EXPECT_EQ(platform::portalFileDialog(1, "", "t", {}, "/srv", "n.iso", paths, nullptr), -1);
    EXPECT_TRUE(paths.empty());
    // Ties the -1 to the portal's departure and not to some other failure.
    EXPECT_TRUE(waitForCall(record, "left"));
}

TEST_F(DialogTest, TextsThatAreNotUtf8NeverReachTheBus) {
    const fs::path record = startPortal({"--uris", "file:///a"});
    std::vector<std::string> paths;
    // The byte 0xe9 on its own is not valid UTF-8, which D-Bus requires of strings. The title is
    // tried first, then the label of a filter.
    EXPECT_EQ(platform::portalFileDialog(0, "", "caf\xe9", {}, "", "", paths, nullptr), -1);
    EXPECT_EQ(platform::portalFileDialog(0, "", "t", {{"bad\xff", {"*"}}}, "", "", paths, nullptr),
              -1);
    // A folder of any bytes is sent as bytes.
    EXPECT_EQ(platform::portalFileDialog(2, "", "t", {}, "/caf\xe9", "", paths, nullptr), 1);
    // A single call in the record: the two refused ones were stopped before anything was sent. The
    // folder is five bytes long and arrives as six with its closing NUL.
    EXPECT_EQ(portalCalls(record),
              (std::vector<std::string>{"OpenFile||t|handle_token=pctT|modal=1|directory=1|"
                                        "current_folder=/caf\xe9+6"}));
}

// --- zenity and kdialog ---

TEST_F(DialogTest, DialogProgramsGetTheirArgumentVectors) {
    using Mode = platform::FileDialogMode;
    // kdialog takes the filters as one argument, a line for each with the pattern first, while
    // zenity gets one option per filter with the label first.
    const std::string k = "*.iso|PS2 disc image (*.iso)\n*|All files";
    const std::string title = std::string("--title=") + kDiscTitle;
    // A start folder gets a trailing slash for zenity, so that it is entered and not preselected.
    // kdialog takes its start as a plain argument that has to be there: "." for opening and
    // folders, an empty one for saving.
    struct Case {
        const char* what;
        Mode mode;
        std::string start;
        std::vector<platform::FileFilter> filters;
        std::vector<std::string> zenity, kdialog;
    } cases[] = {
        {"disc image",
         Mode::Open,
         "",
         kDiscFilters,
         {"zenity", "--file-selection", title, "--file-filter=PS2 disc image (*.iso) | *.iso",
          "--file-filter=All files | *"},
         {"kdialog", "--title", kDiscTitle, "--getopenfilename", ".", k}},
        {"folder with a start",
         Mode::Folder,
         "/srv/build",
         {},
         {"zenity", "--file-selection", title, "--directory", "--filename=/srv/build/"},
         {"kdialog", "--title", kDiscTitle, "--getexistingdirectory", "/srv/build"}},
        {"folder without a start",
         Mode::Folder,
         "",
         {},
         {"zenity", "--file-selection", title, "--directory"},
         {"kdialog", "--title", kDiscTitle, "--getexistingdirectory", "."}},
        {"save",
         Mode::Save,
         "/docs/Crestline.iso",
         {{"Disc image (*.iso)", "*.iso"}},
         {"zenity", "--file-selection", title, "--save", "--confirm-overwrite",
          "--filename=/docs/Crestline.iso", "--file-filter=Disc image (*.iso) | *.iso"},
         {"kdialog", "--title", kDiscTitle, "--getsavefilename", "/docs/Crestline.iso",
          "*.iso|Disc image (*.iso)"}},
        {"save without a start",
         Mode::Save,
         "",
         {},
         {"zenity", "--file-selection", title, "--save", "--confirm-overwrite"},
         {"kdialog", "--title", kDiscTitle, "--getsavefilename", "", ""}},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // No portal is started here, so each call goes straight to the programs. Records and
        // programs are reset for every case, because a leftover kdialog or an old record would
        // blur which program was run.
        fs::remove_all(rec, ec);
        fs::create_directories(rec);
        fs::remove(bin / "kdialog", ec);
        // Status 1 means that the user cancelled, which ends the call with the path unchanged and
        // without asking the next program.
        program("zenity", "exit 1");
        std::string path = "untouched";
        EXPECT_FALSE(platform::fileDialog(c.mode, path, kDiscTitle, c.filters, c.start, "iso"))
            << c.what;
        EXPECT_EQ(ran("zenity"), (std::vector<std::vector<std::string>>{c.zenity})) << c.what;
        // Without zenity (its exec fails), kdialog.
        fs::remove(bin / "zenity", ec);
        program("kdialog", "exit 1");
        EXPECT_FALSE(platform::fileDialog(c.mode, path, kDiscTitle, c.filters, c.start, "iso"))
            << c.what;
        EXPECT_EQ(ran("kdialog"), (std::vector<std::vector<std::string>>{c.kdialog})) << c.what;
        EXPECT_EQ(path, "untouched") << c.what;
    }
}

TEST_F(DialogTest, ChooserOutputIsOnePathOrNothing) {
    struct Case {
        const char* what;
        std::string script;
        bool chosen;
        std::string path;
        // Tells a refused answer from a program that did not work. Cancelling, empty output or
        // output that is not one path ends the dialog. Death by a signal, status 127 and output
        // without end count as having no zenity, so kdialog is asked.
        bool kdialogRuns;
    } cases[] = {
        {"a path and CR LF", "printf '/srv/a b.iso\\r\\n'", true, "/srv/a b.iso", false},
        {"bytes that are not UTF-8", "printf '/srv/caf\\351.iso\\n'", true, "/srv/caf\xe9.iso",
         false},
        {"nothing, status 0", "exit 0", false, "", false},
        {"cancelled", "printf '/srv/x\\n'; exit 1", false, "", false},
        {"several lines", "printf '/srv/a\\n/srv/b\\n'", false, "", false},
        {"a NUL inside", "printf '/srv/a\\000b\\n'", false, "", false},
        {"killed by a signal", "kill -9 $$", false, "", true},
        {"status 127", "exit 127", false, "", true},
        {"output without end", "exec yes", false, "", true},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(rec, ec);
        fs::create_directories(rec);
        program("zenity", c.script);
        // Always cancels, so even in the cases that reach it nothing is chosen, and its record
        // alone shows that it was asked.
        program("kdialog", "exit 1");
        std::string path = "untouched";
        EXPECT_EQ(platform::openFileDialog(path, kDiscTitle, kDiscFilters), c.chosen) << c.what;
        // The caller's string is only written on success, so after any other outcome it still
        // holds its old text.
        EXPECT_EQ(path, c.chosen ? c.path : "untouched") << c.what;
        EXPECT_EQ(ran("kdialog").size(), c.kdialogRuns ? 1u : 0u) << c.what;
    }
}

TEST_F(DialogTest, NoDialogAtAllIsSaidOnStandardError) {
    // Neither a portal nor any program on PATH is there in this test, so each of the ways is tried
    // and fails.
    std::string path = "untouched";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::openFileDialog(path, kDiscTitle, kDiscFilters));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[platform] no file dialog: neither the desktop portal nor zenity / kdialog\n");
    EXPECT_EQ(path, "untouched");
}

TEST_F(DialogTest, SavedNamesGetTheExtensionWithoutOverwritingUnasked) {
    const fs::path docs = tmp.path / "docs";
    fs::create_directories(docs);
    const std::string name = (docs / "copy").string();
    // An extension is added only if the answer has none: "copy" becomes "copy.iso" and "copy.bin"
    // is kept. If the extended name exists, the user has not agreed to replace that file, so a
    // second dialog asks. Answering "copy" again is given up without a third dialog, while "copy2"
    // gives "copy2.iso", which is free.
    struct Case {
        const char* what;
        std::string first, second;  // the answers of the two dialogs
        bool existing;              // "copy.iso" is there already
        bool chosen;
        std::string path;
        std::size_t dialogs;
    } cases[] = {
        {"no extension", name, "", false, true, name + ".iso", 1},
        {"another extension", name + ".bin", "", false, true, name + ".bin", 1},
        {"confirmed on the full name", name, name + ".iso", true, true, name + ".iso", 2},
        {"another name the second time", name, name + "2", true, true, name + "2.iso", 2},
        {"the bare name again", name, name, true, false, "", 2},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(rec, ec);
        fs::create_directories(rec);
        fs::remove(docs / "copy.iso", ec);
        if (c.existing) testfiles::writeFile(docs / "copy.iso", "old");
        // The first run creates the file "asked" and prints the first answer; a later run finds
        // that file and prints the second. It lies in the record folder, which is emptied for each
        // case, so every case starts with the first answer.
        program("zenity", "if [ -e \"$HBT_STUB_RECORDS/asked\" ]; then printf '%s\\n' '" +
                              c.second +
                              "'; else : > \"$HBT_STUB_RECORDS/asked\"; printf '%s\\n' '" +
                              c.first + "'; fi");
        std::string path = "untouched";
        EXPECT_EQ(platform::saveFileDialog(path, "Save the disc image as",
                                           (docs / "Crestline.iso").string(),
                                           {{"Disc image (*.iso)", "*.iso"}}, "iso"),
                  c.chosen)
            << c.what;
        EXPECT_EQ(path, c.chosen ? c.path : "untouched") << c.what;
        const auto runs = ran("zenity");
        ASSERT_EQ(runs.size(), c.dialogs) << c.what;
        if (c.dialogs == 2) {
            // The second dialog starts on the name that would have been written.
            bool reopened = false;
            for (const auto& argv : runs)
                for (const std::string& a : argv)
                    reopened = reopened || a == "--filename=" + name + ".iso";
            EXPECT_TRUE(reopened) << c.what;
        }
        // The dialog only returns a name. An existing file must keep its content even when the
        // user confirmed replacing it, and no file may appear where there was none.
        EXPECT_EQ(testfiles::readText(docs / "copy.iso"), c.existing ? "old" : "") << c.what;
    }
}

TEST_F(DialogTest, AfterADialogNoButtonIsHeldAndAFrameIsDue) {
    // The short sleep leaves room for at least one redraw while the dialog is open, which the
    // live-resize check needs.
    program("zenity", "sleep 0.1; printf '/srv/a.iso\\n'");
    liveResizeSeen = false;
    // The button goes down before the dialog opens and its release is never reported here, so only
    // the dialog code can have let go of it.
    platform::onButton(platform::MouseButton::Left, true, 5, 5);
    // Cleared after the press, so that a true value later has to come from the dialog.
    platform::input.dirty = false;
    std::string path;
    EXPECT_TRUE(platform::openFileDialog(path, kDiscTitle, kDiscFilters));
    EXPECT_FALSE(platform::input.down(platform::MouseButton::Left));
    EXPECT_TRUE(platform::input.dirty);
    // Resizes redraw at once only while the dialog is open.
    EXPECT_TRUE(liveResizeSeen);
    EXPECT_FALSE(platform::liveResizeRedraw);
}

// --- runCapture ---

TEST_F(DialogTest, RunCaptureGivesStatusAndOutput) {
    // Line ends at the end of the output are cut off, so "a\nb\r\n\n" gives "a\nb", while those
    // inside stay. The 300000 bytes are more than a pipe holds by default: the output has to be
    // read while the helper still runs, or both sides would wait for each other.
    struct Case {
        const char* what;
        std::string script;
        int status;
        std::string out;
    } cases[] = {
        {"status passes through", "printf 'a\\nb\\r\\n\\n'; exit 3", 3, "a\nb"},
        {"killed", "kill -TERM $$", -1, ""},
        {"status 127", "exit 127", -1, ""},
        {"large output is kept whole", "head -c 300000 /dev/zero | tr '\\0' x", 0,
         std::string(300000, 'x')},
    };
    for (const Case& c : cases) {
        program("helper", c.script);
        // Old content shows whether the output replaces the string or is added to it.
        std::string out = "stale";
        EXPECT_EQ(platform::runCapture({"helper"}, out, nullptr), c.status) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
    std::string out = "stale";
    // A helper that cannot be started gives -1, the same as one that was killed or ended with 127,
    // and the string is emptied.
    EXPECT_EQ(platform::runCapture({"no-such-helper"}, out, nullptr), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(platform::runCapture({}, out, nullptr), -1);
}

TEST_F(DialogTest, RunCaptureBoundsWhatItKeeps) {
    program("helper", "exec yes");
    std::string out;
    // The helper never stops writing, so the call returning at all shows that it does not wait for
    // the end. What had been read up to then is discarded, not handed over in part.
    EXPECT_EQ(platform::runCapture({"helper"}, out, [] {}), -1);
    EXPECT_TRUE(out.empty());
}

TEST_F(DialogTest, PumpRunsWhileAHelperHoldsItsOutputOpenOrNot) {
    // In the second case the helper closes its output at once but lives on for half a second. The
    // end of output must not be taken for the end of the program: the pump has to keep running
    // until the exit status is there.
    struct Case {
        const char* what;
        std::string script;
    } cases[] = {
        {"output open", "sleep 0.5; printf done"},
        {"output closed, still running", "exec >&-; sleep 0.5"},
    };
    for (const Case& c : cases) {
        program("helper", c.script);
        std::string out;
        int pumps = 0;
        EXPECT_EQ(platform::runCapture({"helper"}, out, [&] { ++pumps; }), 0) << c.what;
        EXPECT_GT(pumps, 5) << c.what;
    }
}

TEST_F(DialogTest, ModalPumpDrawsUnlessSuspendedAndClearsFrameInput) {
    // Leaves a held button and a scroll amount behind, both of which the pump has to clear so that
    // they do not act on the window under the dialog.
    platform::onButton(platform::MouseButton::Left, true, 5, 5);
    platform::onScroll(2);
    platform::modalPump();
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(platform::input.down(platform::MouseButton::Left));
    EXPECT_FALSE(platform::input.pressed(platform::MouseButton::Left));
    EXPECT_EQ(platform::input.scroll, 0);
    platform::waitEvents(0);  // creates the wake descriptor
    platform::wake();
    platform::input.dirty = false;
    platform::releaseAll();
    // Cleared a second time in case releaseAll sets it, so that the flag seen after the pump comes
    // from the wake.
    platform::input.dirty = false;
    platform::modalPump();
    EXPECT_TRUE(platform::input.dirty);
    EXPECT_EQ(redraws, 2);
    platform::onSuspended(true);
    platform::modalPump();
    // The count stays at 2: while suspended the pump still runs but draws nothing.
    EXPECT_EQ(redraws, 2);
}

// --- the error box ---

TEST_F(DialogTest, ErrorBoxShowsTheTextWithoutATerminal) {
    // Both display variables are changed below, and they are not in the fixture's own list.
    testfiles::EnvGuard displays{{"DISPLAY", "WAYLAND_DISPLAY"}};
    unsetenv("WAYLAND_DISPLAY");
    // The stand-ins connect to nothing; the value only says there is a desktop.
    setenv("DISPLAY", ":99", 1);
    program("zenity", "exit 0");
    ::testing::internal::CaptureStderr();
    platform::errorBox("no window");
    // The text goes to standard error in any case; the box comes in addition. Captured output is
    // not a terminal, which is what lets the box appear here.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "PCT Launcher: no window\n");
    EXPECT_EQ(ran("zenity"),
              (std::vector<std::vector<std::string>>{{"zenity", "--error", "--title=PCT Launcher",
                                                      "--no-markup", "--text=no window"}}));
    std::error_code ec;
    // With zenity gone the call has to fall back to kdialog, which takes the same title and text
    // in a different form.
    fs::remove(bin / "zenity", ec);
    program("kdialog", "exit 0");
    ::testing::internal::CaptureStderr();
    platform::errorBox("no renderer");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran("kdialog"),
              (std::vector<std::vector<std::string>>{
                  {"kdialog", "--title", "PCT Launcher", "--error", "no renderer"}}));
    // Without any display there is nothing to show it on.
    unsetenv("DISPLAY");
    ::testing::internal::CaptureStderr();
    platform::errorBox("no display");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "PCT Launcher: no display\n");
    // Still the one run from before, so the call without a display asked neither program.
    EXPECT_EQ(ran("kdialog").size(), 1u);
}

TEST_F(DialogTest, ErrorBoxOnATerminalOnlyPrints) {
    program("zenity", "exit 0");
    int master = -1, slave = -1;
    // A pseudo-terminal makes standard error look like a terminal, which the redirection used by
    // the other error box test cannot do.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int saved = dup(2);
    dup2(slave, 2);
    platform::errorBox("no window");
    // Standard error is put back before the first expectation after the call, so that a failure
    // message does not end up in the pseudo-terminal.
    dup2(saved, 2);
    ::close(saved);
    ::close(slave);
    char buf[256] = {};
    const ssize_t n = ::read(master, buf, sizeof buf - 1);
    ::close(master);
    // The terminal layer turns the line feed into CR LF, hence the extra \r. A failed read gives a
    // negative count and is treated as empty text.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0),
              "PCT Launcher: no window\r\n");
    stubs::settle();
    EXPECT_TRUE(ran("zenity").empty());
}

// --- a real window, and a bus that goes away ---

TEST_F(DialogTest, PortalGetsTheWindowAsParentAndTheWindowKeepsDrawing) {
    setenv("PATH", "/usr/bin:/bin", 1);  // for Xvfb itself
    x11test::Xvfb xvfb;
    // Back to the stub folder once the server runs, so that a real zenity or kdialog on the
    // machine cannot be picked up.
    setenv("PATH", bin.c_str(), 1);
    ASSERT_FALSE(xvfb.display().empty());
    testfiles::EnvGuard video{{"DISPLAY", "PCT_LAUNCHER_VIDEO"}};
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("PCT_LAUNCHER_VIDEO", "x11", 1);
    std::string error;
    ASSERT_TRUE(platform::openWindow("Dialogs", 320, 200, 100, 100, error)) << error;
    platform::showWindow();
    const std::string parent = platform::parentWindowHandle();
    // The handle carries the window system as its prefix; the rest changes from run to run, so it
    // is compared only with what the portal got.
    EXPECT_EQ(parent.rfind("x11:", 0), 0u) << parent;
    const fs::path record = startPortal({"--delay", "300", "--uris", "file:///srv/a.iso"});
    redraws = 0;
    std::string path;
    EXPECT_TRUE(platform::openFileDialog(path, kDiscTitle, kDiscFilters));
    EXPECT_EQ(path, "/srv/a.iso");
    EXPECT_GT(redraws, 3);
    const std::vector<std::string> got = portalCalls(record);
    ASSERT_EQ(got.size(), 1u);
    // The parent is the first argument of the call. In the tests without a window that place is
    // empty, as in "OpenFile||".
    EXPECT_EQ(got[0].rfind("OpenFile|" + parent + "|", 0), 0u) << got[0];
    // The window has to go first: the X server is a local object and ends when this function does.
    platform::closeWindow();
}

// Counts failures inside the child process, where the test framework's own expectations would not
// reach the parent. The exit status carries the result across.
int gFailures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        // The reason goes to standard error, and the scenario carries on unless it checks the
        // counter itself.
        std::fprintf(stderr, "failed: %s\n", what);
        ++gFailures;
    }
}

// In a fresh process, so that the shared connection is this bus's: the bus
// dies while the dialog is open.
void dyingBusScenario() {
    testfiles::TempDir dir("dialogs-dying");
    BusDaemon bus;
    std::string why;
    check(startBus(dir.path, "session", bus, why), "bus");
    if (gFailures) return;
    // Has to be set before the first use of the session bus in this process, since the shared
    // connection is kept once it is made.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    Standin portal;
    // The answer would come after eight seconds, long after the bus has been stopped, so the wait
    // can only end because of the lost connection.
    check(startStandin(HBT_FILECHOOSER_STANDIN,
                       {bus.address, (dir.path / "calls").string(), "--delay", "8000"},
                       dir.path / "calls", portal, why),
          "stand-in");
    if (gFailures) return;
    int pumps = 0;
    std::vector<std::string> paths;
    const int result = platform::portalFileDialog(0, "", "t", {}, "", "", paths, [&] {
        // Stops the bus from inside the wait, at the tenth pump, when the dialog is already open.
        // Testing for equality makes this happen once, though the pump may run again afterwards.
        if (++pumps == 10) stopChild(bus);
    });
    check(result == -1, "the dialog ends with -1");
    check(paths.empty(), "no paths");
    stopChild(portal);
}

TEST(DialogBusGone, ABusThatDiesEndsTheWait) {
    // In this style the child starts the test binary anew instead of going on from a fork, so it
    // does not inherit a bus connection made by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dyingBusScenario();
            std::fflush(stderr);
            std::exit(gFailures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
