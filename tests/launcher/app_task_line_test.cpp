// The script event protocol, the number clamp, the text helpers, the next
// step and what a finished task changes in the model. No process is started:
// a recorded setup error turns the PC check into a marker that shows whether
// it was asked for.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/app.h"
#include "tests/launcher/app_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace launcher {
// Failure messages show the stage, not its bytes.
void PrintTo(const TaskStage& s, std::ostream* os) {
    *os << "{" << s.id << ", " << s.title << ", " << s.start << ", " << s.end << "}";
}
}  // namespace launcher

namespace fs = std::filesystem;
using launcher::App;
using launcher::Json;
using launcher::Task;

namespace {

// One line of script output with the clock value it arrives at. The table test copies now into
// app.now before it hands the text to onTaskLine, so stage start and end times are predictable
// without a real clock.
struct Line {
    double now;
    std::string text;
};

// Input lines and the state of the Task expected after all of them. A case names only the fields
// it cares about; the test compares the others too, so a field left out still asserts that the
// lines kept it at, or returned it to, the default below.
struct LineCase {
    const char* name;
    std::vector<Line> lines;
    std::vector<launcher::TaskStage> stages;
    // eta rests at -1 while progress and total rest at 0. A case that expects an eta of 0, such as
    // the one sending -0.5, therefore proves that the number was stored and not ignored.
    int progress = 0, total = 0, eta = -1;
    std::string note;
    std::string error, message, logPath;
    std::vector<std::string> log;
    // Used purely as a flag: any text here makes the test expect an object as the result. The text
    // itself is never parsed or compared.
    std::string resultJson;  // empty: no result
    // Compared only when resultJson is set. Left empty, it expects a result without a "path"
    // member, for which textOf has to give an empty string.
    std::string resultPath;  // the result's "path" text
};

// Each case replays its lines in order on one Task. In the two-stage case "a" opens at 1 and "b"
// arrives at 2.5, so the stages become a from 1 to 2.5 and b from 2.5 to 0, where an end of 0
// means still open. Progress 5, total 10, eta 30 and note "n" must then be back at their defaults,
// which the case asserts by leaving them out. Designated initializers have to follow the order of
// the fields in LineCase.
std::vector<LineCase> lineCases() {
    return {
        {.name = "stage then progress",
         .lines = {{1, R"(@pct {"stage":"fetch","title":"Fetching"})"},
                   {1, R"(@pct {"progress":5,"total":10,"eta":30,"note":"file 5"})"}},
         .stages = {{"fetch", "Fetching", 1, 0}},
         .progress = 5,
         .total = 10,
         .eta = 30,
         .note = "file 5"},
        {.name = "second stage closes the first and resets the counters",
         .lines = {{1, R"(@pct {"stage":"a","title":"A"})"},
                   {1, R"(@pct {"progress":5,"total":10,"eta":30,"note":"n"})"},
                   {2.5, R"(@pct {"stage":"b","title":"B"})"}},
         .stages = {{"a", "A", 1, 2.5}, {"b", "B", 2.5, 0}}},
        {.name = "progress alone replaces total, eta and note",
         .lines = {{1, R"(@pct {"progress":1,"total":9,"eta":4,"note":"x"})"},
                   {1, R"(@pct {"progress":3})"}},
         .progress = 3},
        {.name = "numbers truncate toward zero",
         .lines = {{1, R"(@pct {"progress":2.9,"total":-7.9,"eta":-0.5})"}},
         .progress = 2,
         .total = -7,
         .eta = 0},
        {.name = "companions of the wrong type",
         .lines = {{1, R"(@pct {"stage":5,"title":["t"]})"},
                   {1, R"(@pct {"progress":"5","total":true,"eta":"30","note":7})"}},
         .stages = {{"", "", 1, 0}}},
        {.name = "a trigger of any type counts",
         .lines = {{1, R"(@pct {"progress":null,"total":4})"}},
         .total = 4},
        {.name = "first error wins whole",
         .lines = {{1, R"(@pct {"error":"no_disk_space","message":"Full","log":"build/log.txt"})"},
                   {1, R"(@pct {"error":"other","message":"Later","log":"other.txt"})"}},
         .error = "no_disk_space",
         .message = "Full",
         .logPath = "build/log.txt"},
        {.name = "result is the whole event",
         .lines = {{1, R"(@pct {"result":true,"path":"/saves/b1.zip"})"}},
         .resultJson = "object",
         .resultPath = "/saves/b1.zip"},
        {.name = "a later result replaces an earlier one",
         .lines = {{1, R"(@pct {"result":1,"path":"/a"})"},
                   {1, R"(@pct {"result":2,"path":"/b"})"}},
         .resultJson = "object",
         .resultPath = "/b"},
        {.name = "one event does everything it names",
         .lines =
             {{3,
               R"(@pct {"stage":"s","title":"S","progress":4,"total":8,"error":"e","message":"m","result":0})"}},
         .stages = {{"s", "S", 3, 0}},
         .progress = 4,
         .total = 8,
         .error = "e",
         .message = "m",
         .resultJson = "object"},
        {.name = "not JSON after the prefix is dropped",
         .lines = {{1, "@pct {not json"}, {1, "@pct "}}},
        {.name = "non-object events do nothing",
         .lines = {{1, R"(@pct [1,2])"}, {1, R"(@pct "stage")"}, {1, "@pct 5"}, {1, "@pct null"}}},
        {.name = "almost-prefixes are log lines",
         .lines = {{1, "@pct"},
                   {1, R"(@PCT {"stage":"x"})"},
                   {1, R"( @pct {"stage":"x"})"},
                   {1, R"(@pct{"stage":"x"})"},
                   {1, ""}},
         .log = {"@pct", R"(@PCT {"stage":"x"})", R"( @pct {"stage":"x"})", R"(@pct{"stage":"x"})",
                 ""}},
        {.name = "whitespace around the value and a carriage return",
         .lines = {{1, "@pct   {\"stage\":\"w\"}  \r"}},
         .stages = {{"w", "", 1, 0}}},
        // The reader keeps the first kMaxLineBytes of a longer line: the
        // event it cut no longer parses, and what it said is lost.
        {.name = "an event cut at the line bound is the task's error",
         .lines = {{1, (R"(@pct {"error":"disk_full","message":")" +
                        std::string(launcher::Process::kMaxLineBytes, 'x'))
                           .substr(0, launcher::Process::kMaxLineBytes)}},
         .error = "tool_message_cut",
         .message = "The tool sent a message longer than 1 MiB; it was cut and could not be read"},
        {.name = "a cut event after an error keeps the first error",
         .lines = {{1, R"(@pct {"error":"disk_full","message":"Full"})"},
                   {1, "@pct {\"note\":\"" + std::string(launcher::Process::kMaxLineBytes, 'x')}},
         .error = "disk_full",
         .message = "Full"},
        {.name = "an event as long as the bound that parses is read",
         .lines = {{1,
                    [] {
                        // The event is padded with blanks up to the bound exactly. JSON allows
                        // whitespace after a value, so the line still parses, which shows that
                        // length alone must not be reported as a cut message: the parse has to
                        // fail as well.
                        std::string line = R"(@pct {"progress":7})";
                        // The text is far shorter than the bound, so resize appends blanks here
                        // and cuts nothing.
                        line.resize(launcher::Process::kMaxLineBytes, ' ');
                        return line;
                    }()}},
         .progress = 7},
        {.name = "plain lines go to the log, events do not",
         .lines = {{1, "compiling a.cpp"}, {1, R"(@pct {"progress":1})"}, {1, "compiling b.cpp"}},
         .progress = 1,
         .log = {"compiling a.cpp", "compiling b.cpp"}},
    };
}

