// The wire between the launcher and every task script: event lines, result
// keys and their types, exit statuses, the log file an error names, and the
// test modes the launcher's own tests lean on.
#include "tests/port/port_harness.h"

#include <chrono>
#include <functional>
#include <thread>

namespace porttest {
namespace {

using launcher::Json;
using T = Json::Type;

// Only feeds the failure text of the result key check, so a mismatch reads as "newer should be a
// bool" instead of an enum number. The final return is reached only by a value outside the listed
// enumerators.
const char* typeName(T t) {
    switch (t) {
    case T::Null: return "null";
    case T::Bool: return "bool";
    case T::Number: return "number";
    case T::String: return "string";
    case T::Array: return "array";
    case T::Object: return "object";
    }
    return "?";
}

// ASSERT_TRUE leaves only this helper, not the test that called it. After a failed write the
// script still runs, so expect a second failure from the case that needed the card.
void writeCard(PortFolder& port, const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(writeFile(port.data() / "memcards" / name, bytes));
}

// A package folder one release newer than the install, and a feed naming it.
fs::path makeFeed(PortFolder& port, const std::string& version) {
    const fs::path package = port.root / "release-next";
    std::error_code ec;
    fs::create_directories(package, ec);
    // The copy resets ec, so the check below reports the copy's outcome. If the package folder
    // could not be created, the copy has no parent to write into and fails there.
    fs::copy(port.install / "tools", package / "tools", fs::copy_options::recursive, ec);
    EXPECT_FALSE(ec) << ec.message();
    writeFile(package / "VERSION", version + "\n");
    writeFile(package / "RELEASE.json", "{\"version\": \"" + version + "\"}\n");
    const fs::path feed = port.root / "feed.json";
    // The package value is the bare name of the folder created above, and the feed is written
    // beside that folder, so the two names must change together. The version goes into the JSON
    // unescaped and must not hold quotes or backslashes.
    writeFile(feed, "{\"version\": \"" + version +
                        "\", \"url\": \"https://example.invalid/notes\", "
                        "\"package\": \"release-next\"}\n");
    return feed;
}

// Imitates an optical drive under the fixture's root: a model file under sys-block and, when an
// image is given, a plain copy of it under dev as the disc's content. A null image writes the
// model file alone. copy_file creates no folders, so root/dev must already exist.
void fakeDrive(PortFolder& port, const std::string& name, const fs::path* image) {
    writeFile(port.root / "sys-block" / name / "device" / "model", "DVD-RW TEST\n");
    if (image) {
        std::error_code ec;
        fs::copy_file(*image, port.root / "dev" / name, fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
}

// One row of the protocol table. The arguments are a function because they hold paths inside a
// folder that exists only once the case runs. An empty resultKeys still demands a result object,
// just no particular key in it.
struct ScriptCase {
    const char* name;
    const char* script;
    std::function<std::vector<std::string>(PortFolder&)> args;
    std::vector<std::pair<const char*, T>> resultKeys;  // what the launcher reads
    std::function<void(PortFolder&)> prepare;
};

// The rows don't depend on each other's order, since the test gives each one its own folder;
// whatever a script needs beforehand belongs in its prepare function.
std::vector<ScriptCase> scriptCases() {
    auto none = [](PortFolder&) {};
    return {
        {"build",
         "build.py",
         [](PortFolder& p) {
             return std::vector<std::string>{"--zedavoile-if-needed",
                                             p.supportedIso().string(),
                                             "--progress",
                                             "json",
                                             "--opt",
                                             "lto"};
         },
         {{"path", T::String}},
         none},
        {"install_deps",
         "build.py",
         [](PortFolder&) {
             return std::vector<std::string>{"--install-deps", "--progress", "json"};
         },
         {{"message", T::String}},
         none},
        {"backup_create",
         "backup.py",
         [](PortFolder&) { return std::vector<std::string>{"create"}; },
         {{"path", T::String}},
         [](PortFolder& p) { writeCard(p, "Mcd001.ps2", std::string(4096, 'c')); }},
        {"backup_list",
         "backup.py",
         [](PortFolder&) { return std::vector<std::string>{"list"}; },
         {{"backups", T::Array}},
         none},
        {"report",
         "report.py",
         [](PortFolder&) { return std::vector<std::string>{}; },
         {{"path", T::String}},
         none},
        {"update_check",
         "update.py",
         [](PortFolder&) { return std::vector<std::string>{"check"}; },
         {{"newer", T::Bool}, {"latest", T::String}, {"url", T::String}, {"message", T::String}},
         none},
        {"update_apply",
         "update.py",
         [](PortFolder&) { return std::vector<std::string>{"apply"}; },
         {{"restart", T::Bool}, {"version", T::String}, {"message", T::String}},
         [](PortFolder& p) { p.setEnv("PCT_DEMO_UPDATE_FEED", makeFeed(p, "0.9.1").string()); }},
        {"update_install",
         "update.py",
         [](PortFolder& p) {
             // Installs from the test's own install folder into a sibling under the same root. The
             // log is still looked for under the source install folder, as for the other scripts.
             return std::vector<std::string>{"install", "--from", p.install.string(), "--to",
                                             (p.root / "installed").string()};
         },
         {},
         none},
        {"build_dir_check",
         "build_dir.py",
         [](PortFolder& p) {
             // Nothing in the test creates this folder, so the check has to answer for a path that
             // does not exist beforehand. The set case below names the same path but runs in
             // another PortFolder, so neither sees the other's effect.
             return std::vector<std::string>{"check", (p.root / "elsewhere").string()};
         },
         {{"path", T::String},
          {"ok", T::Bool},
          {"current", T::Bool},
          {"default", T::Bool},
          {"reused", T::Bool},
          {"free_bytes", T::Number},
          {"warnings", T::Array},
          {"problem", T::String}},
         none},
        {"build_dir_set",
         "build_dir.py",
         [](PortFolder& p) {
             return std::vector<std::string>{"set", (p.root / "elsewhere").string()};
         },
         {{"path", T::String}, {"old_build", T::Bool}, {"previous", T::String}},
         none},
        {"rip_list",
         "rip_disc.py",
         [](PortFolder&) { return std::vector<std::string>{"list"}; },
         {{"drives", T::Array}},
         [](PortFolder& p) {
             const fs::path iso = p.supportedIso();
             // Passing the address of a local is fine because fakeDrive copies the image before it
             // returns and keeps no pointer.
             fakeDrive(p, "sr0", &iso);
         }},
        {"rip",
         "rip_disc.py",
         [](PortFolder& p) {
             // The source must be the very file that prepare writes through fakeDrive, so the name
             // sr0 here and there has to match.
             return std::vector<std::string>{"rip", (p.root / "dev" / "sr0").string(),
                                             (p.root / "copy.iso").string()};
         },
         {{"iso", T::String}},
         [](PortFolder& p) {
             const fs::path iso = p.supportedIso();
             fakeDrive(p, "sr0", &iso);
         }},
        {"setup_vs",
         "setup_vs.py",
         [](PortFolder&) { return std::vector<std::string>{}; },
         {},
         none},
    };
}

class ProtocolTest : public PortTest {};
// Each TEST_P below runs once per interpreter: with two interpreters the six tests become twelve.
HBT_PORT_SUITE(ProtocolTest);

// Every task script, run as the launcher runs it: success is exit 0 and no
// error; every "@pct " line is one JSON object; stages and progress carry the
// types the task reader expects; the result has each key the launcher reads.
TEST_P(ProtocolTest, EveryTaskScriptSpeaksTheEventProtocol) {
    for (const ScriptCase& c : scriptCases()) {
        SCOPED_TRACE(c.name);
        // A new folder per case, not the fixture's port, keeps one script's leavings, such as
        // backups, a changed build folder or a log, from influencing the next.
        PortFolder folder(GetParam());
        // Must come before the run: the backup case needs its card and the rip cases their drive,
        // and setEnv only affects later runs.
        c.prepare(folder);
        const Output out = folder.run(c.script, c.args(folder));
        const std::string all = testing::PrintToString(out.lines);
        EXPECT_EQ(out.status, 0) << all;
        EXPECT_TRUE(out.badEvents.empty()) << testing::PrintToString(out.badEvents);
        EXPECT_TRUE(out.errors().empty()) << all;
        // Only lines that begin with the marker count as events, so something like "done@pct
        // {...}" lands in plain. Searching the whole line catches an event whose preceding output
        // lacked a line feed.
        for (const std::string& line : out.plain)
            EXPECT_EQ(line.find("@pct"), std::string::npos)
                << "an event glued to other output: " << line;
        // The ASSERTs in this loop leave the whole test, so the scripts after a failing one don't
        // run; the EXPECTs let the loop go on.
        ASSERT_FALSE(out.stages().empty()) << all;
        // Lines that hold no object went to badEvents, so the object pointer can be followed for
        // each entry here.
        for (const Json& e : out.events) {
            if (e.object->count("stage")) {
                EXPECT_EQ(e["stage"].type, T::String);
                EXPECT_EQ(e["title"].type, T::String);
                EXPECT_FALSE(e["title"].string.empty());
            }
            // A progress event must bring a total; eta and note are optional but typed when
            // present. Progress may equal its total, so 20 of 20 passes and 21 of 20 fails.
            if (e.object->count("progress")) {
                EXPECT_EQ(e["progress"].type, T::Number);
                EXPECT_EQ(e["total"].type, T::Number);
                if (e.object->count("eta")) {
                    EXPECT_EQ(e["eta"].type, T::Number);
                }
                if (e.object->count("note")) {
                    EXPECT_EQ(e["note"].type, T::String);
                }
                EXPECT_LE(e["progress"].number, e["total"].number) << "progress past its total";
            }
        }
        const Json& result = out.result();
        ASSERT_EQ(result.type, T::Object) << "no result event: " << all;
        // Checks just the listed keys, so a script may add others to its result without breaking
        // this test.
        for (const auto& [key, type] : c.resultKeys)
            EXPECT_EQ(result[key].type, type) << key << " should be a " << typeName(type);
        // The log takes the script's stem: rip_disc.py gives logs/rip_disc.log. Several cases
        // share a script, but with a folder each, an earlier case's log can't satisfy this check.
        const fs::path log =
            folder.install / "logs" / (fs::path(c.script).stem().string() + ".log");
        EXPECT_TRUE(fs::is_regular_file(log)) << log;
    }
}

// A failure names a catalogue key, a message and the script's own log file
// (relative to the install folder), and exits non-zero; a bad command line
// is a failure too, never a crash.
TEST_P(ProtocolTest, FailuresAreErrorEventsThatNameTheLog) {
    struct Failing {
        const char* script;
        std::vector<std::string> args;
        const char* key;
    };
    // These cases share the fixture's folder and run in order, and some rely on what is absent
    // from it, such as a memory card. A new case that leaves files behind can change the outcome
    // of those after it.
    const Failing cases[] = {
        {"backup.py", {"create"}, "no_memory_card"},  // no card yet
        {"backup.py", {"restore", "nothing-here"}, "backup_not_found"},
        {"build.py", {"--zedavoile-if-needed", "", "--progress", "json"}, "no_disc"},
        {"update.py", {"apply"}, "network"},  // no feed in the demo
        {"build_dir.py", {"set", "/"}, "build_dir_refused"},
        {"rip_disc.py", {"rip", "/nonexistent/sr9", "/tmp/never.iso"}, "disc_not_found"},
        {"backup.py", {"frobnicate"}, "python_failed"},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + testing::PrintToString(c.args));
        const Output out = port->run(c.script, c.args);
        EXPECT_NE(out.status, 0);
        const auto errors = out.errors();
        // Exactly one error is required, and the ASSERT also guards the errors[0] accesses that
        // follow.
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(out.lines);
        EXPECT_EQ(errors[0]["error"].string, c.key);
        EXPECT_FALSE(errors[0]["message"].string.empty());
        const std::string log = errors[0]["log"].string;
        ASSERT_FALSE(log.empty());
        // The next check can't replace this one: joining an absolute path onto the install folder
        // yields the absolute path itself, so an absolute log name would still be found.
        EXPECT_FALSE(fs::path(log).is_absolute()) << log;
        EXPECT_TRUE(fs::is_regular_file(port->install / log)) << log;
        EXPECT_EQ(out.result().type, T::Null) << "a failed run sent a result";
    }
}

// fail:KEY, exit:N and the restriction to one script, through scripts of
// each kind (with stages of their own, and the doctor, which has none).
TEST_P(ProtocolTest, FailAndExitModes) {
    // Rows that leave out the last member expect no result event. Status, error key and result are
    // separate columns because the modes can combine them in ways a normal run does not.
    struct ModeCase {
        const char* script;
        std::vector<std::string> args;
        const char* mode;
        const char* only;
        int status;
        const char* key;  // expected error key, or null for none
        bool result = false;
    };
    // The row limited to report.py runs backup.py, so the mode must stay inactive and the list
    // finish normally with status 0 and a result. "exit:0" differs from that: the status is 0 too,
    // but neither a result nor an error is sent.
    const ModeCase cases[] = {
        {"backup.py", {"list"}, "fail:disk_full", "", 1, "disk_full"},
        {"report.py", {}, "fail:file_locked", "", 1, "file_locked"},
        {"build_dir.py", {"check", "/tmp"}, "exit:5", "", 5, nullptr},
        {"update.py", {"check"}, "exit:0", "", 0, nullptr},
        {"doctor.py", {"--json"}, "fail:cpu_unsupported", "", 1, "cpu_unsupported"},
        {"backup.py", {"list"}, "fail:disk_full", "report.py", 0, nullptr, true},
        {"backup.py", {"list"}, "exit:9", "backup.py", 9, nullptr},
        // Contradictory outcomes the launcher must still take as failures.
        {"backup.py", {"list"}, "fail-exit0:disk_full", "", 0, "disk_full"},
        {"report.py", {}, "fail-exit0:", "", 0, "python_failed"},
        {"build_dir.py", {"check", "/tmp"}, "result-exit:3", "", 3, nullptr, true},
        {"doctor.py", {"--json"}, "result-exit:4", "", 4, nullptr, true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.mode + " only=" + c.only);
        const Output out =
            port->run(c.script, c.args, {{"PCT_DEMO_MODE", c.mode}, {"PCT_DEMO_SCRIPT", c.only}});
        EXPECT_EQ(out.status, c.status) << testing::PrintToString(out.lines);
        const auto errors = out.errors();
        // The branch is needed because comparing a std::string with a null key would be undefined
        // behaviour.
        if (c.key) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0]["error"].string, c.key);
            EXPECT_FALSE(errors[0]["message"].string.empty());
        } else {
            EXPECT_TRUE(errors.empty());
        }
        // Compares presence with expectation in both directions, so an unexpected result fails
        // just like a missing one.
        EXPECT_EQ(out.result().type != T::Null, c.result);
    }
}

