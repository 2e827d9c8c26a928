// The script event protocol, the number clamp, the text helpers, the next
// step and what a finished task changes in the model. No process is started:
// a recorded setup error turns the PC check into a marker that shows whether
// it was asked for.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "tests/launcher/app_test_util.h"
#include "tests/launcher/iso_fixtures.h"

namespace fs = std::filesystem;
using launcher::App;
using launcher::Json;
using launcher::Task;

namespace {

struct Line {
    double now;
    std::string text;
};

struct StageWant {
    std::string id, title;
    double start, end;
};

struct LineCase {
    const char* name;
    std::vector<Line> lines;
    std::vector<StageWant> stages;
    int progress = 0, total = 0, eta = -1;
    std::string note;
    std::string error, message, logPath;
    std::vector<std::string> log;
    std::string resultJson;  // empty: no result
    std::string resultPath;  // the result's "path" text
};

std::vector<LineCase> lineCases() {
    return {
        {"stage then progress",
         {{1, R"(@pct {"stage":"fetch","title":"Fetching"})"},
          {1, R"(@pct {"progress":5,"total":10,"eta":30,"note":"file 5"})"}},
         {{"fetch", "Fetching", 1, 0}},
         5,
         10,
         30,
         "file 5"},
        {"second stage closes the first and resets the counters",
         {{1, R"(@pct {"stage":"a","title":"A"})"},
          {1, R"(@pct {"progress":5,"total":10,"eta":30,"note":"n"})"},
          {2.5, R"(@pct {"stage":"b","title":"B"})"}},
         {{"a", "A", 1, 2.5}, {"b", "B", 2.5, 0}},
         0,
         0,
         -1,
         ""},
        {"progress alone replaces total, eta and note",
         {{1, R"(@pct {"progress":1,"total":9,"eta":4,"note":"x"})"},
          {1, R"(@pct {"progress":3})"}},
         {},
         3,
         0,
         -1,
         ""},
        {"numbers truncate toward zero",
         {{1, R"(@pct {"progress":2.9,"total":-7.9,"eta":-0.5})"}},
         {},
         2,
         -7,
         0,
         ""},
        {"companions of the wrong type",
         {{1, R"(@pct {"stage":5,"title":["t"]})"},
          {1, R"(@pct {"progress":"5","total":true,"eta":"30","note":7})"}},
         {{"", "", 1, 0}},
         0,
         0,
         -1,
         ""},
        {"a trigger of any type counts",
         {{1, R"(@pct {"progress":null,"total":4})"}},
         {},
         0,
         4,
         -1,
         ""},
        {"first error wins whole",
         {{1, R"(@pct {"error":"no_disk_space","message":"Full","log":"build/log.txt"})"},
          {1, R"(@pct {"error":"other","message":"Later","log":"other.txt"})"}},
         {},
         0,
         0,
         -1,
         "",
         "no_disk_space",
         "Full",
         "build/log.txt"},
        {"result is the whole event",
         {{1, R"(@pct {"result":true,"path":"/saves/b1.zip"})"}},
         {},
         0,
         0,
         -1,
         "",
         "",
         "",
         "",
         {},
         "object",
         "/saves/b1.zip"},
        {"a later result replaces an earlier one",
         {{1, R"(@pct {"result":1,"path":"/a"})"}, {1, R"(@pct {"result":2,"path":"/b"})"}},
         {},
         0,
         0,
         -1,
         "",
         "",
         "",
         "",
         {},
         "object",
         "/b"},
        {"one event does everything it names",
         {{3,
           R"(@pct {"stage":"s","title":"S","progress":4,"total":8,"error":"e","message":"m","result":0})"}},
         {{"s", "S", 3, 0}},
         4,
         8,
         -1,
         "",
         "e",
         "m",
         "",
         {},
         "object",
         ""},
        {"not JSON after the prefix is dropped",
         {{1, "@pct {not json"}, {1, "@pct "}},
         {},
         0,
         0,
         -1,
         ""},
        {"non-object events do nothing",
         {{1, R"(@pct [1,2])"}, {1, R"(@pct "stage")"}, {1, "@pct 5"}, {1, "@pct null"}},
         {},
         0,
         0,
         -1,
         ""},
        {"almost-prefixes are log lines",
         {{1, "@pct"},
          {1, R"(@PCT {"stage":"x"})"},
          {1, R"( @pct {"stage":"x"})"},
          {1, R"(@pct{"stage":"x"})"},
          {1, ""}},
         {},
         0,
         0,
         -1,
         "",
         "",
         "",
         "",
         {"@pct", R"(@PCT {"stage":"x"})", R"( @pct {"stage":"x"})", R"(@pct{"stage":"x"})", ""}},
        {"whitespace around the value and a carriage return",
         {{1, "@pct   {\"stage\":\"w\"}  \r"}},
         {{"w", "", 1, 0}},
         0,
         0,
         -1,
         ""},
        {"plain lines go to the log, events do not",
         {{1, "compiling a.cpp"}, {1, R"(@pct {"progress":1})"}, {1, "compiling b.cpp"}},
         {},
         1,
         0,
         -1,
         "",
         "",
         "",
         "",
         {"compiling a.cpp", "compiling b.cpp"}},
    };
}

TEST(OnTaskLine, Table) {
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.name);
        App app;
        Task t;
        for (const Line& l : c.lines) {
            app.now = l.now;
            app.onTaskLine(t, l.text);
        }
        ASSERT_EQ(t.stages.size(), c.stages.size());
        for (std::size_t i = 0; i < c.stages.size(); ++i) {
            EXPECT_EQ(t.stages[i].id, c.stages[i].id);
            EXPECT_EQ(t.stages[i].title, c.stages[i].title);
            EXPECT_EQ(t.stages[i].start, c.stages[i].start);
            EXPECT_EQ(t.stages[i].end, c.stages[i].end);
        }
        EXPECT_EQ(t.progress, c.progress);
        EXPECT_EQ(t.total, c.total);
        EXPECT_EQ(t.eta, c.eta);
        EXPECT_EQ(t.note, c.note);
        EXPECT_EQ(t.error, c.error);
        EXPECT_EQ(t.message, c.message);
        EXPECT_EQ(t.logPath, c.logPath);
        EXPECT_EQ(std::vector<std::string>(t.log.begin(), t.log.end()), c.log);
        if (c.resultJson.empty()) {
            EXPECT_EQ(t.result.type, Json::Type::Null);
        } else {
            EXPECT_EQ(t.result.type, Json::Type::Object);
            EXPECT_EQ(launcher::textOf(t.result["path"]), c.resultPath);
        }
        EXPECT_FALSE(t.done);
    }
}