// Runs every case through onTaskLine and compares the whole visible state of the Task, so a line
// that changes more than it should fails as surely as one that changes too little.
TEST(OnTaskLine, Table) {
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.name);
        // App and Task are new for each case, so nothing carries over between cases. Within a case
        // the lines share them, which is what the cases on replacement, first error and stage
        // closing depend on.
        App app;
        Task t;
        for (const Line& l : c.lines) {
            // The clock has to be set before the call because stage times are taken from it. In
            // the two-stage case the single value 2.5 becomes both the end of the first stage and
            // the start of the second.
            app.now = l.now;
            app.onTaskLine(t, l.text);
        }
        // The full vectors are compared, so a surplus stage fails too. A mismatch is printed
        // through the PrintTo overload above.
        EXPECT_EQ(t.stages, c.stages);
        EXPECT_EQ(t.progress, c.progress);
        EXPECT_EQ(t.total, c.total);
        EXPECT_EQ(t.eta, c.eta);
        EXPECT_EQ(t.note, c.note);
        EXPECT_EQ(t.error, c.error);
        EXPECT_EQ(t.message, c.message);
        EXPECT_EQ(t.logPath, c.logPath);
        // The log is copied into a vector to match the type of the expected lines. Comparing it
        // whole catches an event that slipped into the log as well as a plain line that was lost
        // or moved.
        EXPECT_EQ(std::vector<std::string>(t.log.begin(), t.log.end()), c.log);
        if (c.resultJson.empty()) {
            // Without a result event the result must stay null. taskFinished is later given such a
            // null result by the cases that send none.
            EXPECT_EQ(t.result.type, Json::Type::Null);
        } else {
            // The result is the whole event and not the value of its "result" member:
            // {"result":1,"path":"/a"} has to be stored as an object, not as the number 1.
            EXPECT_EQ(t.result.type, Json::Type::Object);
            EXPECT_EQ(launcher::textOf(t.result["path"]), c.resultPath);
        }
        // No line finishes a task, not even one that carries an error or a result. Marking it done
        // is left to taskFinished, which runs with the exit code known.
        EXPECT_FALSE(t.done);
    }
}