// "hang" stops after the first stage and SIGTERM ends it; "ignore-term"
// survives SIGTERM, so only the SIGKILL that follows 2 s later ends it.
TEST_P(ProtocolTest, HangEndsOnSigtermAndIgnoreTermNeedsSigkill) {
    using namespace std::chrono_literals;
    {
        auto p = port->start(
            "build.py",
            {"--zedavoile-if-needed", port->supportedIso().string(), "--progress", "json"},
            {{"PCT_DEMO_MODE", "hang"}});
        std::vector<std::string> lines;
        // Waiting for the stage event makes sure the signal reaches a script that is already
        // hanging, not an interpreter still starting up.
        ASSERT_TRUE(waitForLine(*p, lines, "\"stage\":\"extract\""));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(p->running()) << "a hanging script ended by itself";
        p->kill();
        const Output out = collect(*p, 30);
        // 143 is 128 + 15, the number of SIGTERM; the second half expects 128 + 9 for SIGKILL in
        // the same way.
        EXPECT_EQ(out.status, 143);
        EXPECT_TRUE(out.errors().empty());
        EXPECT_FALSE(fs::exists(port->build() / "hbt")) << "the build went on past its first stage";
    }
    {
        auto p = port->start("backup.py", {"list"}, {{"PCT_DEMO_MODE", "ignore-term"}});
        std::vector<std::string> lines;
        // The script must have announced that it ignores SIGTERM before it is sent, or the signal
        // could end it during startup.
        ASSERT_TRUE(waitForLine(*p, lines, "SIGTERM is ignored"));
        // Read before kill(), so the measured span can't come out shorter than the real wait.
        const auto killedAt = std::chrono::steady_clock::now();
        p->kill();
        // One second falls in the middle of the 2 s grace period: long enough for SIGTERM to have
        // taken effect, well before SIGKILL is due.
        std::this_thread::sleep_for(1000ms);
        EXPECT_TRUE(p->running()) << "SIGTERM ended a script that ignores it";
        const Output out = collect(*p, 30);
        EXPECT_EQ(out.status, 128 + 9);
        // 1900 ms leaves 100 ms of tolerance below the 2 s. It is only a lower bound, so a slow
        // machine doesn't fail it.
        EXPECT_GE(std::chrono::steady_clock::now() - killedAt, 1900ms);
    }
}