// Numbers from a script may be anything Python's json module writes,
// including NaN and the infinities; none may reach an int unclamped.
TEST(OnTaskLine, NumbersClampIntoIntRange) {
    struct Case {
        const char* number;
        int want;
    };
    const Case cases[] = {
        {"1e300", INT_MAX},
        {"-1e300", INT_MIN},
        {"1e400", INT_MAX},
        {"-1e400", INT_MIN},
        {"Infinity", INT_MAX},
        {"-Infinity", INT_MIN},
        {"NaN", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"2147483647.9", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-2147483648.9", INT_MIN},
        {"2147483646.5", 2147483646},
        {"-0.99", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        App app;
        Task t;
        const std::string n = c.number;
        app.onTaskLine(t, "@pct {\"progress\":" + n + ",\"total\":" + n + ",\"eta\":" + n + "}");
        EXPECT_EQ(t.progress, c.want);
        EXPECT_EQ(t.total, c.want);
        EXPECT_EQ(t.eta, c.want);
    }
}

TEST(ClampToInt, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        int out;
    } cases[] = {
        {std::nan(""), 0},
        {-std::nan(""), 0},
        {inf, INT_MAX},
        {-inf, INT_MIN},
        {1e300, INT_MAX},
        {-1e300, INT_MIN},
        {2147483647.0, INT_MAX},
        {2147483647.999, INT_MAX},
        {-2147483648.0, INT_MIN},
        {-2147483648.999, INT_MIN},
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {0.0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(launcher::clampToInt(c.in), c.out) << c.in;
}

TEST(OnTaskLine, LogKeepsTheLast4000Lines) {
    App app;
    Task t;
    for (int i = 1; i <= 4001; ++i) app.onTaskLine(t, "line " + std::to_string(i));
    ASSERT_EQ(t.log.size(), 4000u);
    EXPECT_EQ(t.log.front(), "line 2");
    EXPECT_EQ(t.log.back(), "line 4001");
    // Events never push a plain line out.
    app.onTaskLine(t, R"(@pct {"progress":1})");
    EXPECT_EQ(t.log.front(), "line 2");
}

TEST(Trim, Table) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"  \t value \t\r\n", "value"},
        {"\n  keep", "\n  keep"},  // leading line breaks stay, and the blanks after them
        {"\r\nx \r\n\r\n", "\r\nx"},
        {"a b", "a b"},
        {" \t\r\n ", ""},
        {"\v x\v", "\v x\v"},  // only blanks, tabs, CR and LF count
    };
    for (const auto& c : cases) EXPECT_EQ(launcher::trim(c.in), c.out) << '"' << c.in << '"';
}

