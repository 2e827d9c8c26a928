// The command-line rules in-process: option lookups, the --after-update
// pair, the choice of mode, the screenshot options and their bounds, and the
// attached tool runner.
#include "fixtures/test_files.h"
#include "shell/cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {
// Failure messages show the options by name, not their bytes.
void PrintTo(const ScreenshotOptions& o, std::ostream* os) {
    *os << "{output=" << o.output << " screen=" << o.screen << " demo=" << o.demo
        << " then=" << o.then << " action=" << o.action << " iso=" << o.iso
        << " pickBuildDir=" << o.pickBuildDir << " theme=" << o.theme << " wait=" << o.wait
        << " every=" << o.every << " at=" << o.at << " clock=" << o.clock << " frames=" << o.frames
        << " size=" << o.width << "x" << o.height << " scale=" << o.scale << "}";
}
}  // namespace launcher

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// An empty value is ambiguous: an absent option and one standing last both give it. Presence is
// therefore a separate expectation, and a caller that must tell the two apart has to ask hasOption
// as well.
struct LookupCase {
    Args args;
    const char* name;
    bool present;
    const char* value;
};

// The value is simply the argument after the first exact match, with no look at what it is. In "a
// --x --x b" the first --x therefore has the second --x as its value, and in "--out x --out" the
// trailing --out does not undo the x already found.
TEST(OptionLookup, PresenceAndValueRules) {
    const LookupCase cases[] = {
        {{"--check"}, "--check", true, ""},  // the last argument counts, but has no value
        {{"--iso", "a", "--iso", "b"}, "--iso", true, "a"},  // the first occurrence gives the value
        {{"--out", "--check"},
         "--out",
         true,
         "--check"},                                // a value starting with -- is used unchanged
        {{"--check", "--out"}, "--out", true, ""},  // only as the last argument: no value
        {{"--out", "x", "--out"}, "--out", true, "x"},
        {{"a", "--x", "--x", "b"}, "--x", true, "--x"},
        {{"--Check"}, "--check", false, ""},    // case-sensitive
        {{"--check=1"}, "--check", false, ""},  // the whole argument
        {{"check"}, "--check", false, ""},
        {{}, "--iso", false, ""},
        {{"--iso", ""}, "--iso", true, ""},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.name);
        EXPECT_EQ(launcher::hasOption(c.args, c.name), c.present);
        EXPECT_EQ(launcher::optionValue(c.args, c.name), c.value);
    }
}

// The expected pid is compared only in rows where a pair is taken; rest is the argument list as it
// must stand after the call, in both outcomes.
struct AfterUpdateCase {
    Args args;
    bool taken;
    std::uint64_t pid;
    Args rest;
};

// A pair is the option plus whatever argument follows it. With 77 and 88 given, 77 is taken and
// the second pair stays in the list. A following argument that is no number is still consumed and
// gives pid 0, so "--after-update --check" loses its --check. With nothing following, the list is
// left untouched.
TEST(AfterUpdate, RemovesOnlyTheFirstPair) {
    const AfterUpdateCase cases[] = {
        {{"--after-update", "123"}, true, 123, {}},
        {{"--check", "--after-update", "77", "--after-update", "88"},
         true,
         77,
         {"--check", "--after-update", "88"}},
        {{"--after-update"}, false, 0, {"--after-update"}},
        {{"--check", "--after-update"}, false, 0, {"--check", "--after-update"}},
        {{"--after-update", "abc", "--build"}, true, 0, {"--build"}},
        {{"--after-update", "--check"}, true, 0, {}},
    };
    for (const AfterUpdateCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // takeAfterUpdate edits the list it is given, so each row works on a copy and the table
        // stays intact for the trace text and the comparison.
        Args args = c.args;
        std::uint64_t pid = 0;
        // The return value is what tells whether a pair was there: pid 0 can also come from a pair
        // whose text is no number, such as "abc".
        EXPECT_EQ(launcher::takeAfterUpdate(args, pid), c.taken);
        if (c.taken) {
            EXPECT_EQ(pid, c.pid);
        }
        EXPECT_EQ(args, c.rest);
    }
}

using launcher::RunMode;

