// Every task kind end to end: the stand-in port (demo/port) is copied into a
// temporary install folder, its scripts run with the host's Python through
// the kind's starter, and the frame loop runs until the task is done or gone.
// Each case then checks what the model took from the result, the notice,
// whether the task was removed and whether the PC check started again.
// Linked with the synthetic boot executable's digest, so a copied disc
// passes the check for real.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "tests/launcher/app_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using apptest::pollUntil;
using apptest::readText;
using apptest::writeText;
using launcher::App;
using launcher::Json;
using launcher::textOf;

namespace {

// What comes before the script in a task's command: Python, "-I", "-u", "-X"
// and the bytecode folder.
constexpr std::size_t kInterpreterWords = 5;

// The environment the stand-in scripts read; every case starts without them.
const char* const kScriptEnv[] = {"PCT_DEMO_MODE",      "PCT_DEMO_SCRIPT",  "PCT_DEMO_UPDATE_FEED",
                                  "PCT_DEMO_SYS_BLOCK", "PCT_DEMO_DEV_DIR", "PCT_DEMO_GAME",
                                  "PCT_BUILD_DIR",      "PCT_INSTALL_DIR",  "PCT_PROGRESS"};

// Adds to the temporary game folder what the cases need: disc images, a release to update to, and
// a way to run one task as preparation for another. The set-up, start and check functions of a
// case all work on the one World held by the fixture.
struct World : apptest::GameFolder {

    fs::path card() const { return data / "memcards" / "slot1.ps2"; }

    // Returns nothing because ASSERT_TRUE needs a void function; a failure ends this function and
    // is recorded, but the caller goes on. The drive cases use the same image as the contents of a
    // drive.
    void writeDiscImage(const fs::path& path) const {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        ASSERT_TRUE(isofix::writeImage(path, isofix::layout(isofix::supportedDisc())));
    }

    // A copy of the port with another version, as an update feed names it.
    fs::path newRelease(const std::string& version) const {
        // The feed names its package by the relative word "release", so this folder has to lie
        // beside feed.json.
        const fs::path package = root / "feed" / "release";
        fs::create_directories(package.parent_path());
        fs::copy(HBT_DEMO_PORT, package, fs::copy_options::recursive);
        // Written after the copy, so the release differs from the installed port in this file
        // alone.
        writeText(package / "VERSION", version + "\n");
        writeText(root / "feed" / "feed.json",
                  "{\"version\":\"" + version +
                      "\",\"url\":\"https://example.invalid/r\",\"package\":\"release\"}\n");
        return root / "feed" / "feed.json";
    }