TEST(ScriptPath, JoinsToolsFolder) {
    EXPECT_EQ(launcher::scriptPath("/opt/game", "doctor.py"), "/opt/game/tools/doctor.py");
    EXPECT_EQ(launcher::scriptPath("rel", "build.py"), "rel/tools/build.py");
}

TEST(DataDir, EnvironmentThenDataHome) {
    isofix::TempDir tmp;
    ::setenv("XDG_DATA_HOME", (tmp.path / "data").c_str(), 1);
    ::setenv("PCT_DATA_DIR", "", 1);
    EXPECT_EQ(App::dataDir(), tmp.path / "data" / "ZEVIvozez");
    ::setenv("PCT_DATA_DIR", (tmp.path / "saves").c_str(), 1);
    EXPECT_EQ(App::dataDir(), tmp.path / "saves");
    ::unsetenv("PCT_DATA_DIR");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(NextStep, Table) {
    struct Case {
        const char* name;
        bool discOk, done, running;
        const char* report;  // JSON; empty for null
        const char* want;
    };
    const Case cases[] = {
        {"no verified disc, whatever the report", false, true, false, R"({"next":"play"})", "disc"},
        {"check ended without a report", true, true, false, "", "recheck"},
        {"report that is not an object", true, true, false, "[1]", "recheck"},
        {"first check still running", true, false, true, "", ""},
        {"report asks for the disc once it is verified", true, true, false, R"({"next":"disc"})",
         "build"},
        {"cached report asks for the disc while a check runs", true, true, true,
         R"({"next":"disc"})", "build"},
        {"disc word before any state is known", true, false, false, R"({"next":"disc"})", ""},
        {"the report's word", true, true, false, R"({"next":"play"})", "play"},
        {"an unknown word passes unchanged", true, true, false, R"({"next":"setup"})", "setup"},
        {"no next member", true, true, false, R"({"cpu":{}})", ""},
        {"next of another type", true, true, false, R"({"next":5})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.disc.ok = c.discOk;
        app.doctorDone = c.done;
        app.doctorRunning = c.running;
        if (*c.report) app.doctor = Json::parse(c.report);
        EXPECT_EQ(app.nextStep(), c.want);
    }
}

// What taskFinished does with each kind's outcome. The PC check cannot start
// here (a setup error is recorded), so a run of it shows as doctorError
// taking the setup error's text.
constexpr const char* kMarker = "no PC check in this test";

struct FinishCase {
    const char* name;
    const char* kind;
    const char* title;
    int exitCode;
    bool cancelled;
    const char* presetError;  // a reason the script sent
    const char* result;       // the result event; empty for none
    bool automatic;           // updateCheckAutomatic
    bool taskKept;
    const char* error;
    const char* message;
    const char* notice;
    bool doctorRan;
    std::function<void(const App&, const fs::path& tmp)> check;
};

std::vector<FinishCase> finishCases() {
    auto nothing = [](const App&, const fs::path&) {};
    return {
        {"build succeeded", "build", "Building the game", 0, false, "", "", false, true, "", "", "",
         true, nothing},
        {"report exits 2 without a reason", "report", "Making a report", 2, false, "", "", false,
         true, "python_failed", "Making a report stopped (exit code 2)", "", true, nothing},
        {"install exits 1 without a reason", "install", "Putting the game's files in place", 1,
         false, "", "", false, true, "install_failed",
         "Putting the game's files in place stopped (exit code 1)", "", true, nothing},
        {"no exit status was obtained", "tools", "Installing the packages the build needs", -1,
         false, "", "", false, true, "python_failed",
         "Installing the packages the build needs stopped (exit code -1)", "", true, nothing},
        {"a sent reason is kept whatever the exit code", "build", "Building the game", 1, false,
         "no_disk_space", "", false, true, "no_disk_space", "preset message", "", true, nothing},
        {"cancelled build exiting 143", "build", "Building the game", 143, true, "", "", false,
         true, "", "", "", true, nothing},
        {"backup with its zip", "backup", "Backing up your saves", 0, false, "",
         R"({"result":true,"path":"/data/backups/b1.zip"})", false, false, "", "",
         "Saves backed up: /data/backups/b1.zip", true, nothing},
        {"failed backup stays without a notice", "backup", "Backing up your saves", 3, false, "",
         R"({"result":true,"path":"/x.zip"})", false, true, "python_failed",
         "Backing up your saves stopped (exit code 3)", "", true, nothing},
        {"restore", "restore", "Restoring saves", 0, false, "", R"({"result":true})", false, false,
         "", "", "Saves restored. The card as it was is in a backup too.", true, nothing},
        {"backup list", "backup_list", "Listing backups", 0, false, "",
         R"({"result":true,"backups":[{"name":"b1"},{"name":"b2"}]})", false, false, "", "", "",
         true,
         [](const App& app, const fs::path&) {
             ASSERT_EQ(app.backups.type, Json::Type::Array);
             EXPECT_EQ(app.backups.array->size(), 2u);
             EXPECT_EQ(launcher::textOf(app.backups[1]["name"]), "b2");
         }},
        {"backup list without the member", "backup_list", "Listing backups", 0, false, "",
         R"({"result":true})", false, false, "", "", "", true,
         [](const App& app, const fs::path&) { EXPECT_EQ(app.backups.type, Json::Type::Null); }},
        {"drive list", "rip_list", "Looking for discs", 0, false, "",
         R"({"result":true,"drives":[{"device":"/dev/sr0"}]})", false, false, "", "", "", true,
         [](const App& app, const fs::path&) {
             EXPECT_EQ(launcher::textOf(app.drives[std::size_t(0)]["device"]), "/dev/sr0");
         }},
        {"failed drive list keeps the old list and the task", "rip_list", "Looking for discs", 1,
         false, "", R"({"result":true,"drives":[]})", false, true, "python_failed",
         "Looking for discs stopped (exit code 1)", "", true,
         [](const App& app, const fs::path&) { EXPECT_EQ(app.drives.type, Json::Type::Null); }},
        {"update check by hand, nothing newer", "update_check", "Checking for updates", 0, false,
         "", R"({"result":true,"newer":false})", false, false, "", "",
         "You have the latest release.", true,
         [](const App& app, const fs::path&) {
             EXPECT_FALSE(launcher::isTrue(app.updateCheck["newer"]));
         }},
        {"update check by hand with its own message", "update_check", "Checking for updates", 0,
         false, "", R"({"result":true,"message":"Offline: try later"})", false, false, "", "",
         "Offline: try later", true, nothing},
        {"update check by hand, something newer", "update_check", "Checking for updates", 0, false,
         "", R"({"result":true,"newer":true,"version":"2.0"})", false, false, "", "", "", true,
         [](const App& app, const fs::path&) {
             EXPECT_EQ(launcher::textOf(app.updateCheck["version"]), "2.0");
         }},
        {"automatic update check, nothing newer", "update_check", "Checking for updates", 0, false,
         "", R"({"result":true,"newer":false})", true, false, "", "", "", true, nothing},
        {"automatic update check that fails leaves no trace", "update_check",
         "Checking for updates", 1, false, "", "", true, false, "", "", "", true,
         [](const App& app, const fs::path&) {
             EXPECT_TRUE(launcher::isTrue(app.updateCheck["newer"]));
         }},
        {"failed update check by hand stays", "update_check", "Checking for updates", 1, false, "",
         "", false, true, "python_failed", "Checking for updates stopped (exit code 1)", "", true,
         nothing},
        {"update that asks for a restart", "update", "Updating", 0, false, "",
         R"({"result":true,"restart":true,"version":"1.4.0"})", false, true, "", "", "", true,
         [](const App& app, const fs::path&) {
             EXPECT_EQ(app.installedVersion, "1.4.0");
             EXPECT_EQ(app.updateCheck.type, Json::Type::Null);
         }},
        {"update without a restart changes nothing", "update", "Updating", 0, false, "",
         R"({"result":true,"restart":false,"version":"1.4.0"})", false, true, "", "", "", true,
         [](const App& app, const fs::path&) {
             EXPECT_EQ(app.installedVersion, "");
             EXPECT_EQ(app.updateCheck.type, Json::Type::Object);
         }},
        {"update with a restart of another type", "update", "Updating", 0, false, "",
         R"({"result":true,"restart":"yes","version":"1.4.0"})", false, true, "", "", "", true,
         [](const App& app, const fs::path&) { EXPECT_EQ(app.installedVersion, ""); }},
        {"folder check with a path, even failed", "build_dir_check", "Checking the folder", 1,
         false, "", R"({"result":false,"path":"/mnt/big","free_bytes":5})", false, false,
         "python_failed", "Checking the folder stopped (exit code 1)", "", false,
         [](const App& app, const fs::path&) {
             EXPECT_EQ(launcher::textOf(app.buildDirCheck["path"]), "/mnt/big");
         }},
        {"cancelled folder check with a path", "build_dir_check", "Checking the folder", 143, true,
         "", R"({"result":true,"path":"/mnt/big"})", false, false, "", "", "", false,
         [](const App& app, const fs::path&) {
             EXPECT_EQ(app.buildDirCheck.type, Json::Type::Object);
         }},
        {"folder check without any result", "build_dir_check", "Checking the folder", 0, false, "",
         "", false, true, "", "", "", true,
         [](const App& app, const fs::path&) {
             EXPECT_EQ(app.buildDirCheck.type, Json::Type::Null);
         }},
        {"build folder changed", "build_dir_set", "Changing the build folder", 0, false, "",
         "NEWDIR", false, false, "", "", "Build folder changed: NEWDIR", true,
         [](const App& app, const fs::path& tmp) {
             EXPECT_EQ(app.buildDir, tmp / "new");
             EXPECT_EQ(app.theme, "dark");  // the new folder's launcher.ini was read
         }},
        {"build folder changed onto an old build", "build_dir_set", "Changing the build folder", 0,
         false, "", "OLDBUILD", false, false, "", "",
         "Build folder changed. The game is built again there; the old folder can be deleted "
         "afterwards: "
         "/old/place",
         true, [](const App& app, const fs::path& tmp) { EXPECT_EQ(app.buildDir, tmp / "new"); }},
        {"a relative folder is inside the install folder", "build_dir_set",
         "Changing the build folder", 0, false, "", R"({"result":true,"path":"mine/b"})", false,
         false, "", "", "Build folder changed: mine/b", true,
         [](const App& app, const fs::path& tmp) {
             EXPECT_EQ(app.buildDir, tmp / "install" / "mine" / "b");
         }},
        {"build folder change that names no folder", "build_dir_set", "Changing the build folder",
         0, false, "", R"({"result":true,"path":""})", false, true, "python_failed",
         "Changing the build folder finished without naming the new folder", "", true,
         [](const App& app, const fs::path& tmp) {
             EXPECT_EQ(app.buildDir, tmp / "install" / "build");
         }},
        {"failed build folder change keeps the folder", "build_dir_set",
         "Changing the build folder", 1, false, "", "NEWDIR", false, true, "python_failed",
         "Changing the build folder stopped (exit code 1)", "", true,
         [](const App& app, const fs::path& tmp) {
             EXPECT_EQ(app.buildDir, tmp / "install" / "build");
         }},
        {"disc copy that names no image", "rip", "Copying the disc", 0, false, "",
         R"({"result":true})", false, true, "python_failed",
         "Copying the disc finished without naming the image", "", true,
         [](const App& app, const fs::path&) {
             EXPECT_FALSE(app.discChecked);
             EXPECT_TRUE(app.isoPath.empty());
         }},
        {"disc copy names its image", "rip", "Copying the disc", 0, false, "", "RIPPED", false,
         true, "", "", "", true,
         [](const App& app, const fs::path& tmp) {
             EXPECT_TRUE(app.discChecked);
             EXPECT_FALSE(app.discAutoFound);
             EXPECT_EQ(app.isoPath, tmp / "missing.iso");
             EXPECT_EQ(app.disc.code, "not_found");
         }},
    };
}

// Placeholders in the result text that need the case's temporary folder.
std::string resultFor(const char* text, const fs::path& tmp) {
    const std::string s = text;
    if (s == "NEWDIR") return R"({"result":true,"path":")" + (tmp / "new").string() + R"("})";
    if (s == "OLDBUILD")
        return R"({"result":true,"old_build":true,"previous":"/old/place","path":")" +
               (tmp / "new").string() + R"("})";
    if (s == "RIPPED")
        return R"({"result":true,"iso":")" + (tmp / "missing.iso").string() + R"("})";
    return s;
}