// Numbers from a script may be anything Python's json module writes,
// including NaN and the infinities; none may reach an int unclamped.
TEST(OnTaskLine, NumbersClampIntoIntRange) {
    // The number is kept as text because it is spliced into the event as a script would write it.
    // Spellings such as 1e400 and NaN thus pass through the JSON parser first, and want holds for
    // all three members that receive the number.
    struct Case {
        const char* number;
        int want;
    };
    // The rows sit on both sides of each limit. Converting a double outside the range of int is
    // undefined in C++, so the limit has to be applied before the cast: 2147483648 becomes
    // INT_MAX, while 2147483646.5 is in range and just loses its fraction, giving 2147483646.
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
        // A std::string is needed for the concatenation below, since two character pointers cannot
        // be added.
        const std::string n = c.number;
        // One event carries the number in all three members, so a member that skipped the clamp
        // would show up alone among the three checks.
        app.onTaskLine(t, "@pct {\"progress\":" + n + ",\"total\":" + n + ",\"eta\":" + n + "}");
        EXPECT_EQ(t.progress, c.want);
        EXPECT_EQ(t.total, c.want);
        // For NaN this expects 0, not the -1 of an eta that was never sent: a number that means
        // nothing still counts as a number and replaces the old value.
        EXPECT_EQ(t.eta, c.want);
    }
}

// Checks the helper directly, without the parser in between. NaN gives 0 with either sign, the
// infinities go to the limit on their side, and fractions are cut toward zero, so -2.9 gives -2
// and not -3.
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
    // The input is streamed into the failure message because this loop sets no trace that would
    // tell the rows apart.
    for (const auto& c : cases) EXPECT_EQ(launcher::clampToInt(c.in), c.out) << c.in;
}

TEST(OnTaskLine, LogKeepsTheLast4000Lines) {
    App app;
    Task t;
    for (int i = 1; i <= 4001; ++i) app.onTaskLine(t, "line " + std::to_string(i));
    // An assertion that ends the test, because front and back must not be called on an empty log.
    ASSERT_EQ(t.log.size(), 4000u);
    EXPECT_EQ(t.log.front(), "line 2");
    EXPECT_EQ(t.log.back(), "line 4001");
    // Events never push a plain line out.
    app.onTaskLine(t, R"(@pct {"progress":1})");
    EXPECT_EQ(t.log.front(), "line 2");
}

// Long lines: the log keeps the newest that fit in its bytes, whatever
// their count.
TEST(OnTaskLine, LogIsBoundedInBytes) {
    App app;
    Task t;
    const std::string mebibyte(std::size_t(1) << 20, 'x');
    for (int i = 1; i <= 10; ++i) app.onTaskLine(t, std::to_string(i) + mebibyte);
    std::size_t bytes = 0;
    for (const std::string& l : t.log) bytes += l.size();
    // logBytes is a running total and must equal a fresh count of the stored lines. If dropping a
    // line failed to subtract its size, the total would stay too high and push lines out early.
    EXPECT_EQ(t.logBytes, bytes);
    EXPECT_LE(bytes, Task::kMaxLogBytes);
    ASSERT_EQ(t.log.size(), 3u);
    EXPECT_EQ(t.log.front().substr(0, 1), "8");
    EXPECT_EQ(t.log.back().substr(0, 2), "10");
    // Short lines after them push the long ones out one by one.
    for (int i = 0; i < 4000; ++i) app.onTaskLine(t, "short");
    // The 4000 short lines fill the count limit by themselves, so all three long lines must have
    // left. Whichever of the two bounds is reached first decides what is dropped.
    EXPECT_EQ(t.log.size(), 4000u);
    // Each "short" is 5 bytes, so 20,000 in total. A larger value would mean that the sizes of the
    // dropped long lines were not taken off.
    EXPECT_EQ(t.logBytes, 4000u * 5);
}