// The rows use designated initialisers, which must follow the declaration order of these members;
// moving one here means reordering the rows too.
struct ModeCase {
    Args args;
    RunMode mode;
    // The value expected outside hidden runs, where no time limit is read. A hidden run replaces
    // it with 10 when --quit-after is missing or empty, otherwise with the number given.
    double quitAfter = -1;
    const char* out = "";
    const char* output = "";  // the screenshot's output
};

// First means first in a fixed ranking, not in argument order: screenshot beats hidden, which
// beats stats, so "--stats --hidden" is a hidden run. No arguments at all open the window, and
// other arguments, even an unknown one, give a headless run. For --quit-after an empty text counts
// as not given (10), while "soon" reads as the number 0.
TEST(ChooseRun, FirstModePresentWins) {
    const ModeCase cases[] = {
        {.args = {}, .mode = RunMode::Window},
        {.args = {"--screenshot", "a.png", "--hidden", "--stats", "--check"},
         .mode = RunMode::Screenshot,
         .output = "a.png"},
        {.args = {"--check", "--screenshot"}, .mode = RunMode::Screenshot},
        {.args = {"--screenshot", "a.png", "--out", "s.log"},
         .mode = RunMode::Screenshot,
         .out = "s.log",
         .output = "a.png"},
        {.args = {"--stats", "--hidden"}, .mode = RunMode::Hidden, .quitAfter = 10},
        {.args = {"--hidden", "--quit-after", "0"}, .mode = RunMode::Hidden, .quitAfter = 0},
        {.args = {"--hidden", "--quit-after", "2.5", "--out", "h.log"},
         .mode = RunMode::Hidden,
         .quitAfter = 2.5,
         .out = "h.log"},
        {.args = {"--hidden", "--quit-after", ""}, .mode = RunMode::Hidden, .quitAfter = 10},
        {.args = {"--hidden", "--quit-after", "soon"}, .mode = RunMode::Hidden, .quitAfter = 0},
        {.args = {"--hidden", "--quit-after", "86400"},
         .mode = RunMode::Hidden,
         .quitAfter = 86400},
        // The overlay run keeps its terminal.
        {.args = {"--stats", "--out", "s.log"}, .mode = RunMode::Stats},
        {.args = {"--check", "--build", "--out", "c.log"},
         .mode = RunMode::Headless,
         .out = "c.log"},
        {.args = {"--frobnicate"}, .mode = RunMode::Headless},
        {.args = {"--after-update"}, .mode = RunMode::Headless},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        launcher::RunChoice choice;
        std::string error;
        // A refusal ends the whole test here, because the checks below would read a choice that
        // was never completed.
        ASSERT_TRUE(launcher::chooseRun(c.args, choice, error)) << error;
        EXPECT_EQ(choice.mode, c.mode);
        // Exact comparison of doubles is sound here: -1, 0, 2.5, 10 and 86400 all have exact
        // binary forms.
        EXPECT_EQ(choice.quitAfter, c.quitAfter);
        EXPECT_EQ(choice.out, c.out);
        EXPECT_EQ(choice.shot.output, c.output);
    }
}

// The limits themselves, 0 and 86400, are accepted in the table above; here 86400.5 and -1 fall
// just outside. Text such as "nan" parses as a number, yet compares false with both limits, so a
// check that only asks "below 0 or above 86400" would let it through.
TEST(ChooseRun, HiddenRunRejectsAbsurdTimeLimits) {
    for (const char* value : {"nan", "inf", "-1", "1e9", "86400.5"}) {
        SCOPED_TRACE(value);
        launcher::RunChoice choice;
        std::string error;
        EXPECT_FALSE(launcher::chooseRun({"--hidden", "--quit-after", value, "--out", "h.log"},
                                         choice, error));
        // The message quotes the argument as typed, so "1e9" appears as such and not as a
        // reformatted number.
        EXPECT_EQ(error,
                  std::string("--quit-after needs seconds from 0 to 86400, not \"") + value + "\"");
        // The error still goes where --out says.
        EXPECT_EQ(choice.mode, RunMode::Hidden);
        EXPECT_EQ(choice.out, "h.log");
    }
}

using launcher::ScreenshotOptions;

struct ShotCase {
    Args args;  // after "--screenshot s.png"
    // Members a row does not name keep the defaults of ScreenshotOptions. Since the whole struct
    // is compared, an option that also changed a field of another one would fail its row.
    ScreenshotOptions expected;
};

