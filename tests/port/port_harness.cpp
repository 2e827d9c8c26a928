/*
 * Runs the port's Python scripts and the built game as child processes inside a temporary copy of
 * the port, and turns what they print into events the tests can check. A PortFolder prepares the
 * copy and its environment. Its run methods start a process, collect drains it until it ends or
 * times out, and split sorts the lines. Changes through setEnv and withCompiler last for all later
 * runs of that folder, while extra variables count for one run. Disc images are written when first
 * asked for.
 */
#include "tests/port/port_harness.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <thread>

#ifndef HBT_PORT_SOURCE_DIR
#error "HBT_PORT_SOURCE_DIR must name demo/port"
#endif

namespace porttest {

using Clock = std::chrono::steady_clock;
using launcher::Json;

namespace {

// Two paths to the same file count as one, so a symbolic link and its target do not make the tests
// run twice. If the comparison fails, the paths are taken as different and the interpreter is
// kept.
void addUnique(std::vector<std::string>& list, const std::string& exe) {
    if (exe.empty()) return;
    std::error_code ec;
    for (const std::string& have : list)
        if (fs::equivalent(have, exe, ec)) return;
    list.push_back(exe);
}

// The order decides each interpreter's index, which pythonName puts into the test names: the
// host's first, then /usr/bin, then the extras. One that cannot be used comes back empty and is
// dropped by addUnique.
std::vector<std::string> findPythons() {
    std::vector<std::string> found;
    addUnique(found, testfiles::hostPython());
    addUnique(found, testfiles::pythonExecutable("/usr/bin/python3"));
    if (const char* extra = std::getenv("HBT_PORT_EXTRA_PYTHONS")) {
        std::istringstream more(extra);
        // The variable is a list separated by colons. Empty pieces, as in "a::b", are skipped.
        for (std::string p; std::getline(more, p, ':');)
            if (!p.empty()) addUnique(found, testfiles::pythonExecutable(p));
    }
    return found;
}

void append(std::vector<std::string>& to, std::vector<std::string> more) {
    for (std::string& s : more) to.push_back(std::move(s));
}

void sleepBriefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

// The image at `iso`, written from `plan()` the first time it is asked for.
fs::path discOnce(const fs::path& iso, isofix::Plan (*plan)()) {
    if (!fs::exists(iso)) {
        std::error_code ec;
        fs::create_directories(iso.parent_path(), ec);
        EXPECT_TRUE(isofix::writeImage(iso, isofix::layout(plan())));
    }
    return iso;
}

}  // namespace

// The search runs once for the whole program, so every suite gets the same list in the same order.
const std::vector<std::string>& pythons() {
    static const std::vector<std::string> list = findPythons();
    return list;
}

// Test names may hold only letters, digits and underscores, and must be unique.
// /usr/bin/python3.11 at index 1 becomes py1_python3_11, and the index keeps equal file names
// apart.
std::string pythonName(const testing::TestParamInfo<std::string>& info) {
    std::string name = "py" + std::to_string(info.index) + "_";
    for (char c : fs::path(info.param).filename().string())
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// --- output --------------------------------------------------------------------

const Json& Output::result() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->object && it->object->count("result")) return *it;
    return launcher::nullJson;
}

std::vector<Json> Output::errors() const {
    std::vector<Json> out;
    for (const Json& e : events)
        if (e.object && e.object->count("error")) out.push_back(e);
    return out;
}

std::vector<std::string> Output::stages() const {
    std::vector<std::string> out;
    for (const Json& e : events)
        if (e.object && e.object->count("stage")) out.push_back(e["stage"].string);
    return out;
}