TEST(TaskFinished, ByKind) {
    for (const FinishCase& c : finishCases()) {
        SCOPED_TRACE(c.name);
        isofix::TempDir tmp;
        apptest::writeText(tmp.path / "new" / "launcher.ini", "theme=dark\n");
        App app;
        app.installDir = tmp.path / "install";
        app.buildDir = app.installDir / "build";
        app.setupError = kMarker;
        app.now = 42;
        app.updateCheckAutomatic = c.automatic;
        app.updateCheck = Json::parse(R"({"newer":true})");
        app.task = std::make_unique<Task>();
        Task& t = *app.task;
        t.kind = c.kind;
        t.title = c.title;
        t.exitCode = c.exitCode;
        t.cancelled = c.cancelled;
        t.stages.push_back({"only", "Only", 40, 0});
        if (*c.presetError) {
            t.error = c.presetError;
            t.message = "preset message";
        }
        const std::string result = resultFor(c.result, tmp.path);
        if (!result.empty()) t.result = Json::parse(result);

        app.taskFinished(t);

        ASSERT_EQ(app.task != nullptr, c.taskKept);
        if (c.taskKept) {
            EXPECT_TRUE(app.task->done);
            EXPECT_EQ(app.task->end, 42);
            EXPECT_EQ(app.task->stages.back().end, 42);  // the open stage is closed
            EXPECT_EQ(app.task->error, c.error);
            EXPECT_EQ(app.task->message, c.message);
        }
        std::string notice = c.notice;
        const std::size_t at = notice.find("NEWDIR");
        if (at != std::string::npos) notice.replace(at, 6, (tmp.path / "new").string());
        EXPECT_EQ(app.notice.text, notice);
        if (!notice.empty()) {
            EXPECT_EQ(app.notice.time, 42);
        }
        EXPECT_EQ(app.doctorError == kMarker, c.doctorRan);
        EXPECT_EQ(app.doctorDone, c.doctorRan);
        c.check(app, tmp.path);
    }
}

// A stage closed by a later one keeps its end; only an open one is closed.
TEST(TaskFinished, ClosedStageKeepsItsEnd) {
    App app;
    app.setupError = kMarker;
    app.now = 9;
    app.task = std::make_unique<Task>();
    app.task->kind = "build";
    app.task->stages = {{"a", "A", 1, 2}, {"b", "B", 2, 3}};
    app.taskFinished(*app.task);
    ASSERT_TRUE(app.task);
    EXPECT_EQ(app.task->stages[1].end, 3);
    EXPECT_EQ(app.task->end, 9);
}

}  // namespace