    // Runs a task to its end as a step of a case's set-up.
    void runToEnd(const std::function<void()>& start) {
        start();
        // A finished task may have been removed by the model, so a missing task counts as an end
        // too; waiting for "done" alone would follow a null pointer.
        ASSERT_TRUE(pollUntil(app, [&] { return !app.task || app.task->done; }));
        ASSERT_TRUE(!app.task || app.task->error.empty()) << app.task->message;
        // Clears the way for the case's own task and notice. A notice left from a backup made in
        // the set-up would otherwise be compared with the one the case expects.
        app.task.reset();
        app.notice = {};
    }
};

// One row of the table that TaskKinds walks through. The set-up runs first, then env is applied,
// then the task is started and followed to its end; the fields below "start" say what must hold
// afterwards.
struct KindCase {
    const char* name;
    // Applied after the set-up, so a variable that both of them set ends up with the value given
    // here.
    std::vector<std::pair<const char*, std::string>> env;  // "ROOT" in a value is the case's folder
    std::function<void(World&)> setup;
    std::function<void(App&)> start;
    const char* kind;
    // Whether the finished task still stands in app.task. If not, the error below is not looked
    // at, and the check must not use app.task.
    bool kept;
    const char* error;  // failure reason key of a kept task
    // A function and not a text, since some notices contain paths that exist only once the case
    // has run.
    std::function<std::string(const World&)> notice;
    bool doctor;  // the PC check starts again afterwards
    // Called after the common checks, so in a kept case it can rely on app.task being there.
    std::function<void(World&)> check;
};

// googletest finds this through the type of its argument and prints the name; without it a failing
// case would be shown as the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

auto noNotice = [](const World&) { return std::string(); };
auto noSetup = [](World&) {};
auto noCheck = [](World&) {};

// The table is built before the tests run. Anything that depends on a case's folder therefore has
// to sit inside a function or be written as "ROOT"; PATH, read for the build tools, is the one the
// test program was started with.
std::vector<KindCase> kindCases() {
    return {
        {"build",
         {{"PCT_DEMO_BUILD_SECONDS", "0"}},
         [](World& w) {
             w.writeDiscImage(w.root / "discs" / "game.iso");
             w.app.isoPath = w.root / "discs" / "game.iso";
             // Has to turn up again as "--opt lto" at the end of the command checked below.
             w.app.opt = "lto";
         },
         [](App& a) { a.startBuild(); },
         "build",
         true,
         "",
         noNotice,
         true,
         [](World& w) {
             const launcher::Task& t = *w.app.task;
             // Compares the whole command, so the order of the words counts as well. The first
             // five are the interpreter's, and the script follows at index 5.
             EXPECT_EQ(t.command,
                       (std::vector<std::string>{
                           apptest::hostPython(), "-I", "-u", "-X",
                           "pycache_prefix=" + launcher::bytecodeDir().string(),
                           (w.install / "tools" / "build.py").string(), "--zedavoile-if-needed",
                           w.app.isoPath.string(), "--progress", "json", "--opt", "lto"}));
             // The number is checked first because the loop after it would pass on an empty list.
             ASSERT_GE(t.stages.size(), 3u);
             for (const launcher::TaskStage& s : t.stages) EXPECT_GT(s.end, 0) << s.id;
             EXPECT_TRUE(fs::is_regular_file(w.build / "hbt"));
             // The path the script reports must be the file found in the build folder, not just
             // some path.
             EXPECT_EQ(textOf(t.result["path"]), (w.build / "hbt").string());
             EXPECT_EQ(t.exitCode, 0);
         }},
        {"build that the script fails",
         {{"PCT_DEMO_MODE", "fail:no_disk_space"}},
         [](World& w) {
             // The image is supplied so that a missing disc cannot be the reason for the failure.
             w.writeDiscImage(w.root / "discs" / "game.iso");
             w.app.isoPath = w.root / "discs" / "game.iso";
         },
         [](App& a) { a.startBuild(); },
         "build",
         true,
         "no_disk_space",
         noNotice,
         true,
         [](World& w) {
             EXPECT_EQ(w.app.task->logPath, "logs/build.log");
             EXPECT_NE(w.app.task->message.find("failed on purpose"), std::string::npos)
                 << w.app.task->message;
             // Exit code 1 alone would be reported as python_failed, as the next case shows with
             // code 3. The reason the script sent comes before that.
             EXPECT_EQ(w.app.task->exitCode, 1);
         }},
        {"build that exits without a reason",
         {{"PCT_DEMO_MODE", "exit:3"}},
         [](World& w) {
             w.writeDiscImage(w.root / "discs" / "game.iso");
             w.app.isoPath = w.root / "discs" / "game.iso";
         },
         [](App& a) { a.startBuild(); },
         "build",
         true,
         "python_failed",
         noNotice,
         true,
         [](World& w) {
             // The script sent no reason, so the model supplies both the key python_failed and
             // this sentence, made from the task's title and the exit code.
             EXPECT_EQ(w.app.task->message, "Building the game stopped (exit code 3)");
         }},
        {"build without a disc image",
         {},
         noSetup,
         [](App& a) { a.startBuild(); },
         "build",
         true,
         "no_disc",
         noNotice,
         true,
         [](World& w) {
             // The empty path is passed as it is.
             EXPECT_EQ(w.app.task->command[kInterpreterWords + 2], "");
         }},
        {"build tools",
         {{"PATH", "ROOT/bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")}},
         [](World& w) {
             // The case puts ROOT/bin in front of PATH, so a compiler is found there whether or
             // not the host has one.
             apptest::writeExecutable(w.root / "bin" / "c++",
                                      "#!/bin/sh\necho 'stand-in c++ 1.0'\n");
         },
         [](App& a) { a.installTools(); },
         "tools",
         true,
         "",
         noNotice,
         true,
         [](World& w) {
             // Leaves out the five interpreter words, which the first case checks in full, and
             // compares from the script onwards.
             EXPECT_EQ(std::vector<std::string>(w.app.task->command.begin() + kInterpreterWords,
                                                w.app.task->command.end()),
                       (std::vector<std::string>{(w.install / "tools" / "build.py").string(),
                                                 "--install-deps", "--progress", "json"}));
         }},
        {"build tools missing",
         {{"PCT_DEMO_MODE", "fail:missing_packages"}},
         noSetup,
         [](App& a) { a.installTools(); },
         "tools",
         true,
         "missing_packages",
         noNotice,
         true,
         noCheck},
        {"backup",
         {},
         [](World& w) { writeText(w.card(), std::string(8192, 'c')); },
         [](App& a) { a.backupSaves(); },
         "backup",
         false,
         "",
         [](const World& w) {
             // The name of the backup is not known beforehand, so the expected notice is built
             // from the one entry found on disk. If the folder is missing, ec is set, the loop
             // does not start, and the text returned below can match no notice.
             std::error_code ec;
             for (fs::directory_iterator it(w.data / "backups", ec), end; !ec && it != end;
                  it.increment(ec))
                 return "Saves backed up: " + it->path().string();
             return std::string("(no backup was written)");
         },
         true,
         noCheck},
        {"backup without a card",
         {},
         noSetup,
         [](App& a) { a.backupSaves(); },
         "backup",
         true,
         "no_memory_card",
         noNotice,
         true,
         [](World& w) {
             EXPECT_NE(w.app.task->message.find("no memory card"), std::string::npos);
         }},
        {"backup list",
         {},
         [](World& w) {
             // A backup made through the launcher itself is what the list has to show; runToEnd
             // then removes its task and notice.
             writeText(w.card(), std::string(8192, 'c'));
             w.runToEnd([&] { w.app.backupSaves(); });
         },
         [](App& a) { a.listBackups(); },
         "backup_list",
         false,
         "",
         noNotice,
         true,
         [](World& w) {
             ASSERT_EQ(w.app.backups.type, Json::Type::Array);
             ASSERT_EQ(w.app.backups.array->size(), 1u);
             // A plain 0 could also be taken as a null key pointer, as Json is indexed by name and
             // by number; the cast picks the number. Only the start of the name is fixed.
             EXPECT_EQ(textOf(w.app.backups[std::size_t(0)]["name"]).rfind("backup-", 0), 0u);
         }},
        {"restore",
         {},
         [](World& w) {
             // The order matters: back up the good card, list the backups to learn the name that
             // the restore needs, and then spoil the card. Without the last step a restore that
             // did nothing would pass.
             writeText(w.card(), "the saved card");
             w.runToEnd([&] { w.app.backupSaves(); });
             w.runToEnd([&] { w.app.listBackups(); });
             writeText(w.card(), "a card that went wrong");
         },
         [](App& a) { a.restoreSaves(textOf(a.backups[std::size_t(0)]["name"])); },
         "restore",
         false,
         "",
         [](const World&) {
             return std::string("Saves restored. The card as it was is in a backup too.");
         },
         true,
         [](World& w) {
             // Shows that the contents came back, where the notice alone would only show that the
             // script said so.
             EXPECT_EQ(readText(w.card()), "the saved card");
             // The toast is drawn through the catalogue: it needs its own row.
             i18n::setLanguage(i18n::Spanish);
             // A text without a row of its own comes back unchanged, so a difference shows that
             // the row is there.
             EXPECT_NE(i18n::translate(w.app.notice.text), w.app.notice.text);
             // The language is shared by the whole process; left in Spanish it would reach the
             // cases that follow.
             i18n::setLanguage(i18n::English);
         }},
        {"restore of a backup that is not there",
         {},
         noSetup,
         [](App& a) { a.restoreSaves("nothing-here"); },
         "restore",
         true,
         "backup_not_found",
         noNotice,
         true,
         noCheck},
        {"report",
         {},
         noSetup,
         [](App& a) { a.makeReport(); },
         "report",
         true,
         "",
         noNotice,
         true,
         [](World& w) {
             // The path is taken from the script's result, so this shows both that the result
             // arrived and that the file it names was written.
             EXPECT_TRUE(fs::is_regular_file(textOf(w.app.task->result["path"])));
             // report.py takes no arguments
             EXPECT_EQ(w.app.task->command.size(), kInterpreterWords + 1);
         }},
        {"report whose last line has no line feed",
         {{"PCT_DEMO_MODE", "no-newline"}},
         noSetup,
         [](App& a) { a.makeReport(); },
         "report",
         true,
         "",
         noNotice,
         true,
         [](World& w) { EXPECT_TRUE(fs::is_regular_file(textOf(w.app.task->result["path"]))); }},
        {"report with progress written over by carriage returns",
         {{"PCT_DEMO_MODE", "cr-progress"}},
         noSetup,
         [](App& a) { a.makeReport(); },
         "report",
         true,
         "",
         noNotice,
         true,
         [](World& w) {
             const std::vector<std::string> log(w.app.task->log.begin(), w.app.task->log.end());
             const auto at = std::find(log.begin(), log.end(), "working 20/20");
             // Has to hold before the next line may look one entry further.
             ASSERT_NE(at, log.end());
             ASSERT_NE(at + 1, log.end());
             // Twenty updates written over one another leave one line in the log, the last, with
             // the script's next line right after it. "working 19/20" must be gone, although it
             // did pass through the output.
             EXPECT_EQ(*(at + 1), "cr-progress finished");
             EXPECT_EQ(std::find(log.begin(), log.end(), "working 19/20"), log.end());
         }},
        {"report that exits 2",
         {{"PCT_DEMO_MODE", "exit:2"}, {"PCT_DEMO_SCRIPT", "report.py"}},
         noSetup,
         [](App& a) { a.makeReport(); },
         "report",
         true,
         "python_failed",
         noNotice,
         true,
         [](World& w) { EXPECT_EQ(w.app.task->message, "Making a report stopped (exit code 2)"); }},
        // A script that contradicts itself still failed, whichever way round.
        {"backup list that sends an error and exits 0",
         {{"PCT_DEMO_MODE", "fail-exit0:disk_full"}},
         noSetup,
         [](App& a) { a.listBackups(); },
         "backup_list",
         true,
         "disk_full",
         noNotice,
         true,
         [](World& w) {
             // The exit code is a success, and still the error sent by the script decides: the
             // task stays with disk_full and the list is not taken over.
             EXPECT_EQ(w.app.task->exitCode, 0);
             EXPECT_EQ(w.app.backups.type, launcher::Json::Type::Null);
         }},
        {"backup list that sends a result and exits 3",
         {{"PCT_DEMO_MODE", "result-exit:3"}},
         noSetup,
         [](App& a) { a.listBackups(); },
         "backup_list",
         true,
         "python_failed",
         noNotice,
         true,
         [](World& w) {
             EXPECT_EQ(w.app.task->message, "Listing backups stopped (exit code 3)");
             // The opposite contradiction: the result is kept with the task, but the exit code
             // makes it a failure, so app.backups stays as it was.
             EXPECT_NE(w.app.task->result.type, launcher::Json::Type::Null);
             EXPECT_EQ(w.app.backups.type, launcher::Json::Type::Null);
         }},
        {"update check by hand without a feed",
         {},
         noSetup,
         [](App& a) { a.checkForUpdates(false); },
         "update_check",
         false,
         "",
         [](const World&) {
             return std::string("This demo has no update server: set PCT_DEMO_UPDATE_FEED to a "
                                "feed file to try updates.");
         },
         true,
         [](World& w) { EXPECT_FALSE(launcher::isTrue(w.app.updateCheck["newer"])); }},
        {"update check by hand, a newer release",
         {},
         [](World& w) { ::setenv("PCT_DEMO_UPDATE_FEED", w.newRelease("9.9.9").c_str(), 1); },
         [](App& a) { a.checkForUpdates(false); },
         "update_check",
         false,
         "",
         noNotice,
         true,
         [](World& w) {
             // The answer is kept in the model although the task itself has been removed, which is
             // why it is read from app.updateCheck and not from a task.
             EXPECT_TRUE(launcher::isTrue(w.app.updateCheck["newer"]));
             EXPECT_EQ(textOf(w.app.updateCheck["latest"]), "9.9.9");
             EXPECT_FALSE(w.app.updateCheckAutomatic);
         }},
        {"automatic update check that fails",
         {{"PCT_DEMO_UPDATE_FEED", "ROOT/no-feed.json"}},
         noSetup,
         [](App& a) { a.checkForUpdates(true); },
         "update_check",
         false,
         "",
         noNotice,
         true,
         [](World& w) {
             // A check nobody asked for fails quietly: the task is removed, no notice is given and
             // no answer is stored. The same failure in a task started by hand would stay in view
             // with its reason.
             EXPECT_EQ(w.app.updateCheck.type, Json::Type::Null);
             EXPECT_TRUE(w.app.updateCheckAutomatic);
         }},
        {"update to a newer release",
         {},
         [](World& w) {
             ::setenv("PCT_DEMO_UPDATE_FEED", w.newRelease("9.9.9").c_str(), 1);
             // Stands for an earlier check that found a newer release, so that the check below can
             // see it being cleared once the update is in.
             w.app.updateCheck = Json::parse(R"({"newer":true})");
         },
         [](App& a) { a.applyUpdate(); },
         "update",
         true,
         "",
         noNotice,
         true,
         [](World& w) {
             EXPECT_EQ(w.app.installedVersion, "9.9.9");
             EXPECT_EQ(w.app.updateCheck.type, Json::Type::Null);
             // Reads the installed file itself, so a version merely reported by the script would
             // not be enough.
             EXPECT_EQ(readText(w.install / "VERSION"), "9.9.9\n");
         }},
        {"update when nothing is newer",
         {},
         [](World& w) {
             ::setenv("PCT_DEMO_UPDATE_FEED", w.newRelease("0.1").c_str(), 1);
             // The feed offers 0.1, which is older than the port's 0.9.0-demo, and so there is
             // nothing to install.
             w.app.updateCheck = Json::parse(R"({"newer":false})");
         },
         [](App& a) { a.applyUpdate(); },
         "update",
         true,
         "",
         noNotice,
         true,
         [](World& w) {
             // The task ends without an error, yet no version was installed. The earlier answer is
             // kept here, unlike after a real update.
             EXPECT_EQ(w.app.installedVersion, "");
             EXPECT_EQ(w.app.updateCheck.type, Json::Type::Object);
         }},
        {"folder check",
         {},
         noSetup,
         [](App& a) { a.checkBuildDir(a.installDir.parent_path() / "big disk"); },
         "build_dir_check",
         false,
         "",
         noNotice,
         false,
         [](World& w) {
             // The folder name has a blank in it and must come back whole, which shows that the
             // path travels as one argument.
             EXPECT_EQ(textOf(w.app.buildDirCheck["path"]), (w.root / "big disk").string());
             EXPECT_TRUE(launcher::isTrue(w.app.buildDirCheck["ok"]));
         }},
        {"folder check of a refused folder",
         {},
         noSetup,
         [](App& a) { a.checkBuildDir(a.installDir / "tools"); },
         "build_dir_check",
         false,
         "",
         noNotice,
         false,
         [](World& w) {
             // A refused folder is an answer and not a failure: the task ends without an error and
             // is removed, and the verdict is in "ok" and "problem". Really changing to the same
             // folder, further down, does fail, with build_dir_refused.
             EXPECT_FALSE(launcher::isTrue(w.app.buildDirCheck["ok"]));
             EXPECT_NE(textOf(w.app.buildDirCheck["problem"]), "");
         }},
        {"build folder change",
         {},
         [](World& w) { writeText(w.build / "launcher.ini", "theme=dark\n"); },
         [](App& a) { a.setBuildDir(a.installDir.parent_path() / "new build"); },
         "build_dir_set",
         false,
         "",
         [](const World& w) { return "Build folder changed: " + (w.root / "new build").string(); },
         true,
         [](World& w) {
             EXPECT_EQ(w.app.buildDir, w.root / "new build");
             EXPECT_EQ(w.app.theme, "dark");  // carried along and read from the new folder
             // The change also has to be written down in the install folder, where the next start
             // reads the build folder from.
             EXPECT_EQ(launcher::trim(readText(w.install / ".pct-build-dir")),
                       (w.root / "new build").string());
         }},
        {"build folder change away from a built game",
         {},
         [](World& w) { writeText(w.build / "hbt", "built"); },
         [](App& a) { a.setBuildDir(a.installDir.parent_path() / "new build"); },
         "build_dir_set",
         false,
         "",
         [](const World& w) {
             // w.build keeps the path from before the change, while app.buildDir has moved on. The
             // notice has to name the old folder, because a built game was left in it.
             return "Build folder changed. The game is built again there; the old folder can be "
                    "deleted "
                    "afterwards: " +
                    w.build.string();
         },
         true,
         [](World& w) { EXPECT_EQ(w.app.buildDir, w.root / "new build"); }},
        {"build folder change refused",
         {},
         noSetup,
         [](App& a) { a.setBuildDir(a.installDir / "tools"); },
         "build_dir_set",
         true,
         "build_dir_refused",
         noNotice,
         true,
         [](World& w) { EXPECT_EQ(w.app.buildDir, w.build); }},
        {"drive list",
         {{"PCT_DEMO_SYS_BLOCK", "ROOT/sys"}, {"PCT_DEMO_DEV_DIR", "ROOT/dev"}},
         [](World& w) {
             // The name sr0 joins the two halves: the entry with the model below "sys" and the
             // drive's contents below "dev". A plain file serves as the drive, so no hardware is
             // needed.
             fs::create_directories(w.root / "sys" / "sr0" / "device");
             writeText(w.root / "sys" / "sr0" / "device" / "model", "Stand-in DVD\n");
             w.writeDiscImage(w.root / "dev" / "sr0");
         },
         [](App& a) { a.listDrives(); },
         "rip_list",
         false,
         "",
         noNotice,
         true,
         [](World& w) {
             // The type and the number of entries are settled before the first one is read.
             ASSERT_EQ(w.app.drives.type, Json::Type::Array);
             ASSERT_EQ(w.app.drives.array->size(), 1u);
             EXPECT_EQ(textOf(w.app.drives[std::size_t(0)]["drive"]),
                       (w.root / "dev" / "sr0").string());
             EXPECT_TRUE(launcher::isTrue(w.app.drives[std::size_t(0)]["ok"]));
         }},
        {"disc copy",
         {{"PCT_DEMO_SYS_BLOCK", "ROOT/sys"}},
         [](World& w) { w.writeDiscImage(w.root / "dev" / "sr0"); },
         [](App& a) {
             // A start function is given the App and not the World, so it finds the case's folder
             // as the parent of the install folder. That is the same path as w.root in the check.
             a.ripDisc((a.installDir.parent_path() / "dev" / "sr0").string(),
                       a.installDir.parent_path() / "copies" / "game.iso");
         },
         "rip",
         true,
         "",
         noNotice,
         true,
         [](World& w) {
             const fs::path copy = w.root / "copies" / "game.iso";
             // A finished copy becomes the chosen disc image without a further step. It does not
             // count as found automatically, since the user named the place.
             EXPECT_EQ(w.app.isoPath, copy);
             EXPECT_TRUE(w.app.disc.ok) << w.app.disc.message;
             EXPECT_FALSE(w.app.discAutoFound);
             // The whole file is compared, so the choice has to be saved and nothing else written
             // beside it.
             EXPECT_EQ(readText(w.build / "hbt.ini"), "iso=" + copy.string() + "\n");
         }},
        {"disc copy from a drive that is not there",
         {},
         noSetup,
         [](App& a) {
             a.ripDisc((a.installDir.parent_path() / "dev" / "sr9").string(),
                       a.installDir.parent_path() / "copies" / "game.iso");
         },
         "rip",
         true,
         "disc_not_found",
         noNotice,
         true,
         [](World& w) {
             // A copy that failed must leave the model as it was, without a disc image that does
             // not exist.
             EXPECT_FALSE(w.app.discChecked);
             EXPECT_TRUE(w.app.isoPath.empty());
         }},
        {"package install",
         {},
         [](World& w) {
             // A packaged release: the package folder holds the port, the
             // install folder is still empty.
             w.app.releaseDir = w.root / "pkg" / "release";
             // fs::copy makes the last folder of its target but not the ones above it.
             fs::create_directories(w.app.releaseDir.parent_path());
             fs::copy(HBT_DEMO_PORT, w.app.releaseDir, fs::copy_options::recursive);
             // The fixture had already filled the install folder with the port; left there, it
             // would hide an install that copied nothing.
             fs::remove_all(w.install);
             fs::create_directories(w.install);  // as start-up leaves it
         },
         [](App& a) {
             // The script is taken from the package, because the install folder has no scripts
             // yet.
             a.startTask("install", "Putting the game's files in place",
                         {launcher::scriptPath(a.releaseDir, "update.py"), "install", "--from",
                          a.releaseDir.string(), "--to", a.installDir.string()});
         },
         "install",
         false,
         "",
         noNotice,
         true,
         [](World& w) {
             // reload ran on the installed files.
             EXPECT_EQ(w.app.setupError, "");
             // The version comes from the copied port, so it could not have been read while the
             // install folder was empty.
             EXPECT_EQ(w.app.version, "0.9.0-demo");
             EXPECT_TRUE(fs::is_regular_file(w.install / "tools" / "doctor.py"));
         }},
        {"package install that fails",
         {},
         [](World& w) {
             w.app.releaseDir = w.root / "pkg" / "release";
             // The package holds just the two scripts copied here, and the "nothing" folder given
             // to "--from" is never made, so the install has no source. The install folder still
             // has the port from the fixture, which is why a PC check can start afterwards.
             fs::create_directories(w.app.releaseDir / "tools");
             fs::copy_file(fs::path(HBT_DEMO_PORT) / "tools" / "update.py",
                           w.app.releaseDir / "tools" / "update.py");
             fs::copy_file(fs::path(HBT_DEMO_PORT) / "tools" / "pct_common.py",
                           w.app.releaseDir / "tools" / "pct_common.py");
         },
         [](App& a) {
             a.startTask("install", "Putting the game's files in place",
                         {launcher::scriptPath(a.releaseDir, "update.py"), "install", "--from",
                          (a.releaseDir / "nothing").string(), "--to", a.installDir.string()});
         },
         "install",
         true,
         "install_failed",
         noNotice,
         true,
         noCheck},
    };
}