bool Output::hasPlain(const std::string& part) const {
    for (const std::string& line : plain)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Sorts each line into one of three lists. '@pct {"stage":"x"}' is an event, '@pct 3' is valid
// JSON but no object and goes to badEvents, and a line without the prefix is plain. The exit
// status is left for the caller to fill in.
Output split(std::vector<std::string> lines) {
    Output out;
    for (const std::string& line : lines) {
        if (line.size() >= 5 && line.compare(0, 5, "@pct ") == 0) {
            bool ok = false;
            Json value = Json::parse(std::string_view(line).substr(5), &ok);
            if (ok && value.type == Json::Type::Object)
                out.events.push_back(value);
            else
                out.badEvents.push_back(line);
        } else {
            out.plain.push_back(line);
        }
    }
    // Moved only after the loop, which still reads the lines.
    out.lines = std::move(lines);
    return out;
}

Output collect(launcher::Process& process, double seconds) {
    std::vector<std::string> lines;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    bool timedOut = false;
    while (process.running()) {
        append(lines, process.takeLines());
        if (Clock::now() > until) {
            timedOut = true;
            // After the kill the process has to be waited for, or there would be no final exit
            // code to read below.
            process.kill();
            process.wait();
            break;
        }
        sleepBriefly();
    }
    // Output can arrive between the last take in the loop and the end of the process, so the lines
    // are taken once more.
    append(lines, process.takeLines());
    Output out = split(std::move(lines));
    out.status = process.exitCode();
    out.timedOut = timedOut;
    return out;
}

// Lines taken here are gone from the process, so they are added to the caller's list. The search
// starts at the head of that list and so covers lines that were already in it.
bool waitForLine(launcher::Process& process, std::vector<std::string>& lines,
                 const std::string& part, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    std::size_t seen = 0;
    for (;;) {
        append(lines, process.takeLines());
        for (; seen < lines.size(); ++seen)
            if (lines[seen].find(part) != std::string::npos) return true;
        if (Clock::now() > until || !process.running()) {
            // The process may have printed the line and ended since the last take. One more look
            // keeps a short-lived process from being reported as silent.
            append(lines, process.takeLines());
            for (; seen < lines.size(); ++seen)
                if (lines[seen].find(part) != std::string::npos) return true;
            return false;
        }
        sleepBriefly();
    }
}

// Follows the names one level at a time: "folder.path" gives value["folder"]["path"]. The result
// is a reference and not a copy, so the value passed in must stay alive while it is used.
const Json& member(const Json& value, const std::string& dottedPath) {
    const Json* at = &value;
    std::size_t start = 0;
    while (start <= dottedPath.size()) {
        const std::size_t dot = dottedPath.find('.', start);
        const std::string name =
            dottedPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        at = &(*at)[name];
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return *at;
}

// --- the folder ------------------------------------------------------------------

PortFolder::PortFolder(std::string pythonExe) : python(std::move(pythonExe)) {
    root = tmp.path;
    install = root / "port";
    home = root / "home";
    dataHome = root / "xdg-data";
    std::error_code ec;
    // Each folder gets its own copy, so a test may change scripts and versions freely. An error is
    // recorded as a failure of the test and not thrown.
    fs::copy(HBT_PORT_SOURCE_DIR, install, fs::copy_options::recursive, ec);
    if (ec) ADD_FAILURE() << "copying " << HBT_PORT_SOURCE_DIR << ": " << ec.message();
    // A copy made from a tree the demo already ran in must not carry its state.
    for (const char* leftover : {"build", "logs", ".pct-build-dir", "tools/__pycache__"})
        fs::remove_all(install / leftover, ec);
    fs::create_directories(home, ec);
    fs::create_directories(dataHome, ec);
    // Both start empty, so the scripts find no drives until a test adds some, whatever the machine
    // has.
    fs::create_directories(root / "sys-block", ec);
    fs::create_directories(root / "dev", ec);
    // Each name occurs once. setEnv and options replace the first match and stop or add nothing
    // further, so they depend on that.
    env = {
        // The task environment, as the launcher sets it.
        {"PCT_PROGRESS", "json"},
        {"PYTHONUTF8", "1"},
        {"PYTHONIOENCODING", "utf-8"},
        {"PYTHONUNBUFFERED", "1"},
        // Nothing of the machine running the tests leaks in.
        {"HOME", home.string()},
        {"XDG_DATA_HOME", dataHome.string()},
        {"XDG_CONFIG_HOME", (root / "xdg-config").string()},
        {"PCT_BUILD_DIR", ""},
        {"PCT_DATA_DIR", ""},
        {"PCT_DEMO_MODE", ""},
        {"PCT_DEMO_SCRIPT", ""},
        {"PCT_DEMO_GAME", ""},
        {"PCT_DEMO_GAME_SECONDS", ""},
        {"PCT_DEMO_BUILD_SECONDS", "0"},
        {"PCT_DEMO_UPDATE_FEED", ""},
        {"PCT_DEMO_SYS_BLOCK", (root / "sys-block").string()},
        {"PCT_DEMO_DEV_DIR", (root / "dev").string()},
    };
    // Comes after the list above, because assigning env would drop the PATH that this adds.
    withCompiler(true);
}

void PortFolder::setEnv(const std::string& name, const std::string& value) {
    for (auto& kv : env)
        if (kv.first == name) {
            kv.second = value;
            return;
        }
    env.emplace_back(name, value);
}

// PATH becomes this one folder, so the machine's own compilers are not found. The two states use
// separate folders, so a test can switch between them without deleting anything.
void PortFolder::withCompiler(bool present) {
    const fs::path bin = root / (present ? "bin-cxx" : "bin-empty");
    std::error_code ec;
    fs::create_directories(bin, ec);
    if (present)
        testfiles::writeExecutable(bin / "c++", "#!/bin/sh\necho 'c++ (the tests stand-in) 1.0'\n",
                                   0750);
    setEnv("PATH", bin.string());
}

std::vector<std::string> PortFolder::command(const std::string& script,
                                             const std::vector<std::string>& args) const {
    // With -I Python ignores the PYTHON variables, PYTHONUNBUFFERED among them. It therefore needs
    // -u for lines to arrive as they are printed, which waitForLine depends on.
    std::vector<std::string> argv = {python, "-I", "-u", (install / "tools" / script).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Works on a copy of the environment. An extra such as PCT_BUILD_DIR replaces the folder's value
// for this run, and a name not yet there is added.
launcher::Process::Options PortFolder::options(const Env& extra) const {
    launcher::Process::Options o;
    o.workingDir = install;
    o.env = env;
    for (const auto& kv : extra) {
        bool replaced = false;
        for (auto& have : o.env)
            if (have.first == kv.first) {
                have.second = kv.second;
                replaced = true;
            }
        if (!replaced) o.env.push_back(kv);
    }
    return o;
}

// Does not wait. If the start fails, the failure is recorded and the caller still gets a process
// object, so it need not test for null.
std::unique_ptr<launcher::Process> PortFolder::start(const std::string& script,
                                                     const std::vector<std::string>& args,
                                                     const Env& extra) {
    auto p = std::make_unique<launcher::Process>();
    std::string error;
    if (!p->start(command(script, args), options(extra), error))
        ADD_FAILURE() << "cannot start " << script << ": " << error;
    return p;
}

Output PortFolder::run(const std::string& script, const std::vector<std::string>& args,
                       const Env& extra, double seconds) {
    auto p = start(script, args, extra);
    Output out = collect(*p, seconds);
    EXPECT_FALSE(out.timedOut) << script << " did not finish";
    return out;
}

// For programs other than the scripts: the same environment, but a working folder of the caller's
// choice. A failed start gives back an empty Output.
Output PortFolder::runProgram(const std::vector<std::string>& argv, const fs::path& cwd,
                              const Env& extra, double seconds) {
    launcher::Process p;
    launcher::Process::Options o = options(extra);
    o.workingDir = cwd;
    std::string error;
    if (!p.start(argv, o, error)) {
        ADD_FAILURE() << "cannot start " << argv.front() << ": " << error;
        return {};
    }
    Output out = collect(p, seconds);
    EXPECT_FALSE(out.timedOut) << argv.front() << " did not finish";
    return out;
}

fs::path PortFolder::supportedIso() {
    return discOnce(root / "discs" / "crn-harbor-bay.iso", isofix::supportedDisc);
}

// A well-formed disc with another boot name, so what sets it apart is the release and not damage
// to the image.
fs::path PortFolder::otherReleaseIso() {
    return discOnce(root / "discs" / "other-release.iso", [] {
        isofix::Plan plan = isofix::ps2Disc("SLUS_209.46");
        plan.entries.push_back(
            {.path = "SLUS_209.46", .data = isofix::bytesOf("another game's program")});
        return plan;
    });
}

// Only a text file is on it, so the image is valid but has nothing to boot.
fs::path PortFolder::noCnfIso() {
    return discOnce(root / "discs" / "data-disc.iso", [] {
        isofix::Plan plan;
        plan.entries.push_back({.path = "README.TXT", .data = isofix::bytesOf("a data disc\n")});
        return plan;
    });
}

// Fatal checks leave only this function, not the test that called it. The extra arguments come
// last, after the image and the progress option.
void PortFolder::buildGame(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--zedavoile-if-needed", supportedIso().string(), "--progress",
                                     "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Output out = run("build.py", args);
    ASSERT_EQ(out.status, 0) << testing::PrintToString(out.lines);
    ASSERT_TRUE(fs::is_regular_file(build() / "hbt"));
}

std::vector<std::pair<std::string, std::string>> PortFolder::zipMembers(const fs::path& zip) {
    // Lines of a member's name, a tab and up to 64 KiB of its bytes in hex
    // (the reader cuts lines at 1 MiB); a member's lines follow each other.
    const std::string code = "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                             "    for i in z.infolist():\n"
                             "        data = z.read(i)\n"
                             "        for at in range(0, max(len(data), 1), 65536):\n"
                             "            print(i.filename + '\\t' + data[at:at + 65536].hex())\n";
    launcher::Process p;
    std::string error;
    // Default options, so the folder's variables do not reach this helper. It only reads the
    // archive.
    launcher::Process::Options o;
    if (!p.start({python, "-I", "-c", code, zip.string()}, o, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    const Output out = collect(p, 60);
    EXPECT_EQ(out.status, 0) << "not a zip: " << zip << " " << testing::PrintToString(out.lines);
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& line : out.lines) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string name = line.substr(0, tab);
        // A new entry starts when the name changes, otherwise the bytes are added to the last one.
        // A member of 100000 bytes comes as two lines, 65536 and 34464 bytes. An empty member
        // still prints one line, so it appears with no bytes.
        if (members.empty() || members.back().first != name)
            members.emplace_back(name, std::string());
        std::string& bytes = members.back().second;
        // Two hex digits make one byte, so "4a" becomes 74. The bound stops before a single digit
        // left at the end.
        for (std::size_t i = tab + 1; i + 1 < line.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    }
    return members;
}

}  // namespace porttest

// Without an interpreter every parameterised suite would be empty and the
// run would pass without testing anything.
TEST(PortPython, AnInterpreterIsFound) {
    ASSERT_FALSE(porttest::pythons().empty()) << "no python3 of version 3.8 or newer on PATH";
}