// The two ends follow different rules. In front only blanks and tabs go, and a line break stops
// the trimming; at the back CR and LF go too. So "\r\nx \r\n\r\n" becomes "\r\nx", and text made
// of these characters alone becomes empty because the back end removes what the front left.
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
    // The quotes around the input make blanks at its ends visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(launcher::trim(c.in), c.out) << '"' << c.in << '"';
}

// The folder is used as given: a relative one gives a relative path and is not resolved against
// the working directory.
TEST(ScriptPath, JoinsToolsFolder) {
    EXPECT_EQ(launcher::scriptPath("/opt/game", "doctor.py"), "/opt/game/tools/doctor.py");
    EXPECT_EQ(launcher::scriptPath("rel", "build.py"), "rel/tools/build.py");
}

// The environment is read again on each call, as the changed answer to the second call shows. It
// belongs to the whole process, so the variables are removed at the end and later tests do not see
// the temporary folder.
TEST(DataDir, EnvironmentThenDataHome) {
    testfiles::TempDir tmp;
    ::setenv("XDG_DATA_HOME", (tmp.path / "data").c_str(), 1);
    ::setenv("PCT_DATA_DIR", "", 1);
    // PCT_DATA_DIR is set but empty, which counts as not set. The answer comes from XDG_DATA_HOME,
    // with a folder of the program's own added below it.
    EXPECT_EQ(App::dataDir(), tmp.path / "data" / "ZEVIvozez");
    ::setenv("PCT_DATA_DIR", (tmp.path / "saves").c_str(), 1);
    // XDG_DATA_HOME is still set here, so this shows which variable wins. A PCT_DATA_DIR with text
    // is the data folder itself and gets nothing appended.
    EXPECT_EQ(App::dataDir(), tmp.path / "saves");
    ::unsetenv("PCT_DATA_DIR");
    ::unsetenv("XDG_DATA_HOME");
}

// The order of the decisions matters. A disc that is not verified comes first and hides the
// report. Next, a report that is not an object asks for a recheck, but only after a check has
// ended. Only then does the report's own word count, and a missing word or one of another type
// gives an empty step.
TEST(NextStep, Table) {
    struct Case {
        const char* name;
        bool discOk, done, running;
        const char* report;  // JSON; empty for null
        const char* want;
    };
    // The rows whose report says "disc" though the disc is verified depend on done: with a
    // finished check the word is outdated and becomes "build", even while another check runs, and
    // with none finished the step stays empty.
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
        // Empty text is not parsed, so the report keeps the null value of a new App. That is how
        // the rows without a report reach nextStep.
        if (*c.report) app.doctor = Json::parse(c.report);
        EXPECT_EQ(app.nextStep(), c.want);
    }
}

// What taskFinished does with each kind's outcome. The PC check cannot start
// here (a setup error is recorded), so a run of it shows as doctorError
// taking the setup error's text.
constexpr const char* kMarker = "no PC check in this test";

// The outcome a task ends with, followed by what must be left of it in the App. taskKept and
// doctorRan have no default, so each case states them; leaving one out would silently mean false.
struct FinishCase {
    const char* name;
    const char* kind;
    const char* title;
    int exitCode = 0;
    bool cancelled = false;
    // When set, the test also stores the fixed text "preset message", so a case can show that both
    // the reason and its message survive a failing exit code.
    const char* presetError = "";  // a reason the script sent
    // Either JSON or one of the words NEWDIR, OLDBUILD and RIPPED, which resultFor turns into JSON
    // with a path inside the temporary folder of the case.
    const char* result = "";       // the result event; empty for none
    bool automatic = false;        // updateCheckAutomatic
    // Writes the file build/hbt before the task finishes. A build that exits 0 succeeds only if
    // this file exists; otherwise it ends as build_failed.
    bool gameBuilt = false;        // build/hbt is there
    bool taskKept;
    // Error and message are compared only when the task is kept, since no task is left to read
    // them from otherwise.
    const char* error = "";
    const char* message = "";
    // An empty text asserts that no notice was shown. The word NEWDIR inside it is replaced by the
    // real path before the comparison.
    const char* notice = "";
    bool doctorRan;
    std::function<void(const App&, const fs::path& tmp)> check;  // empty: nothing more
};

