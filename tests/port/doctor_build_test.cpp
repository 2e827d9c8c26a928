// doctor.py's report and build.py: what the PC check and the setup screens
// read, and a build that really takes the boot executable off the disc and
// installs a game that runs.
#include "tests/port/port_harness.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace porttest {
namespace {

using launcher::Json;
using T = Json::Type;

// The report: the one line that begins with "{", which is also the last.
Json report(PortFolder& port, const Env& extra = {}) {
    // Status 0 is expected even where the PC has no compiler: the report itself carries that news,
    // not the exit status.
    const Output out = port.run("doctor.py", {"--json"}, extra);
    EXPECT_EQ(out.status, 0);
    // Counts over the whole output, since parsing only the last line would miss a second report
    // printed earlier.
    std::size_t objects = 0;
    for (const std::string& line : out.lines)
        if (!line.empty() && line[0] == '{') ++objects;
    EXPECT_EQ(objects, 1u) << testing::PrintToString(out.lines);
    // The expectations above do not end the function, and back() on an empty vector is undefined,
    // so a default value is returned instead.
    if (out.lines.empty()) return Json();
    bool ok = false;
    Json value = Json::parse(out.lines.back(), &ok);
    EXPECT_TRUE(ok && value.type == T::Object) << out.lines.back();
    return value;
}

// Takes the whole line, key included, so that callers can also write odd ones with a leading blank
// or quotes. A failed assertion here leaves only this helper; the calling test goes on.
void chooseDisc(PortFolder& port, const std::string& line) {
    ASSERT_TRUE(writeFile(port.build() / "hbt.ini", "# the game's settings\n" + line + "\n"));
}

class DoctorTest : public PortTest {};
HBT_PORT_SUITE(DoctorTest);

// Every key the launcher's screens read, with its type.
TEST_P(DoctorTest, ReportHasTheKeysTheScreensRead) {
    const Json r = report(*port);
    // Dots in a path step into nested objects. Only the types are compared, so a false flag or an
    // empty string passes in this table.
    const std::pair<const char*, T> keys[] = {
        {"next", T::String},
        {"folder.free_bytes", T::Number},
        {"folder.need_bytes", T::Number},
        {"folder.warnings", T::Array},
        {"cpu.ok", T::Bool},
        {"cpu.message", T::String},
        {"compiler.ok", T::Bool},
        {"compiler.code", T::String},
        {"compiler.command", T::String},
        {"compiler.message", T::String},
        {"download.ok", T::Bool},
        {"downloads.ok", T::Bool},
        {"libraries.ok", T::Bool},
        {"libraries.bundled", T::Bool},
        {"libraries.message", T::String},
        {"python.version", T::String},
        {"python.bundled", T::Bool},
        {"memory.ok", T::Bool},
        {"memory.message", T::String},
        {"build.built", T::Bool},
        {"build.current", T::Bool},
        {"build.reasons", T::Array},
        {"build.info", T::Object},
    };
    // Expectations rather than assertions, so one run names every key that is missing or of the
    // wrong type.
    for (const auto& [path, type] : keys) EXPECT_EQ(member(r, path).type, type) << path;
    EXPECT_GT(member(r, "folder.free_bytes").number, 0);
    // 3 GiB is 3221225472, a whole number a double holds exactly, so plain equality is enough.
    EXPECT_EQ(member(r, "folder.need_bytes").number, 3.0 * 1024 * 1024 * 1024);
    EXPECT_FALSE(member(r, "memory.message").string.empty());
    EXPECT_EQ(member(r, "python.version").string.substr(0, 2), "3.");
    // SSE4.2 is read from the processor, not assumed.
    const bool sse42 = readFile("/proc/cpuinfo").find(" sse4_2") != std::string::npos;
    // Compared with this machine's own flag list, so the test also holds on a processor without
    // SSE4.2, where false is the right answer.
    EXPECT_EQ(member(r, "cpu.ok").boolean, sse42);
}

// "next" follows the disc, the compiler and the build, in that order.
TEST_P(DoctorTest, NextStepFollowsDiscCompilerAndBuild) {
    // prepare brings a fresh folder into the state to be tested; next is the step the report must
    // then name.
    struct Case {
        const char* name;
        std::function<void(PortFolder&)> prepare;
        const char* next;
    };
    const Case cases[] = {
        {"no hbt.ini", [](PortFolder&) {}, "disc"},
        {"iso line without a file",
         [](PortFolder& p) { chooseDisc(p, "iso=" + (p.root / "gone.iso").string()); }, "disc"},
        {"iso line with a blank in front",
         [](PortFolder& p) { chooseDisc(p, " iso=" + p.supportedIso().string()); }, "disc"},
        {"disc, no compiler",
         [](PortFolder& p) {
             // The disc is chosen here too, so that the missing compiler alone decides. Without a
             // disc the answer would be "disc", which comes first.
             chooseDisc(p, "iso=" + p.supportedIso().string());
             p.withCompiler(false);
         },
         "tools"},
        {"disc and compiler, not built",
         [](PortFolder& p) { chooseDisc(p, "iso=" + p.supportedIso().string()); }, "build"},
        {"quoted name found in the install folder",
         [](PortFolder& p) {
             // The error code keeps a failed copy from throwing; the case would then fail because
             // the bare name leads to no image.
             std::error_code ec;
             fs::copy_file(p.supportedIso(), p.install / "mine.iso", ec);
             chooseDisc(p, "iso=\"mine.iso\"");
         },
         "build"},
        {"built",
         [](PortFolder& p) {
             p.buildGame();
             chooseDisc(p, "iso=" + p.supportedIso().string());
         },
         "play"},
        {"built, then the build type changed",
         [](PortFolder& p) {
             // Built as lto while the launcher then asks for pgo: the game file is still there,
             // but it no longer matches the choice, so the step is "build" and not "play".
             p.buildGame({"--opt", "lto"});
             chooseDisc(p, "iso=" + p.supportedIso().string());
             writeFile(p.build() / "launcher.ini", "# the launcher's own settings\nopt=pgo\n");
         },
         "build"},
        // Settings read only from regular files: a FIFO in their place is
        // no file, not a read that waits for ever.
        {"hbt.ini is a FIFO",
         [](PortFolder& p) {
             // mkfifo does not create parent folders, so the build folder has to exist first. The
             // assertion leaves only this lambda, and the loop below still asks for the report.
             fs::create_directories(p.build());
             ASSERT_EQ(::mkfifo((p.build() / "hbt.ini").c_str(), 0666), 0);
         },
         "disc"},
        {"built, launcher.ini is a FIFO",
         [](PortFolder& p) {
             // The FIFO takes the place of the file that would name a build type, so nothing
             // contradicts the finished build and it stays current.
             p.buildGame();
             chooseDisc(p, "iso=" + p.supportedIso().string());
             ASSERT_EQ(::mkfifo((p.build() / "launcher.ini").c_str(), 0666), 0);
         },
         "play"},
        {"built, then the port changed",
         [](PortFolder& p) {
             // Disc and build type stay as they were, so the changed VERSION file alone makes the
             // build out of date.
             p.buildGame();
             chooseDisc(p, "iso=" + p.supportedIso().string());
             writeFile(p.install / "VERSION", "0.9.1\n");
         },
         "build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder instead of the fixture's, so a build or settings file from
        // one case cannot decide the next.
        PortFolder folder(GetParam());
        c.prepare(folder);
        const Json r = report(folder);
        EXPECT_EQ(r["next"].string, c.next);
        // Taken from the disk and not from the expected step, because "build" covers both a game
        // never built and one that is out of date.
        const bool built = fs::exists(folder.build() / "hbt");
        EXPECT_EQ(member(r, "build.built").boolean, built);
        // A reason is required in both situations, so the screens can say why a build is needed
        // even when there was none before.
        if (std::string(c.next) == "build") {
            EXPECT_FALSE(member(r, "build.current").boolean);
            EXPECT_GE(member(r, "build.reasons").array->size(), 1u);
        }
        if (std::string(c.next) == "tools") {
            EXPECT_FALSE(member(r, "compiler.ok").boolean);
            EXPECT_EQ(member(r, "compiler.code").string, "missing_packages");
            const std::string command = member(r, "compiler.command").string;
            // An empty command is accepted. When there is one, the message must contain it word
            // for word.
            if (!command.empty()) {
                EXPECT_NE(member(r, "compiler.message").string.find(command), std::string::npos);
            }
        }
        if (std::string(c.next) == "play") {
            EXPECT_TRUE(member(r, "build.current").boolean);
            EXPECT_TRUE(member(r, "build.reasons").array->empty());
        }
    }
}

// What the home screen shows of a build: its type, when and for what.
TEST_P(DoctorTest, BuildInfoRecordsTypeTimeAndProcessor) {
    // Whole seconds, taken before the build starts. The recorded time may lie one second below to
    // allow for rounding, and at most 600 above, so a value in milliseconds would fail.
    const double before = static_cast<double>(std::time(nullptr));
    port->buildGame({"--opt", "pgo"});
    // Names the same type as the build above; a different one would make build.current false at
    // the end of this test.
    writeFile(port->build() / "launcher.ini", "opt=pgo\n");
    const Json r = report(*port);
    EXPECT_EQ(member(r, "build.info.opt").string, "pgo");
    EXPECT_GE(member(r, "build.info.time").number, before - 1);
    EXPECT_LE(member(r, "build.info.time").number, before + 600);
    EXPECT_FALSE(member(r, "build.info.cpu").string.empty());
    EXPECT_TRUE(member(r, "build.current").boolean);
}

// On a terminal: text for a person (no report line), exit 1 when the PC
// cannot build.
TEST_P(DoctorTest, TerminalCheckExitsByWhetherThePcCanBuild) {
    for (bool compiler : {true, false}) {
        SCOPED_TRACE(compiler ? "with a compiler" : "without a compiler");
        port->withCompiler(compiler);
        // An empty PCT_PROGRESS together with no --json makes this a run for a person, so neither
        // events nor a report may appear.
        const Output out = port->run("doctor.py", {}, {{"PCT_PROGRESS", ""}});
        const bool sse42 = readFile("/proc/cpuinfo").find(" sse4_2") != std::string::npos;
        // Reads as (compiler && sse42) ? 0 : 1. On a processor without SSE4.2 both rounds
        // therefore expect 1.
        EXPECT_EQ(out.status, compiler && sse42 ? 0 : 1);
        EXPECT_TRUE(out.events.empty());
        // rfind with position 0 looks only at the start of the line, so a brace further along is
        // allowed.
        for (const std::string& line : out.lines) EXPECT_NE(line.rfind("{", 0), 0u) << line;
        EXPECT_TRUE(out.hasPlain("Compiler"));
    }
}

class BuildTest : public PortTest {};
HBT_PORT_SUITE(BuildTest);

// The expected boot file as a string, to compare directly with readFile. Building it from a byte
// range keeps zero bytes, where a C string would end at the first.
std::string bootBytes() {
    const std::vector<std::uint8_t> b = isofix::syntheticBootExecutable();
    return std::string(b.begin(), b.end());
}

// Checks one whole build from two sides: first the events printed on the way, then the files left
// in the build folder.
TEST_P(BuildTest, BuildTakesTheBootFileOffTheDiscAndInstallsAnExecutableGame) {
    const Output out = port->run("build.py",
                                 {"--zedavoile-if-needed", port->supportedIso().string(),
                                  "--progress", "json", "--opt", "lto"},
                                 {{"PCT_DEMO_BUILD_SECONDS", "1.2"}});
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    // The stages whose titles the launcher's catalogue carries, in order.
    EXPECT_EQ(out.stages(), (std::vector<std::string>{"extract", "zedavoiler", "translate", "vu1",
                                                      "compile", "link"}));

    // Compile progress counts up to its total while the time left goes down to 0.
    std::vector<const Json*> compile;
    // Progress events are assigned to the stage announced last, so the flag holds until the next
    // stage event. This keeps the progress of other stages out of the list, whose pointers refer
    // into out.events.
    bool inCompile = false;
    for (const Json& e : out.events) {
        if (e.object->count("stage")) inCompile = e["stage"].string == "compile";
        if (inCompile && e.object->count("progress")) compile.push_back(&e);
    }
    ASSERT_FALSE(compile.empty());
    for (std::size_t i = 0; i < compile.size(); ++i) {
        // The first event must say 1 and each later one exactly one more, so a skipped or repeated
        // step fails.
        EXPECT_EQ((*compile[i])["progress"].number, static_cast<double>(i + 1));
        EXPECT_EQ((*compile[i])["note"].string, "compiling");
        // The time left may stand still between two events but must not rise.
        if (i > 0) {
            EXPECT_LE((*compile[i])["eta"].number, (*compile[i - 1])["eta"].number);
        }
    }
    EXPECT_EQ((*compile.back())["progress"].number, (*compile.back())["total"].number);
    // Rules out an estimate that is 0 throughout, which would pass both the falling check and the
    // final one.
    EXPECT_GE((*compile.front())["eta"].number, 1);
    EXPECT_EQ((*compile.back())["eta"].number, 0);

    EXPECT_EQ(readFile(port->build() / "zedavoiled" / "QXTR_608.17"), bootBytes());
    struct stat st {};
    ASSERT_EQ(::stat((port->build() / "hbt").c_str(), &st), 0);
    // The mask drops the file type: a regular file's 0100755 becomes 0755, executable for
    // everybody and writable by the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(out.result()["path"].string, (port->build() / "hbt").string());
    // Nothing of the build's scratch work is left beside the game.
    for (const auto& entry : fs::directory_iterator(port->build()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// The last build's log lies in the build folder as build.log, where the
// launcher's Help sheet opens it: this run's lines from its start, the
// steps, the end; a new build writes it anew.
TEST_P(BuildTest, TheLastBuildsLogIsInTheBuildFolder) {
    // The second round shows that the log is replaced: an appended one would give 2 where 1 is
    // expected, and 96 compile lines instead of 48.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        port->buildGame();
        const std::string log = readFile(port->build() / "build.log");
        // Counts the hits of a text in the log. Each search starts one character after the last
        // hit; starting at the hit itself would find it again for ever.
        const auto count = [&](const std::string& what) {
            std::size_t n = 0;
            for (std::size_t at = log.find(what); at != std::string::npos;
                 at = log.find(what, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("---- build.py --zedavoile-if-needed"), 1u) << log;
        EXPECT_EQ(count("boots QXTR_608.17"), 1u) << log;  // said before the folder was made
        EXPECT_EQ(count("Compiling C++ object"), 48u) << log;
        EXPECT_EQ(count("The game is built: "), 1u) << log;
        EXPECT_EQ(count("exit status 0"), 1u) << log;
    }
}

// --zedavoile-if-needed: the boot file is taken again only when the image
// changed.
TEST_P(BuildTest, BootFileIsTakenOnlyWhenNeeded) {
    port->buildGame();
    const fs::path boot = port->build() / "zedavoiled" / "QXTR_608.17";
    const auto first = fs::last_write_time(boot);
    // Gives the file clock time to move on. A rewrite straight after the first build could
    // otherwise carry the same timestamp and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port->buildGame();
    EXPECT_EQ(fs::last_write_time(boot), first) << "taken again from an unchanged image";

    writeFile(boot, "damaged");
    // Moves the image's time five seconds on without touching its content, which is enough to
    // count as changed. The damaged copy written before makes the new extraction visible in the
    // bytes.
    fs::last_write_time(port->supportedIso(),
                        fs::last_write_time(port->supportedIso()) + std::chrono::seconds(5));
    port->buildGame();
    EXPECT_EQ(readFile(boot), bootBytes());
}

TEST_P(BuildTest, DiscProblemsStopTheBuildInItsFirstStage) {
    // The disc is a function because its path depends on the folder of the running test; key is
    // the error code the build must report.
    struct Case {
        const char* name;
        std::function<std::string(PortFolder&)> disc;
        const char* key;
    };
    const Case cases[] = {
        {"no disc given", [](PortFolder&) { return std::string(); }, "no_disc"},
        {"missing file", [](PortFolder& p) { return (p.root / "gone.iso").string(); },
         "disc_not_found"},
        {"a folder", [](PortFolder& p) { return p.root.string(); }, "disc_not_found"},
        {"not an image", [](PortFolder& p) { return (p.install / "VERSION").string(); },
         "wrong_disc"},
        {"a data disc", [](PortFolder& p) { return p.noCnfIso().string(); }, "wrong_disc"},
        {"another release", [](PortFolder& p) { return p.otherReleaseIso().string(); },
         "wrong_disc"},
    };
    // All cases share one folder, which works because none of them may leave a game behind; the
    // last check in the loop holds them to that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no disc, an empty argument still follows the flag, so the build is given a blank
        // path and not a shorter command line.
        const Output out =
            port->run("build.py", {"--zedavoile-if-needed", c.disc(*port), "--progress", "json"});
        EXPECT_EQ(out.status, 1);
        // The extract stage is announced before the disc is judged, and nothing may follow it.
        EXPECT_EQ(out.stages(), std::vector<std::string>{"extract"});
        const auto errors = out.errors();
        // Has to stop the test on a mismatch, because errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(out.lines);
        EXPECT_EQ(errors[0]["error"].string, c.key);
        EXPECT_FALSE(fs::exists(port->build() / "hbt"));
    }
}

// On a terminal build.py talks to a person and takes the disc from hbt.ini.
TEST_P(BuildTest, TerminalBuildUsesTheChosenDisc) {
    const Env terminal = {{"PCT_PROGRESS", ""}};
    // No path follows the flag, so the disc can come only from hbt.ini. That has not been written
    // yet, and the same command must fail now and succeed once it has.
    Output out = port->run("build.py", {"--zedavoile-if-needed"}, terminal);
    EXPECT_EQ(out.status, 1) << "built without a disc";
    chooseDisc(*port, "iso=" + port->supportedIso().string());
    out = port->run("build.py", {"--zedavoile-if-needed"}, terminal);
    EXPECT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    EXPECT_TRUE(out.events.empty() && out.badEvents.empty()) << "events on a terminal";
    EXPECT_TRUE(fs::is_regular_file(port->build() / "hbt"));
}

// The build type too comes from the launcher's choice on a terminal, so the
// check finds the build current afterwards.
TEST_P(BuildTest, TerminalBuildUsesTheChosenBuildType) {
    chooseDisc(*port, "iso=" + port->supportedIso().string());
    // Two types in one folder, so the second build must replace the recorded type of the first,
    // and no fixed default could satisfy both rounds.
    for (const char* opt : {"lto", "none"}) {
        SCOPED_TRACE(opt);
        // The opt line stands between two others, so it has to be found by its key and not by its
        // place.
        writeFile(port->build() / "launcher.ini",
                  std::string("after_launch=stay\nopt=") + opt + "\ntheme=dark\n");
        const Output out = port->run("build.py", {"--zedavoile-if-needed"}, {{"PCT_PROGRESS", ""}});
        ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
        const Json r = report(*port);
        EXPECT_EQ(member(r, "build.info.opt").string, opt);
        // The check compares the recorded type with launcher.ini, so this fails if the terminal
        // build ignored the choice made there.
        EXPECT_TRUE(member(r, "build.current").boolean) << testing::PrintToString(out.lines);
    }
}

// The packages task reports honestly: success when nothing is missing, the
// command to run (the doctor's own) when the compiler is.
TEST_P(BuildTest, InstallDepsReportsWhatIsMissing) {
    // The fixture's folder starts with a compiler, so nothing is missing and a message without an
    // error is expected.
    Output out = port->run("build.py", {"--install-deps", "--progress", "json"});
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(out.errors().empty());
    EXPECT_FALSE(out.result()["message"].string.empty());

    port->withCompiler(false);
    out = port->run("build.py", {"--install-deps", "--progress", "json"});
    EXPECT_EQ(out.status, 1);
    const auto errors = out.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["error"].string, "missing_packages");
    // Asked while the compiler is still absent, so both scripts describe the same state and must
    // name the same command. An empty command leaves nothing to compare.
    const std::string command = member(report(*port), "compiler.command").string;
    if (!command.empty()) {
        EXPECT_NE(errors[0]["message"].string.find(command), std::string::npos);
    }
}

}  // namespace
}  // namespace porttest