// A step from the known range replaces the screen, whichever of the two options comes first: 0
// gives setup:folder, 3 setup:game and 6 sheet:help. Steps 7 and -1 and an empty text leave the
// screen as it was, while "x" reads as 0 and so selects setup:folder.
TEST(ScreenshotOptions, FieldsFromTheirOptions) {
    // Numbers are read from the front and the rest is ignored: "2.5s" gives 2.5, and the
    // whole-number --frames stops at the e of "1e5" and gives 1, though --clock takes "1e7" in
    // full. A scale under 0.5 is raised to 0.5, including "abc", which reads as 0. In --size,
    // blanks may precede a number but not the x, so "640 x480" sets the width alone and the height
    // keeps its default.
    const ShotCase cases[] = {
        {{}, {.output = "s.png"}},
        {{"--screen", "home", "--step", "0"}, {.output = "s.png", .screen = "setup:folder"}},
        {{"--screen", "home", "--step", "x"}, {.output = "s.png", .screen = "setup:folder"}},
        {{"--step", "6", "--screen", "home"}, {.output = "s.png", .screen = "sheet:help"}},
        {{"--step", "3"}, {.output = "s.png", .screen = "setup:game"}},
        {{"--screen", "home", "--step", "7"}, {.output = "s.png", .screen = "home"}},
        {{"--screen", "home", "--step", "-1"}, {.output = "s.png", .screen = "home"}},
        {{"--screen", "home", "--step", ""}, {.output = "s.png", .screen = "home"}},
        // Not cut to 32 bits, where it would read as step 0.
        {{"--screen", "home", "--step", "4294967296"}, {.output = "s.png", .screen = "home"}},
        {{"--screen", "--wait", "5"}, {.output = "s.png", .screen = "--wait", .wait = 5}},
        {{"--demo", "d", "--theme", "light", "--then", "sheet:saves", "--action", "build", "--iso",
          "x.iso", "--pick-build-dir", "/p"},
         {.output = "s.png",
          .demo = "d",
          .then = "sheet:saves",
          .action = "build",
          .iso = "x.iso",
          .pickBuildDir = "/p",
          .theme = "light"}},
        {{"--wait", ""}, {.output = "s.png"}},
        {{"--wait", "soon"}, {.output = "s.png", .wait = 0}},
        {{"--wait", "2.5s", "--every", "0.5", "--at", "2", "--clock", "100", "--frames", "12"},
         {.output = "s.png", .wait = 2.5, .every = 0.5, .at = 2, .clock = 100, .frames = 12}},
        {{"--wait", "10800", "--at", "10800", "--every", "86400", "--clock", "1e7", "--frames",
          "100000"},
         {.output = "s.png",
          .wait = 10800,
          .every = 86400,
          .at = 10800,
          .clock = 1e7,
          .frames = 100000}},
        {{"--frames", "1e5"}, {.output = "s.png", .frames = 1}},
        {{"--scale", "0.2"}, {.output = "s.png", .scale = 0.5f}},
        {{"--scale", "abc"}, {.output = "s.png", .scale = 0.5f}},
        {{"--scale", "-3"}, {.output = "s.png", .scale = 0.5f}},
        {{"--scale", "2.5"}, {.output = "s.png", .scale = 2.5f}},
        {{"--scale", "8"}, {.output = "s.png", .scale = 8.0f}},
        {{"--size", "800"}, {.output = "s.png", .width = 800}},
        {{"--size", "640x480"}, {.output = "s.png", .width = 640, .height = 480}},
        {{"--size", " +640x 480"}, {.output = "s.png", .width = 640, .height = 480}},
        {{"--size", "640 x480"}, {.output = "s.png", .width = 640}},
        {{"--size", "x480"}, {.output = "s.png"}},
        {{"--size", "big"}, {.output = "s.png"}},
        {{"--size", "16384x1"}, {.output = "s.png", .width = 16384, .height = 1}},
    };
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // The fixed pair comes first and supplies the output name, which is why each expected
        // value carries s.png.
        Args args = {"--screenshot", "s.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        launcher::RunChoice choice;
        std::string error;
        ASSERT_TRUE(launcher::chooseRun(args, choice, error)) << error;
        ASSERT_EQ(choice.mode, RunMode::Screenshot);
        // On a mismatch the test library prints both sides through the PrintTo above, which it
        // finds by argument-dependent lookup; that function must stay in the namespace of
        // ScreenshotOptions.
        EXPECT_EQ(choice.shot, c.expected);
    }
}