// Prepares a copy of the port for each test. The World is a member and is therefore new for each
// case, but the environment belongs to the process and has to be reset by hand.
class DemoPort : public ::testing::Test {
protected:
    World w;

    void SetUp() override {
        // Skipping in SetUp also keeps the test's body from running, so nothing below has to ask
        // for Python again.
        if (apptest::hostPython().empty()) GTEST_SKIP() << "no python3 >= 3.8 on PATH";
        // Drops what the developer's shell or the previous case left behind. It comes before make
        // and the first script, so that neither sees an old value.
        for (const char* name : kScriptEnv) ::unsetenv(name);
        ASSERT_TRUE(w.make(HBT_DEMO_PORT));
        w.useHostPython();
        ::setenv("PCT_DEMO_BUILD_SECONDS", "0", 1);
    }
};

class TaskKinds : public DemoPort, public ::testing::WithParamInterface<KindCase> {};

TEST_P(TaskKinds, EndToEnd) {
    const KindCase& c = GetParam();
    // A copy of the text, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Comes before env is applied, so a task run as part of the set-up does not meet the failure
    // that the case asks for.
    c.setup(w);
    // Taken by value, since the table is constant and the text is changed: "ROOT/no-feed.json"
    // becomes a path in this case's folder. Only the first ROOT in a value is replaced.
    for (auto [name, value] : c.env) {
        const std::size_t at = value.find("ROOT");
        if (at != std::string::npos) value.replace(at, 4, w.root.string());
        ::setenv(name, value.c_str(), 1);
    }
    // A check left from the set-up must not pass for one started afterwards.
    ASSERT_TRUE(pollUntil(w.app, [&] { return !w.app.doctorRunning; }));
    // Reset once no check is running, as one still under way could set these again after they were
    // cleared.
    w.app.doctorDone = false;
    w.app.doctorError.clear();
    w.app.notice = {};

    c.start(w.app);
    // No frame has run yet, so the start function itself must have made the task. The lines below
    // use it and need the test to stop here otherwise.
    ASSERT_TRUE(w.app.task) << "no task was started";
    EXPECT_EQ(w.app.task->kind, c.kind);
    ASSERT_TRUE(pollUntil(w.app, [&] { return !w.app.task || w.app.task->done; }));
    ::setenv("PATH", savedPath.c_str(), 1);

    // Fatal, because the checks that follow read the task whenever one is expected. The message
    // gives the reason, so an unexpected failure can be told from a task that was removed.
    ASSERT_EQ(w.app.task != nullptr, c.kept)
        << (w.app.task ? w.app.task->error + ": " + w.app.task->message
                       : std::string("the task was removed"));
    if (c.kept) {
        EXPECT_EQ(w.app.task->error, c.error) << w.app.task->message;
        // The process has to be let go at the end, even though the task stays to show its outcome.
        EXPECT_FALSE(w.app.task->process);
        EXPECT_FALSE(w.app.task->cancelled);
    }
    // Compared in every case, so a kind that should stay silent fails if it gives a notice.
    EXPECT_EQ(w.app.notice.text, c.notice(w));
    // No frame is run between the end of the task and this line, so a check started by that end is
    // still marked as running.
    EXPECT_EQ(w.app.doctorRunning, c.doctor) << w.app.doctorError;
    if (!c.doctor) {
        // A check that had started and finished quickly would not be running either; these two
        // lines rule that out as well.
        EXPECT_FALSE(w.app.doctorDone);
        EXPECT_FALSE(w.app.doctorProcess);
    }
    c.check(w);
}