// Output shapes the launcher's line reader must cope with, checked on the
// raw bytes (an output file) and as the launcher's reader splits them.
TEST_P(ProtocolTest, CarriageReturnAndNoNewlineModes) {
    const fs::path raw = port->root / "raw.out";
    // Starts the process directly because the output file has to be set in the options before
    // start. The file is read only after collect has seen the exit, when the output is complete.
    auto runRaw = [&](const std::string& mode) {
        launcher::Process p;
        launcher::Process::Options o = port->options({{"PCT_DEMO_MODE", mode}});
        o.outputFile = raw;
        std::string error;
        EXPECT_TRUE(p.start(port->command("setup_vs.py", {}), o, error)) << error;
        collect(p, 60);
        EXPECT_EQ(p.exitCode(), 0);
        return readFile(raw);
    };

    const std::string cr = runRaw("cr-progress");
    // The needle includes the carriage return, so this also proves that one precedes the first
    // step.
    const std::size_t first = cr.find("\rworking 1/20");
    const std::size_t last = cr.find("working 20/20");
    ASSERT_NE(first, std::string::npos) << cr;
    ASSERT_NE(last, std::string::npos);
    // Covers everything from the first step up to, but not including, the last one, whose own line
    // feed is legitimate and checked next. Both positions must be valid before the subtraction,
    // hence the ASSERTs.
    EXPECT_EQ(cr.substr(first, last - first).find('\n'), std::string::npos)
        << "a line feed inside the CR run";
    EXPECT_NE(cr.find("working 20/20\ncr-progress finished\n"), std::string::npos) << cr;
    // Through the reader each CR drops the text before it: one line remains.
    const Output viaReader = port->run("setup_vs.py", {}, {{"PCT_DEMO_MODE", "cr-progress"}});
    std::size_t working = 0;
    for (const std::string& line : viaReader.plain)
        if (line.find("working") != std::string::npos) {
            ++working;
            EXPECT_EQ(line, "working 20/20");
        }
    // The comparison inside the loop passes when no line matches at all; the count rules that out,
    // as well as leftovers from earlier steps.
    EXPECT_EQ(working, 1u);
    EXPECT_TRUE(viaReader.hasPlain("cr-progress finished"));
    EXPECT_EQ(viaReader.result().type, T::Object);

    const std::string bytes = runRaw("no-newline");
    // back() on an empty string is undefined, so this has to stop the test first.
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.back(), '\n');
    // Takes the text after the last line feed: "a\nbc" gives "bc". With no line feed at all, npos
    // + 1 wraps to 0 and the whole output is the tail.
    const std::string tail = bytes.substr(bytes.rfind('\n') + 1);
    EXPECT_EQ(porttest::split(std::vector<std::string>{tail}).result().type, T::Object) << tail;
    // The raw bytes showed that the event was written in full; this run shows that the reader also
    // hands over a last line that never got its line feed.
    const Output unterminated = port->run("setup_vs.py", {}, {{"PCT_DEMO_MODE", "no-newline"}});
    EXPECT_EQ(unterminated.result().type, T::Object) << "the last line was lost";
}