// The error is the complete message, so changing a limit or its wording means changing the rows as
// well.
struct RejectCase {
    Args args;
    const char* error;
};

// Text that is no number is tolerated in the table above; a number outside its range is refused
// here. The two ends of --scale differ: -3 is raised to 0.5, but 8.5 is an error and not lowered
// to 8, and neither infinity is accepted. In "0x600" the side is a decimal 0 followed by 600, not
// a hexadecimal number. "1e400" is too large for a double and must not pass as a finite wait.
TEST(ScreenshotOptions, AbsurdValuesAreUsageErrors) {
    const RejectCase cases[] = {
        {{"--scale", "inf"}, "--scale needs a factor up to 8, not \"inf\""},
        {{"--scale", "-inf"}, "--scale needs a factor up to 8, not \"-inf\""},
        {{"--scale", "nan"}, "--scale needs a factor up to 8, not \"nan\""},
        {{"--scale", "1e30"}, "--scale needs a factor up to 8, not \"1e30\""},
        {{"--scale", "8.5"}, "--scale needs a factor up to 8, not \"8.5\""},
        {{"--size", "100000x700"},
         "--size needs WIDTHxHEIGHT with sides from 1 to 16384, not \"100000x700\""},
        {{"--size", "800x99999999999999999999"},
         "--size needs WIDTHxHEIGHT with sides from 1 to 16384, not \"800x99999999999999999999\""},
        {{"--size", "0x600"},
         "--size needs WIDTHxHEIGHT with sides from 1 to 16384, not \"0x600\""},
        {{"--size", "-5x600"},
         "--size needs WIDTHxHEIGHT with sides from 1 to 16384, not \"-5x600\""},
        {{"--size", "800x0"},
         "--size needs WIDTHxHEIGHT with sides from 1 to 16384, not \"800x0\""},
        {{"--wait", "inf"},
         "--wait needs seconds from 0 to 10800 (a screenshot run stops after 10800 s), not "
         "\"inf\""},
        {{"--wait", "-1"},
         "--wait needs seconds from 0 to 10800 (a screenshot run stops after 10800 s), not \"-1\""},
        {{"--wait", "1e400"},
         "--wait needs seconds from 0 to 10800 (a screenshot run stops after 10800 s), not "
         "\"1e400\""},
        // Past the run's limit the run would end before the picture.
        {{"--wait", "20000"},
         "--wait needs seconds from 0 to 10800 (a screenshot run stops after 10800 s), not "
         "\"20000\""},
        {{"--wait", "10800.5"},
         "--wait needs seconds from 0 to 10800 (a screenshot run stops after 10800 s), not "
         "\"10800.5\""},
        {{"--every", "nan"}, "--every needs seconds from 0 to 86400, not \"nan\""},
        {{"--at", "86401"},
         "--at needs seconds from 0 to 10800 (a screenshot run stops after 10800 s), not "
         "\"86401\""},
        {{"--at", "10801"},
         "--at needs seconds from 0 to 10800 (a screenshot run stops after 10800 s), not "
         "\"10801\""},
        {{"--clock", "1e8"}, "--clock needs seconds from 0 to 10000000, not \"1e8\""},
        {{"--frames", "-1"}, "--frames needs a count from 0 to 100000, not \"-1\""},
        {{"--frames", "100001"}, "--frames needs a count from 0 to 100000, not \"100001\""},
        {{"--frames", "99999999999999999999"},
         "--frames needs a count from 0 to 100000, not \"99999999999999999999\""},
        {{"--action", "rebuild"}, "--action knows only \"build\", not \"rebuild\""},
        {{"--action", "Build"}, "--action knows only \"build\", not \"Build\""},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Here --out stands before the bad option, while the hidden-run test puts it after; the
        // log name has to be known in both orders.
        Args args = {"--screenshot", "s.png", "--out", "o.log"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        launcher::RunChoice choice;
        std::string error;
        EXPECT_FALSE(launcher::chooseRun(args, choice, error));
        EXPECT_EQ(error, c.error);
        // The choice is partly filled even when chooseRun returns false: the caller needs the log
        // name to know where the message goes.
        EXPECT_EQ(choice.out, "o.log");
    }
}

// Texts from outside on a terminal: what could act on it is shown as \xNN,
// printable ASCII and well-formed UTF-8 pass unchanged.
TEST(Printable, EscapesWhatATerminalWouldObey) {
    // The text is a std::string so that it can hold a zero byte; "cut\0short" needs its length of
    // 9 spelled out, or it would end after "cut". Some literals are split because a hexadecimal
    // escape swallows every hex digit after it: joined up, \x07 followed by "del" would take the d
    // and e as well.
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"plain text: QXTR_608.17", "plain text: QXTR_608.17"},
        {"\x1b[2K\x1b[32mplaying", "\\x1b[2K\\x1b[32mplaying"},
        {std::string("cut\0short", 9), "cut\\x00short"},
        {"tab\tline\nfeed\rbell\x07"
         "del\x7f",
         "tab\\x09line\\x0afeed\\x0dbell\\x07del\\x7f"},
        {"caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xae"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},         // C1 CSI in UTF-8
        {"\xc2\xa0", "\xc2\xa0"},  // U+00A0 is no control
        {"\x9b"
         "31m",
         "\\x9b31m"},  // a lone C1 byte
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc3", "\\xc3"},  // cut short at the end
        {"\xe2\x80", "\\xe2\\x80"},
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"", ""},
    };
    for (const auto& c : cases) {
        // The trace uses the escaped form, so a failure does not send the raw control bytes to the
        // terminal running the tests.
        SCOPED_TRACE(c.shown);
        // Escaping works byte by byte: a malformed sequence such as the three-byte surrogate comes
        // out as three separate escapes. Tabs and line ends are escaped too, so the result stays
        // on one line.
        EXPECT_EQ(launcher::printable(c.text), c.shown);
    }
}