// googletest accepts letters, digits and underscores in a test name, so "build without a disc
// image" becomes "build_without_a_disc_image". Two names that differ only in other characters
// would collide. The cast is needed because isalnum is not defined for negative values.
std::string caseName(const ::testing::TestParamInfo<KindCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Demo, TaskKinds, ::testing::ValuesIn(kindCases()), caseName);

// The PC check of the stand-in port gives a report the model keeps and caches.
TEST_F(DemoPort, DoctorReport) {
    w.app.runDoctor();
    ASSERT_TRUE(pollUntil(w.app, [&] { return !w.app.doctorRunning; }));
    ASSERT_EQ(w.app.doctor.type, Json::Type::Object) << w.app.doctorError;
    // No disc image has been chosen in a new World, so that is the step the report must ask for;
    // the model has to repeat it.
    EXPECT_EQ(textOf(w.app.doctor["next"]), "disc");
    EXPECT_EQ(w.app.nextStep(), "disc");
    const std::string cache = readText(w.build / "launcher_state.json");
    // Fatal because back() must not be called on an empty text.
    ASSERT_FALSE(cache.empty());
    EXPECT_EQ(cache.back(), '\n');
    // Parsed again from disk, so a file cut short would not pass.
    EXPECT_EQ(Json::parse(cache).type, Json::Type::Object);
}

}  // namespace