// A nonzero exit without a sent reason gets an error from the kind, python_failed or for an
// install install_failed, and a message made from the title: "Making a report" with code 2 gives
// "Making a report stopped (exit code 2)". A sent reason wins over this, and a cancelled task gets
// no error even with exit code 143.
std::vector<FinishCase> finishCases() {
    return {
        {.name = "build succeeded",
         .kind = "build",
         .title = "Building the game",
         .gameBuilt = true,
         .taskKept = true,
         .doctorRan = true},
        // Its tool said nothing wrong, yet Play would find no game.
        {.name = "build that exits 0 without leaving the game",
         .kind = "build",
         .title = "Building the game",
         .taskKept = true,
         .error = "build_failed",
         .message = "The build ended without an error but left no game (build/hbt is missing)",
         .doctorRan = true},
        {.name = "report exits 2 without a reason",
         .kind = "report",
         .title = "Making a report",
         .exitCode = 2,
         .taskKept = true,
         .error = "python_failed",
         .message = "Making a report stopped (exit code 2)",
         .doctorRan = true},
        {.name = "install exits 1 without a reason",
         .kind = "install",
         .title = "Putting the game's files in place",
         .exitCode = 1,
         .taskKept = true,
         .error = "install_failed",
         .message = "Putting the game's files in place stopped (exit code 1)",
         .doctorRan = true},
        {.name = "no exit status was obtained",
         .kind = "tools",
         .title = "Installing the packages the build needs",
         .exitCode = -1,
         .taskKept = true,
         .error = "python_failed",
         .message = "Installing the packages the build needs stopped (exit code -1)",
         .doctorRan = true},
        {.name = "a sent reason is kept whatever the exit code",
         .kind = "build",
         .title = "Building the game",
         .exitCode = 1,
         .presetError = "no_disk_space",
         .taskKept = true,
         .error = "no_disk_space",
         .message = "preset message",
         .doctorRan = true},
        {.name = "cancelled build exiting 143",
         .kind = "build",
         .title = "Building the game",
         .exitCode = 143,
         .cancelled = true,
         .taskKept = true,
         .doctorRan = true},
        {.name = "backup with its zip",
         .kind = "backup",
         .title = "Backing up your saves",
         .result = R"({"result":true,"path":"/data/backups/b1.zip"})",
         .taskKept = false,
         .notice = "Saves backed up: /data/backups/b1.zip",
         .doctorRan = true},
        {.name = "failed backup stays without a notice",
         .kind = "backup",
         .title = "Backing up your saves",
         .exitCode = 3,
         .result = R"({"result":true,"path":"/x.zip"})",
         .taskKept = true,
         .error = "python_failed",
         .message = "Backing up your saves stopped (exit code 3)",
         .doctorRan = true},
        {.name = "restore",
         .kind = "restore",
         .title = "Restoring saves",
         .result = R"({"result":true})",
         .taskKept = false,
         .notice = "Saves restored. The card as it was is in a backup too.",
         .doctorRan = true},
        {.name = "backup list",
         .kind = "backup_list",
         .title = "Listing backups",
         .result = R"({"result":true,"backups":[{"name":"b1"},{"name":"b2"}]})",
         .taskKept = false,
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path&) {
                 // Ends the check early for any other type, because the next line goes through the
                 // array pointer.
                 ASSERT_EQ(app.backups.type, Json::Type::Array);
                 EXPECT_EQ(app.backups.array->size(), 2u);
                 EXPECT_EQ(launcher::textOf(app.backups[1]["name"]), "b2");
             }},
        {.name = "backup list without the member",
         .kind = "backup_list",
         .title = "Listing backups",
         .result = R"({"result":true})",
         .taskKept = false,
         .doctorRan = true,
         .check = [](const App& app,
                     const fs::path&) { EXPECT_EQ(app.backups.type, Json::Type::Null); }},
        {.name = "drive list",
         .kind = "rip_list",
         .title = "Looking for discs",
         .result = R"({"result":true,"drives":[{"device":"/dev/sr0"}]})",
         .taskKept = false,
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path&) {
                 // The cast picks the overload that takes an index. A bare 0 can also be read as a
                 // null pointer, which an overload taking a key could accept; the index 1 used for
                 // the backups has no such second reading.
                 EXPECT_EQ(launcher::textOf(app.drives[std::size_t(0)]["device"]), "/dev/sr0");
             }},
        {.name = "failed drive list keeps the old list and the task",
         .kind = "rip_list",
         .title = "Looking for discs",
         .exitCode = 1,
         .result = R"({"result":true,"drives":[]})",
         .taskKept = true,
         .error = "python_failed",
         .message = "Looking for discs stopped (exit code 1)",
         .doctorRan = true,
         .check = [](const App& app,
                     const fs::path&) { EXPECT_EQ(app.drives.type, Json::Type::Null); }},
        {.name = "update check by hand, nothing newer",
         .kind = "update_check",
         .title = "Checking for updates",
         .result = R"({"result":true,"newer":false})",
         .taskKept = false,
         .notice = "You have the latest release.",
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path&) {
                 // The test starts every case with "newer" set to true, so false here proves that
                 // the result replaced the old check.
                 EXPECT_FALSE(launcher::isTrue(app.updateCheck["newer"]));
             }},
        {.name = "update check by hand with its own message",
         .kind = "update_check",
         .title = "Checking for updates",
         .result = R"({"result":true,"message":"Offline: try later"})",
         .taskKept = false,
         .notice = "Offline: try later",
         .doctorRan = true},
        {.name = "update check by hand, something newer",
         .kind = "update_check",
         .title = "Checking for updates",
         .result = R"({"result":true,"newer":true,"version":"2.0"})",
         .taskKept = false,
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path&) {
                 // The notice stays empty in this case: a newer release is recorded in updateCheck
                 // and not announced as a passing message.
                 EXPECT_EQ(launcher::textOf(app.updateCheck["version"]), "2.0");
             }},
        {.name = "automatic update check, nothing newer",
         .kind = "update_check",
         .title = "Checking for updates",
         .result = R"({"result":true,"newer":false})",
         .automatic = true,
         .taskKept = false,
         .doctorRan = true},
        {.name = "automatic update check that fails leaves no trace",
         .kind = "update_check",
         .title = "Checking for updates",
         .exitCode = 1,
         .automatic = true,
         .taskKept = false,
         .doctorRan = true,
         .check = [](const App& app,
                     const fs::path&) { EXPECT_TRUE(launcher::isTrue(app.updateCheck["newer"])); }},
        {.name = "failed update check by hand stays",
         .kind = "update_check",
         .title = "Checking for updates",
         .exitCode = 1,
         .taskKept = true,
         .error = "python_failed",
         .message = "Checking for updates stopped (exit code 1)",
         .doctorRan = true},
        {.name = "update that asks for a restart",
         .kind = "update",
         .title = "Updating",
         .result = R"({"result":true,"restart":true,"version":"1.4.0"})",
         .taskKept = true,
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path&) {
                 // Only a "restart" that is the boolean true brings this change. The version is
                 // then taken from the result, and the earlier update check is cleared because
                 // what it offered is now installed.
                 EXPECT_EQ(app.installedVersion, "1.4.0");
                 EXPECT_EQ(app.updateCheck.type, Json::Type::Null);
             }},
        {.name = "update without a restart changes nothing",
         .kind = "update",
         .title = "Updating",
         .result = R"({"result":true,"restart":false,"version":"1.4.0"})",
         .taskKept = true,
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path&) {
                 // Here the update check from before the call is still an object, so neither the
                 // version nor the offer was touched although the result names version 1.4.0.
                 EXPECT_EQ(app.installedVersion, "");
                 EXPECT_EQ(app.updateCheck.type, Json::Type::Object);
             }},
        {.name = "update with a restart of another type",
         .kind = "update",
         .title = "Updating",
         .result = R"({"result":true,"restart":"yes","version":"1.4.0"})",
         .taskKept = true,
         .doctorRan = true,
         .check = [](const App& app, const fs::path&) { EXPECT_EQ(app.installedVersion, ""); }},
        {.name = "folder check with a path, even failed",
         .kind = "build_dir_check",
         .title = "Checking the folder",
         .exitCode = 1,
         .result = R"({"result":false,"path":"/mnt/big","free_bytes":5})",
         .taskKept = false,
         .error = "python_failed",
         .message = "Checking the folder stopped (exit code 1)",
         .doctorRan = false,
         .check =
             [](const App& app, const fs::path&) {
                 // The answer is in the result and not in the exit code: a folder that was refused
                 // still has a path to show. With a path the task is dropped and no PC check runs,
                 // even after exit code 1; without one the task stays and the check runs.
                 EXPECT_EQ(launcher::textOf(app.buildDirCheck["path"]), "/mnt/big");
             }},
        {.name = "cancelled folder check with a path",
         .kind = "build_dir_check",
         .title = "Checking the folder",
         .exitCode = 143,
         .cancelled = true,
         .result = R"({"result":true,"path":"/mnt/big"})",
         .taskKept = false,
         .doctorRan = false,
         .check = [](const App& app,
                     const fs::path&) { EXPECT_EQ(app.buildDirCheck.type, Json::Type::Object); }},
        {.name = "folder check without any result",
         .kind = "build_dir_check",
         .title = "Checking the folder",
         .taskKept = true,
         .doctorRan = true,
         .check = [](const App& app,
                     const fs::path&) { EXPECT_EQ(app.buildDirCheck.type, Json::Type::Null); }},
        {.name = "build folder changed",
         .kind = "build_dir_set",
         .title = "Changing the build folder",
         .result = "NEWDIR",
         .taskKept = false,
         .notice = "Build folder changed: NEWDIR",
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path& tmp) {
                 // An absolute path from the script is taken as it is. The new folder is in use by
                 // the time taskFinished returns, so its settings can be read from there.
                 EXPECT_EQ(app.buildDir, tmp / "new");
                 EXPECT_EQ(app.theme, "dark");  // the new folder's launcher.ini was read
             }},
        {.name = "build folder changed onto an old build",
         .kind = "build_dir_set",
         .title = "Changing the build folder",
         .result = "OLDBUILD",
         .taskKept = false,
         .notice =
             "Build folder changed. The game is built again there; the old folder can be deleted "
             "afterwards: "
             "/old/place",
         .doctorRan = true,
         .check = [](const App& app,
                     const fs::path& tmp) { EXPECT_EQ(app.buildDir, tmp / "new"); }},
        {.name = "a relative folder is inside the install folder",
         .kind = "build_dir_set",
         .title = "Changing the build folder",
         .result = R"({"result":true,"path":"mine/b"})",
         .taskKept = false,
         .notice = "Build folder changed: mine/b",
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path& tmp) {
                 // A relative path is joined to the install folder for use, while the notice
                 // repeats it as the script sent it, "mine/b".
                 EXPECT_EQ(app.buildDir, tmp / "install" / "mine" / "b");
             }},
        {.name = "build folder change that names no folder",
         .kind = "build_dir_set",
         .title = "Changing the build folder",
         .result = R"({"result":true,"path":""})",
         .taskKept = true,
         .error = "python_failed",
         .message = "Changing the build folder finished without naming the new folder",
         .doctorRan = true,
         .check = [](const App& app,
                     const fs::path& tmp) { EXPECT_EQ(app.buildDir, tmp / "install" / "build"); }},
        {.name = "failed build folder change keeps the folder",
         .kind = "build_dir_set",
         .title = "Changing the build folder",
         .exitCode = 1,
         .result = "NEWDIR",
         .taskKept = true,
         .error = "python_failed",
         .message = "Changing the build folder stopped (exit code 1)",
         .doctorRan = true,
         .check = [](const App& app,
                     const fs::path& tmp) { EXPECT_EQ(app.buildDir, tmp / "install" / "build"); }},
        {.name = "disc copy that names no image",
         .kind = "rip",
         .title = "Copying the disc",
         .result = R"({"result":true})",
         .taskKept = true,
         .error = "python_failed",
         .message = "Copying the disc finished without naming the image",
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path&) {
                 // A success that names no image must leave the disc state alone, so no check is
                 // recorded and no path is set.
                 EXPECT_FALSE(app.discChecked);
                 EXPECT_TRUE(app.isoPath.empty());
             }},
        // The script runs in the install folder: a relative image is there.
        {.name = "disc copy names a relative image",
         .kind = "rip",
         .title = "Copying the disc",
         .result = R"({"result":true,"iso":"discs/../copied.iso"})",
         .taskKept = true,
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path& tmp) {
                 // Path comparison goes element by element, so "discs/.." has to be resolved
                 // before the path is stored; otherwise it would not equal install/copied.iso.
                 EXPECT_EQ(app.isoPath, tmp / "install" / "copied.iso");
                 // The file is never created, and this code shows that the named image was in fact
                 // looked at.
                 EXPECT_EQ(app.disc.code, "not_found");
             }},
        {.name = "disc copy names its image",
         .kind = "rip",
         .title = "Copying the disc",
         .result = "RIPPED",
         .taskKept = true,
         .doctorRan = true,
         .check =
             [](const App& app, const fs::path& tmp) {
                 // An image that is missing still counts as checked: the check ran and its verdict
                 // is in disc.code. This sets the case apart from a copy that names no image.
                 EXPECT_TRUE(app.discChecked);
                 EXPECT_FALSE(app.discAutoFound);
                 EXPECT_EQ(app.isoPath, tmp / "missing.iso");
                 EXPECT_EQ(app.disc.code, "not_found");
             }},
    };
}