// The attached tool runner, with /bin/sh as the tool: the streams are the
// launcher's own (captured here), the status is the tool's.
struct ToolCase {
    const char* script;
    // An exit code from 0 to 255 is passed on unchanged; death by a signal gives 128 plus its
    // number, so TERM (15) is 143 and KILL (9) is 137.
    int status;
    const char* out;  // {dir} is the working folder
    const char* err;
};

std::string expand(std::string text, const std::string& dir) {
    // The search restarts at the beginning after each replacement, so dir must not contain the
    // placeholder itself, or the loop would not end. The 5 is the length of "{dir}".
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

TEST(RunTool, AttachedToTheLauncherStreams) {
    testfiles::TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // The script prints its folder with pwd -P, which resolves symbolic links. The expected path
    // must be resolved in the same way, or the two would differ wherever the temporary folder lies
    // behind a link.
    const std::string dir = fs::canonical(tmp.path).string();
    const ToolCase cases[] = {
        {"echo \"PYTHONUTF8=$PYTHONUTF8 in $(pwd -P)\"; echo oops >&2", 0,
         "PYTHONUTF8=1 in {dir}\n", "oops\n"},
        {"exit 3", 3, "", ""},
        {"exit 255", 255, "", ""},
        {"kill -s TERM $$", 143, "", ""},
        {"kill -s KILL $$", 137, "", ""},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.script);
        // The capture redirects the file descriptors themselves, which the child process inherits;
        // swapping the buffer of std::cout would miss what the shell writes.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = launcher::runTool({"/bin/sh", "-c", c.script}, dir);
        // Both captures end before the first check, so that a failure report is not itself written
        // into the captured text.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, expand(c.out, dir));
        EXPECT_EQ(err, expand(c.err, dir));
    }
}

// Status 1 is also a code a tool may return itself, so the message on stderr is what marks a
// failed start. The working folder "/" exists, which leaves the missing program as the reason for
// the system's error text.
TEST(RunTool, ToolThatCannotStart) {
    testing::internal::CaptureStderr();
    const int status = launcher::runTool({"/nonexistent/tool.py"}, "/");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "error: cannot start /nonexistent/tool.py (No such file or directory)\n");
}

}  // namespace