// "flood" writes exactly the counts asked for, interleaved, then the script
// carries on to its result.
TEST_P(ProtocolTest, FloodWritesTheLinesAndEventsAsked) {
    const Output out = port->run("backup.py", {"list"},
                                 {{"PCT_DEMO_MODE", "flood"},
                                  {"PCT_DEMO_FLOOD_LINES", "3000"},
                                  {"PCT_DEMO_FLOOD_EVENTS", "300"}});
    EXPECT_EQ(out.status, 0);
    std::size_t lines = 0, events = 0;
    double lastProgress = 0;
    for (const std::string& line : out.plain)
        if (line.rfind("flood line ", 0) == 0) ++lines;
    for (const Json& e : out.events)
        if (e["note"].string == "flood") {
            ++events;
            // Strictly rising values, starting above 0, mean that no flood event arrived twice or
            // out of order.
            EXPECT_GT(e["progress"].number, lastProgress);
            lastProgress = e["progress"].number;
            EXPECT_EQ(e["total"].number, 300);
        }
    EXPECT_EQ(lines, 3000u);
    EXPECT_EQ(events, 300u);
    // The mode must not replace the script's own work: the list result still has to arrive behind
    // 3300 flooded lines.
    EXPECT_EQ(out.result()["backups"].type, T::Array);
}

}  // namespace
}  // namespace porttest