// Placeholders in the result text that need the case's temporary folder.
std::string resultFor(const char* text, const fs::path& tmp) {
    // Copied into a std::string so that the comparisons below look at the text and not at the
    // addresses of the pointers.
    const std::string s = text;
    if (s == "NEWDIR") return R"({"result":true,"path":")" + (tmp / "new").string() + R"("})";
    // This differs from NEWDIR by "old_build" and "previous". They switch the notice to the longer
    // text, which names the previous folder as the one that can be deleted.
    if (s == "OLDBUILD")
        return R"({"result":true,"old_build":true,"previous":"/old/place","path":")" +
               (tmp / "new").string() + R"("})";
    if (s == "RIPPED")
        return R"({"result":true,"iso":")" + (tmp / "missing.iso").string() + R"("})";
    return s;
}

// Builds an App and a Task by hand in the state a script would leave, calls taskFinished once, and
// compares what remains. The kind decides whether the task is dropped, which member takes the
// result and whether a notice appears.
TEST(TaskFinished, ByKind) {
    for (const FinishCase& c : finishCases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a game file written for one build cannot make the next
        // one look successful.
        testfiles::TempDir tmp;
        // Written in every case, but only a changed build folder leads to it. The theme "dark" can
        // thus show that settings were read from the new place.
        apptest::writeText(tmp.path / "new" / "launcher.ini", "theme=dark\n");
        App app;
        app.installDir = tmp.path / "install";
        app.buildDir = app.installDir / "build";
        app.setupError = kMarker;
        // Differs from the stage's start of 40 and its end of 0, so each time that reads 42
        // afterwards was set by the call.
        app.now = 42;
        app.updateCheckAutomatic = c.automatic;
        // Known contents to begin with, so that the cases can tell a check that was replaced, one
        // that was cleared and one that was kept.
        app.updateCheck = Json::parse(R"({"newer":true})");
        if (c.gameBuilt) apptest::writeText(app.buildDir / "hbt", "#!/bin/sh\n");
        app.task = std::make_unique<Task>();
        // Valid only until taskFinished drops the task, which destroys the object behind this
        // reference. Everything after the call therefore reads app.task and never t.
        Task& t = *app.task;
        t.kind = c.kind;
        t.title = c.title;
        t.exitCode = c.exitCode;
        t.cancelled = c.cancelled;
        // An end of 0 marks the stage as open, which gives taskFinished something to close.
        t.stages.push_back({"only", "Only", 40, 0});
        if (*c.presetError) {
            t.error = c.presetError;
            t.message = "preset message";
        }
        const std::string result = resultFor(c.result, tmp.path);
        if (!result.empty()) t.result = Json::parse(result);

        app.taskFinished(t);

        // This ends the whole test and not just the case, because the lines below dereference
        // app.task and would crash on a task that was wrongly dropped.
        ASSERT_EQ(app.task != nullptr, c.taskKept);
        if (c.taskKept) {
            EXPECT_TRUE(app.task->done);
            EXPECT_EQ(app.task->end, 42);
            EXPECT_EQ(app.task->stages.back().end, 42);  // the open stage is closed
            EXPECT_EQ(app.task->error, c.error);
            EXPECT_EQ(app.task->message, c.message);
        }
        // The expected notice is completed here because the temporary path is unknown when the
        // table is built. The 6 is the length of the word NEWDIR; a notice without it is compared
        // unchanged.
        std::string notice = c.notice;
        const std::size_t at = notice.find("NEWDIR");
        if (at != std::string::npos) notice.replace(at, 6, (tmp.path / "new").string());
        EXPECT_EQ(app.notice.text, notice);
        if (!notice.empty()) {
            EXPECT_EQ(app.notice.time, 42);
        }
        // Both sides are booleans, so cases that expect no PC check are covered as well. The next
        // line holds an attempt that ended in the setup error to the same standard: it counts as
        // done.
        EXPECT_EQ(app.doctorError == kMarker, c.doctorRan);
        EXPECT_EQ(app.doctorDone, c.doctorRan);
        // Calling an empty std::function throws, so cases without further checks are skipped. The
        // call also happens when the task is gone, which is why the checks read the App alone.
        if (c.check) c.check(app, tmp.path);
    }
}

// A stage closed by a later one keeps its end; only an open one is closed.
TEST(TaskFinished, ClosedStageKeepsItsEnd) {
    App app;
    app.setupError = kMarker;
    app.now = 9;
    app.task = std::make_unique<Task>();
    app.task->kind = "build";
    // Neither stage is open: the last one ended at 3, well before the clock value of 9.
    app.task->stages = {{"a", "A", 1, 2}, {"b", "B", 2, 3}};
    app.taskFinished(*app.task);
    ASSERT_TRUE(app.task);
    // Closing the last stage without looking at its end would put 9 here and stretch the stage by
    // 6.
    EXPECT_EQ(app.task->stages[1].end, 3);
    // The task itself still ends now, whatever its stages say, so its end may lie after that of
    // its last stage.
    EXPECT_EQ(app.task->end, 9);
}

}  // namespace
