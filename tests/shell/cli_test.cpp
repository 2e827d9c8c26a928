// The launcher program itself, copied into a temporary game folder whose
// tools are stand-ins: each records its argument vector, reports on stdout
// how Python was started, writes a line on stderr and then exits or kills
// itself as the test asks. The game `hbt` is a shell script that does the
// same. Every case checks the exit status and both streams exactly.
#include "fixtures/iso_writer.h"
#include "fixtures/spawn.h"
#include "fixtures/test_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;
using Env = std::vector<std::pair<std::string, std::string>>;

const bool kSupportedDiscBuild =
    std::string(HBT_CONFIGURED_BOOT_SHA1) == isofix::kSyntheticBootSha1;

// The ten scripts a game folder must hold.
const char* const kScripts[] = {"doctor.py",   "build.py",    "toolchain.py", "zedavoile.py",
                                "pct_disc.py", "setup_vs.py", "backup.py",    "report.py",
                                "update.py",   "rip_disc.py"};

const char* const kStandInScript = R"PY(import io, os, shutil, sys
name = os.path.basename(sys.argv[0])
args = sys.argv[1:]
if name == "doctor.py" and args == ["--json"]:
    # The launcher's own PC check in the background: not what is tested.
    print('{"next": "build"}')
    sys.exit(0)
with open(os.environ["HBT_SHELL_TEST_RECORD"], "a") as f:
    f.write("\t".join([name] + args) + "\n")
print("%s ran: isolated=%d unbuffered=%d PYTHONUTF8=%s in %s" % (
    name, sys.flags.isolated, isinstance(sys.stdout.buffer, io.FileIO),
    os.environ.get("PYTHONUTF8", ""), os.getcwd()))
marker = os.environ.get("HBT_SHELL_TEST_MARKER")
if marker:
    print("marker: " + ("present" if os.path.exists(marker) else "missing"))
sys.stderr.write(name + " writes to stderr\n")
for rule in os.environ.get("HBT_STANDIN", "").split(","):
    script, _, action = rule.partition("=")
    if script != name:
        continue
    kind, _, number = action.partition(":")
    if kind == "exit":
        sys.exit(int(number))
    if kind == "signal":
        os.kill(os.getpid(), int(number))
    if kind == "install":
        shutil.copytree(args[2], args[4], dirs_exist_ok=True)
    if kind == "linger":
        # Outlives its launcher: SIGTERM, the parent-death signal, is ignored.
        import signal, time
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        print("ready %d" % os.getpid(), flush=True)
        for _ in range(3000):
            time.sleep(0.01)
        sys.exit(0)
    if kind == "trap":
        # Cleans up for a moment after a signal, then exits with 40 + its number.
        import signal, time
        def stop(sig, frame):
            time.sleep(0.3)
            with open(os.environ["HBT_SHELL_TEST_RECORD"], "a") as f:
                f.write("%s cleaned up after %d\n" % (name, sig))
            os._exit(40 + sig)
        for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(s, stop)
        print("ready %d" % os.getpid(), flush=True)
        while True:
            time.sleep(1)
sys.exit(0)
)PY";

const char* const kStandInGame = R"SH(#!/bin/sh
line=hbt
for a in "$@"; do line="$line	$a"; done
printf '%s\n' "$line" >> "$HBT_SHELL_TEST_RECORD"
echo "game running in $(pwd -P)"
echo "game writes to stderr" >&2
case "$HBT_STANDIN_GAME" in
    exit:*) exit "${HBT_STANDIN_GAME#exit:}" ;;
    signal:*) kill -s "${HBT_STANDIN_GAME#signal:}" $$ ;;
esac
exit 0
)SH";

// Without a display the windowed modes end at the window (both window systems
// tried, X11 first since WAYLAND_DISPLAY is empty); without a Vulkan driver
// the screenshot mode ends at the renderer: each says which mode ran.
const char* const kNoWindow =
    "PCT Launcher: could not open a window (no X display; no Wayland display)\n";
const char* const kNoRenderer =
    "error: no Vulkan 1.1 driver found: install your graphics driver's Vulkan support (Debian / "
    "Ubuntu: mesa-vulkan-drivers)\n";
const char* const kUsage =
    "usage: HBTLauncher [--check | --build | --play | --self-test] [--iso PATH] [--out FILE]\n";
const char* const kDoctorOut = "doctor.py ran: isolated=1 unbuffered=1 PYTHONUTF8=1 in {game}\n";
const char* const kDoctorErr = "doctor.py writes to stderr\n";
const char* const kBuildOut = "build.py ran: isolated=1 unbuffered=1 PYTHONUTF8=1 in {game}\n";
const char* const kBuildErr = "build.py writes to stderr\n";

using testfiles::readText;
using testfiles::writeExecutable;
using testfiles::writeFile;

struct RunResult {
    int status = -1;  // the exit status, 128 + n for signal n
    std::string out;
    std::string err;
    double seconds = 0;
};

enum class Layout {
    Game,     // launcher, tools and the built game
    Unbuilt,  // launcher and tools, no build/hbt
    Bare,     // the launcher alone in a folder
    Release,  // a packaged release: bin/HBTLauncher beside share/hbt-zedavo/release
};

// One temporary world: the game folder, discs, a home folder, the record.
class World {
public:
    explicit World(Layout layout) {
        if (tmp_.path.empty()) return;
        root_ = fs::canonical(tmp_.path);
        std::error_code ec;
        fs::create_directories(root_ / "home", ec);
        fs::create_directories(root_ / "discs", ec);
        fs::path exeDir;
        fs::path tools;
        switch (layout) {
        case Layout::Release:
            exeDir = root_ / "rel" / "bin";
            release_ = root_ / "rel" / "share" / "hbt-zedavo" / "release";
            game_ = root_ / "inst";
            tools = release_ / "tools";
            if (!writeFile(release_ / "RELEASE.json", "{\"version\": \"1.0\"}\n")) return;
            break;
        default:
            exeDir = root_ / "game";
            game_ = exeDir;
            if (layout != Layout::Bare) tools = game_ / "tools";
            break;
        }
        fs::create_directories(exeDir, ec);
        exe_ = exeDir / "HBTLauncher";
        fs::copy_file(HBT_LAUNCHER_BINARY, exe_, fs::copy_options::overwrite_existing, ec);
        if (ec) return;
        if (!tools.empty())
            for (const char* script : kScripts)
                if (!writeFile(tools / script, kStandInScript)) return;
        if (layout == Layout::Game && !writeExecutable(game_ / "build" / "hbt", kStandInGame))
            return;
        if (!isofix::writeImage(root_ / "discs" / "good.iso",
                                isofix::layout(isofix::supportedDisc())))
            return;
        const std::string evilBoot = std::string("\x1b[2K\x1b[32mplaying") + '\0' + "X";
        if (!isofix::writeImage(root_ / "discs" / "evil.iso",
                                isofix::layout(isofix::ps2Disc(evilBoot))))
            return;
        isofix::Plan noCnf;
        noCnf.entries.push_back({.path = "DATA/X.BIN", .data = isofix::bytesOf("data")});
        if (!isofix::writeImage(root_ / "discs" / "nocnf.iso", isofix::layout(noCnf))) return;
        if (!writeFile(root_ / "blocker", "a file in the way\n")) return;
        fs::create_directories(root_ / "taken", ec);
        ready_ = true;
    }

    bool ready() const { return ready_; }
    const fs::path& root() const { return root_; }
    const fs::path& game() const { return game_; }

    std::string expand(std::string text) const {
        const std::pair<const char*, std::string> keys[] = {
            {"{tmp}", root_.string()},
            {"{game}", game_.string()},
            {"{rel}", release_.string()},
            {"{iso}", (root_ / "discs" / "good.iso").string()},
            {"{nocnf}", (root_ / "discs" / "nocnf.iso").string()},
            {"{evil}", (root_ / "discs" / "evil.iso").string()},
        };
        for (const auto& [key, value] : keys)
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, std::strlen(key), value);
        return text;
    }

    // The invocations the stand-ins recorded, in order.
    std::vector<std::string> record() const { return testfiles::readLines(root_ / "record.txt"); }

    // The argument and environment vectors of one launch.
    struct Launch {
        std::vector<std::string> argStrings, envStrings;
        std::vector<char*> argv, envp;
        std::string cwd;
    };

    // The launcher in the discs folder with a clean home and `env` on top
    // (an empty value removes the variable).
    Launch prepare(const Args& args, const Env& env) const {
        Launch l;
        std::vector<std::string>& argStrings = l.argStrings;
        argStrings = {exe_.string()};
        for (const std::string& a : args) argStrings.push_back(expand(a));
        Env vars = {{"HOME", (root_ / "home").string()},
                    {"XDG_CONFIG_HOME", (root_ / "home" / ".config").string()},
                    {"XDG_DATA_HOME", (root_ / "home" / ".local" / "share").string()},
                    {"HBT_SHELL_TEST_RECORD", (root_ / "record.txt").string()},
                    {"PCT_BUILD_DIR", ""},
                    {"PCT_DATA_DIR", ""},
                    {"APPIMAGE", ""},
                    {"HBT_STANDIN", ""},
                    {"HBT_STANDIN_GAME", ""},
                    {"HBT_SHELL_TEST_MARKER", ""},
                    {"PCT_INSTALL_DIR", release_.empty() ? "" : game_.string()},
                    // No display and no Vulkan driver of the machine's.
                    {"DISPLAY", ""},
                    {"WAYLAND_DISPLAY", ""},
                    {"PCT_LAUNCHER_VIDEO", ""},
                    {"VK_DRIVER_FILES", "/nonexistent/icd.json"},
                    {"VK_ICD_FILENAMES", "/nonexistent/icd.json"}};
        for (const auto& [name, value] : env) vars.emplace_back(name, expand(value));
        std::vector<std::string>& envStrings = l.envStrings;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& v : vars)
                if (entry.compare(0, v.first.size() + 1, v.first + "=") == 0) replaced = true;
            if (!replaced) envStrings.push_back(entry);
        }
        // The last setting of a name wins.
        for (std::size_t i = 0; i < vars.size(); ++i) {
            bool later = false;
            for (std::size_t j = i + 1; j < vars.size(); ++j)
                later = later || vars[j].first == vars[i].first;
            if (!later && !vars[i].second.empty())
                envStrings.push_back(vars[i].first + "=" + vars[i].second);
        }
        for (std::string& s : argStrings) l.argv.push_back(s.data());
        l.argv.push_back(nullptr);
        for (std::string& s : envStrings) l.envp.push_back(s.data());
        l.envp.push_back(nullptr);
        l.cwd = (root_ / "discs").string();
        return l;
    }

    // Runs the launcher (see prepare); killed after a minute.
    RunResult run(const Args& args, const Env& env = {}) const {
        RunResult r;
        const Launch l = prepare(args, env);
        const std::string outPath = (root_ / "stdout.txt").string();
        const std::string errPath = (root_ / "stderr.txt").string();

        const auto start = std::chrono::steady_clock::now();
        const pid_t pid =
            testfiles::spawnWithFiles(l.argStrings, l.envStrings, l.cwd, outPath, errPath);
        if (pid < 0) return r;
        int status = 0;
        for (;;) {
            const pid_t got = waitpid(pid, &status, WNOHANG);
            if (got == pid) break;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
                ::kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the launcher did not end within a minute";
                break;
            }
            struct timespec pause = {0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = readText(outPath);
        r.err = readText(errPath);
        return r;
    }

    // Starts the launcher on a new pseudo-terminal (its controlling one), or
    // with its output on a pipe and no terminal at all; `fd` is the
    // terminal's master side or the pipe's read end.
    pid_t start(const Args& args, const Env& env, bool terminal, int& fd) const {
        Launch l = prepare(args, env);
        int pipeFds[2] = {-1, -1};
        pid_t pid;
        if (terminal) {
            pid = forkpty(&fd, nullptr, nullptr, nullptr);
        } else {
            if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
            pid = fork();
            if (pid == 0) {
                const int in = ::open("/dev/null", O_RDONLY);
                setsid();
                dup2(in, 0);
                dup2(pipeFds[1], 1);
                dup2(pipeFds[1], 2);
            }
            ::close(pipeFds[1]);
            fd = pipeFds[0];
        }
        if (pid == 0) {
            if (chdir(l.cwd.c_str()) != 0) _exit(126);
            execve(l.argv[0], l.argv.data(), l.envp.data());
            _exit(127);
        }
        return pid;
    }

private:
    testfiles::TempDir tmp_{"cli"};
    fs::path root_;
    fs::path game_;
    fs::path release_;
    fs::path exe_;
    bool ready_ = false;
};

struct Case {
    const char* name;
    Layout layout;
    Args args;
    Env env;
    bool supportedDisc;  // needs a build that accepts the synthetic disc
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> record;  // invocations of the stand-ins
    std::optional<std::string> gameLog;
    // Changes the game folder before the run.
    bool (*arrange)(const fs::path& game) = nullptr;
};

// A bundled interpreter that leaves its mark and then runs the host's.
bool writeRecordingPython(const fs::path& game) {
    return writeExecutable(game / "python" / "bin" / "python3",
                           "#!/bin/sh\necho planted >> \"$HBT_SHELL_TEST_RECORD\"\n"
                           "exec /usr/bin/python3 \"$@\"\n");
}

// It, in a python folder that belongs to another user.
bool plantPython(const fs::path& game) {
    return writeRecordingPython(game) && ::chown((game / "python").c_str(), 12345, gid_t(-1)) == 0;
}

// The same interpreter in a folder of the user's, but with a library tree
// of another user's inside, whose modules it would load.
bool plantPythonLibrary(const fs::path& game) {
    return writeRecordingPython(game) &&
           writeFile(game / "python" / "lib" / "python3" / "site.py", "") &&
           ::chown((game / "python" / "lib").c_str(), 12345, gid_t(-1)) == 0;
}

const std::string kGameLine = "playing; the game's output: {game}/build/run/launcher_game.log\n";

const Case kCases[] = {
    {"NoArgumentsIsTheWindow", Layout::Game, {}, {}, false, 1, "", kNoWindow, {}},
    {"AfterUpdateWithoutValueIsNoMode",
     Layout::Game,
     {"--after-update"},
     {},
     false,
     1,
     "",
     kUsage,
     {}},
    {"ScreenshotWinsOverEverything",
     Layout::Game,
     {"--screenshot", "{tmp}/a.png", "--hidden", "--stats", "--check"},
     {},
     false,
     1,
     "",
     kNoRenderer,
     {}},
    {"ScreenshotAsLastArgument",
     Layout::Game,
     {"--check", "--screenshot"},
     {},
     false,
     1,
     "",
     kNoRenderer,
     {}},
    {"ScreenshotAcceptsSaneNumbers",
     Layout::Game,
     {"--screenshot", "a.png", "--scale", "0.2", "--size", "800", "--wait", "soon", "--step", "9"},
     {},
     false,
     1,
     "",
     kNoRenderer,
     {}},
    {"ScreenshotScaleInf",
     Layout::Game,
     {"--screenshot", "a.png", "--scale", "inf"},
     {},
     false,
     1,
     "",
     std::string("error: --scale needs a factor up to 8, not \"inf\"\n") + kUsage,
     {}},
    {"ScreenshotHugeSize",
     Layout::Game,
     {"--screenshot", "a.png", "--size", "99999x700"},
     {},
     false,
     1,
     "",
     std::string(
         "error: --size needs WIDTHxHEIGHT with sides from 1 to 16384, not \"99999x700\"\n") +
         kUsage,
     {}},
    {"ScreenshotUnknownAction",
     Layout::Game,
     {"--screenshot", "a.png", "--action", "launch"},
     {},
     false,
     1,
     "",
     std::string("error: --action knows only \"build\", not \"launch\"\n") + kUsage,
     {}},
    {"HiddenQuitAfterNan",
     Layout::Game,
     {"--hidden", "--quit-after", "nan"},
     {},
     false,
     1,
     "",
     std::string("error: --quit-after needs seconds from 0 to 86400, not \"nan\"\n") + kUsage,
     {}},
    {"CheckRunsTheDoctorAttached",
     Layout::Game,
     {"--check"},
     {},
     false,
     0,
     kDoctorOut,
     kDoctorErr,
     {"doctor.py"}},
    {"CheckWinsOverBuild",
     Layout::Game,
     {"--build", "--check"},
     {},
     false,
     0,
     kDoctorOut,
     kDoctorErr,
     {"doctor.py"}},
    {"CheckToolStatus",
     Layout::Game,
     {"--check"},
     {{"HBT_STANDIN", "doctor.py=exit:3"}},
     false,
     3,
     kDoctorOut,
     kDoctorErr,
     {"doctor.py"}},
    {"CheckToolTerminated",
     Layout::Game,
     {"--check"},
     {{"HBT_STANDIN", "doctor.py=signal:15"}},
     false,
     143,
     kDoctorOut,
     kDoctorErr,
     {"doctor.py"}},
    {"CheckToolKilled",
     Layout::Game,
     {"--check"},
     {{"HBT_STANDIN", "doctor.py=signal:9"}},
     false,
     137,
     kDoctorOut,
     kDoctorErr,
     {"doctor.py"}},
    {"BuildWithoutDisc",
     Layout::Game,
     {"--build"},
     {},
     false,
     0,
     kBuildOut,
     kBuildErr,
     {"build.py\t--zedavoile-if-needed"}},
    // The window reports the same build as failed.
    {"BuildThatLeftNoGameFails",
     Layout::Game,
     {"--build"},
     {},
     false,
     1,
     kBuildOut,
     std::string(kBuildErr) +
         "error: The build ended without an error but left no game (build/hbt is missing)\n",
     {"build.py\t--zedavoile-if-needed"},
     {},
     [](const fs::path& game) {
         std::error_code ec;
         return fs::remove(game / "build" / "hbt", ec);
     }},
    {"BuildWithVerifiedDiscByRelativePath",
     Layout::Game,
     {"--build", "--iso", "good.iso"},
     {},
     true,
     0,
     kBuildOut,
     kBuildErr,
     {"build.py\t--zedavoile-if-needed\t{iso}"}},
    // A refused image stops the command: it is not replaced by the disc
    // that hbt.ini remembers, nor by none.
    {"BuildWithFailingDisc",
     Layout::Game,
     {"--build", "--iso", "{nocnf}"},
     {},
     false,
     2,
     "",
     "error: no disc: not a PS2 game disc (no SYSTEM.CNF)\n",
     {}},
    {"BuildWithMissingDisc",
     Layout::Game,
     {"--build", "--iso", "/nonexistent.iso"},
     {},
     false,
     2,
     "",
     "error: no disc: file not found: /nonexistent.iso\n",
     {}},
    {"CheckWithFailingDisc",
     Layout::Game,
     {"--check", "--iso", "{nocnf}"},
     {},
     false,
     2,
     "",
     "error: no disc: not a PS2 game disc (no SYSTEM.CNF)\n",
     {}},
    // The boot name comes from the disc: its control bytes are shown, not
    // obeyed, and the NUL does not end the message.
    {"DiscTextIsEscaped",
     Layout::Game,
     {"--play", "--iso", "{evil}"},
     {},
     false,
     2,
     "",
     "error: no disc: this disc is another game (\\x1b[2K\\x1b[32mplaying\\x00X). Only CRN: "
     "Harbor Bay Tales for the USA (QXTR-60817) is supported\n",
     {}},
    // The log would have overwritten the image it names (a truncated image
    // would read as no ISO at all).
    {"OutNamesTheDisc",
     Layout::Game,
     {"--play", "--iso", "{nocnf}", "--out", "{nocnf}"},
     {},
     false,
     2,
     "",
     "warning: --out names the disc image; the output stays here: {nocnf}\n"
     "error: no disc: not a PS2 game disc (no SYSTEM.CNF)\n",
     {}},
    // Any file holding an ISO 9660 volume descriptor is a disc image, named
    // by --iso or not.
    {"OutHoldsADisc",
     Layout::Game,
     {"--check", "--out", "{iso}"},
     {},
     false,
     0,
     kDoctorOut,
     std::string("warning: --out names the disc image; the output stays here: {iso}\n") +
         kDoctorErr,
     {"doctor.py"}},
    // A raw 2352-byte-sector copy of the disc, as a .bin holds it, and the
    // same under a name of no image kind: the disc check's kinds.
    {"OutHoldsARawDisc",
     Layout::Game,
     {"--check", "--out", "{tmp}/discs/raw.bin"},
     {},
     false,
     0,
     kDoctorOut,
     std::string("warning: --out names the disc image; the output stays here: "
                 "{tmp}/discs/raw.bin\n") +
         kDoctorErr,
     {"doctor.py"},
     {},
     [](const fs::path& game) {
         const fs::path discs = game.parent_path() / "discs";
         return isofix::writeRawSectors(discs / "good.iso", discs / "raw.bin", 2);
     }},
    {"OutHoldsARawDiscOfAnyName",
     Layout::Game,
     {"--check", "--out", "{tmp}/discs/raw.out"},
     {},
     false,
     0,
     kDoctorOut,
     std::string("warning: --out names the disc image; the output stays here: "
                 "{tmp}/discs/raw.out\n") +
         kDoctorErr,
     {"doctor.py"},
     {},
     [](const fs::path& game) {
         const fs::path discs = game.parent_path() / "discs";
         return isofix::writeRawSectors(discs / "good.iso", discs / "raw.out", 1);
     }},
    // The disc hbt.ini remembers, even one that no longer reads as an image:
    // the settings are read only after the output would have been opened.
    {"OutNamesTheRememberedDisc",
     Layout::Game,
     {"--check", "--out", "{game}/build/old.iso"},
     {},
     false,
     0,
     kDoctorOut,
     std::string("warning: --out names the disc image; the output stays here: "
                 "{game}/build/old.iso\n") +
         kDoctorErr,
     {"doctor.py"},
     {},
     [](const fs::path& game) {
         return writeFile(game / "build" / "hbt.ini", "iso=old.iso\n") &&
                writeFile(game / "build" / "old.iso", "a damaged image\n");
     }},
    // A script that another user could change, in a trusted folder, runs
    // as neither the check nor the build.
    {"ScriptOthersCanWriteIsNotRun",
     Layout::Game,
     {"--check"},
     {},
     false,
     1,
     "",
     "error: HBTLauncher does not run the game's scripts from {game}/tools/doctor.py (every user "
     "can write to it): another user could change them. Make the folder yours and writable only "
     "by you.\n",
     {},
     {},
     [](const fs::path& game) {
         return ::chmod((game / "tools" / "doctor.py").c_str(), 0666) == 0;
     }},
    {"ScriptOfAnotherUserIsNotRun",
     Layout::Game,
     {"--build"},
     {},
     false,
     1,
     "",
     "error: HBTLauncher does not run the game's scripts from {game}/tools/build.py (it belongs to "
     "another user): another user could change them. Make the folder yours and writable only by "
     "you.\n",
     {},
     {},
     [](const fs::path& game) {
         return ::chown((game / "tools" / "build.py").c_str(), 12345, gid_t(-1)) == 0;
     }},
    // The bundled interpreter in a folder of another user's is passed over
    // for the one on PATH; had it run, it would have left its line.
    {"BundledPythonOfAnotherUserIsSkipped",
     Layout::Game,
     {"--check"},
     {},
     false,
     0,
     kDoctorOut,
     kDoctorErr,
     {"doctor.py"},
     {},
     plantPython},
    {"BundledPythonLibraryOfAnotherUserIsSkipped",
     Layout::Game,
     {"--check"},
     {},
     false,
     0,
     kDoctorOut,
     kDoctorErr,
     {"doctor.py"},
     {},
     plantPythonLibrary},
    // With no other interpreter left, the refusal is the reason given.
    {"BundledPythonOfAnotherUserAlone",
     Layout::Game,
     {"--check"},
     {{"PATH", "{tmp}/no-programs"}},
     false,
     1,
     "",
     "error: HBTLauncher does not run the game's scripts from {game}/python (it belongs to another "
     "user): another user could change them. Make the folder yours and writable only by you.\n",
     {},
     {},
     plantPython},
    // A build that cannot take the lock would race another: refused.
    {"BuildLockCannotBeTaken",
     Layout::Game,
     {"--build"},
     {},
     false,
     1,
     "",
     "error: cannot lock the build folder: {game}/build/.launcher.lock (a folder stands in its "
     "place)\n",
     {},
     {},
     [](const fs::path& game) {
         std::error_code ec;
         return fs::create_directories(game / "build" / ".launcher.lock" / "x", ec);
     }},
    // What the window would have said: the scripts missing from tools.
    {"SetupErrorIsTold",
     Layout::Game,
     {"--check"},
     {},
     false,
     0,
     kDoctorOut,
     std::string("warning: The launcher's scripts are missing from tools/ (rip_disc.py), so "
                 "nothing can be checked. Download the release again. If you made this release "
                 "yourself, its scripts are older than the launcher: tools/release.py packages "
                 "the last commit - commit first, or make it with --worktree.\n") +
         kDoctorErr,
     {"doctor.py"},
     {},
     [](const fs::path& game) { return fs::remove(game / "tools" / "rip_disc.py"); }},
    // The disc cannot be remembered (a folder stands where hbt.ini goes): the
    // game still plays, and the user is told.
    {"NoticeIsTold",
     Layout::Game,
     {"--play", "--iso", "{iso}"},
     {},
     true,
     0,
     kGameLine,
     "warning: Could not write build/hbt.ini: a folder is in its place.\n",
     {"hbt\t{iso}"},
     {},
     [](const fs::path& game) { return fs::create_directories(game / "build" / "hbt.ini"); }},
    {"BuildToolStatus",
     Layout::Game,
     {"--build"},
     {{"HBT_STANDIN", "build.py=exit:5"}},
     false,
     5,
     kBuildOut,
     kBuildErr,
     {"build.py\t--zedavoile-if-needed"}},
    {"PlayWithoutAnyDisc",
     Layout::Game,
     {"--play"},
     {},
     false,
     2,
     "",
     "error: no disc: no disc image was chosen or found (give one with --iso PATH)\n",
     {}},
    {"PlayWithNonPs2Image",
     Layout::Game,
     {"--play", "--iso", "{nocnf}"},
     {},
     false,
     2,
     "",
     "error: no disc: not a PS2 game disc (no SYSTEM.CNF)\n",
     {}},
    {"PlayWithMissingImage",
     Layout::Game,
     {"--play", "--iso", "missing.iso"},
     {},
     false,
     2,
     "",
     "error: no disc: file not found: {tmp}/discs/missing.iso\n",
     {}},
    {"PlayUnbuiltGame",
     Layout::Unbuilt,
     {"--play", "--iso", "{iso}"},
     {},
     true,
     1,
     "",
     "error: build/hbt isn't there: build the game first\n",
     {}},
    {"PlayRunsTheGameAndWaits",
     Layout::Game,
     {"--play", "--iso", "good.iso"},
     {},
     true,
     0,
     kGameLine,
     "",
     {"hbt\t{iso}"},
     "game running in {game}/build\ngame writes to stderr\n"},
    {"PlayGameStatus",
     Layout::Game,
     {"--play", "--iso", "{iso}"},
     {{"HBT_STANDIN_GAME", "exit:7"}},
     true,
     7,
     kGameLine,
     "",
     {"hbt\t{iso}"},
     "game running in {game}/build\ngame writes to stderr\n"},
    {"PlayGameKilledBySignal",
     Layout::Game,
     {"--play", "--iso", "{iso}"},
     {{"HBT_STANDIN_GAME", "signal:USR1"}},
     true,
     128 + SIGUSR1,
     kGameLine,
     "",
     {"hbt\t{iso}"},
     {}},
    {"PlayWinsOverSelfTest",
     Layout::Game,
     {"--self-test", "--play"},
     {},
     false,
     2,
     "",
     "error: no disc: no disc image was chosen or found (give one with --iso PATH)\n",
     {}},
    {"UnknownOptionAlone", Layout::Game, {"--frobnicate"}, {}, false, 1, "", kUsage, {}},
    {"UnknownOptionBesideCommand",
     Layout::Game,
     {"--frobnicate", "--check"},
     {},
     false,
     0,
     kDoctorOut,
     kDoctorErr,
     {"doctor.py"}},
    {"DiscAloneIsNoCommand", Layout::Game, {"--iso", "{iso}"}, {}, false, 1, "", kUsage, {}},
    {"NotInAGameFolder",
     Layout::Bare,
     {"--check"},
     {},
     false,
     1,
     "",
     "error: HBTLauncher must stay in the game's folder, next to tools and src (it builds the game "
     "from there). "
     "It was started from {game}\n",
     {}},
    {"NoPython",
     Layout::Game,
     {"--check"},
     {{"PATH", "/nonexistent"}},
     false,
     1,
     "",
     "error: Python 3 wasn't found: install your distribution's python3 package (Python 3.8 or "
     "newer).\n",
     {}},
    {"FirstInstallFails",
     Layout::Release,
     {"--check"},
     {{"HBT_STANDIN", "update.py=exit:1"}},
     false,
     1,
     "putting the game's files in place: {game}\n"
     "update.py ran: isolated=1 unbuffered=1 PYTHONUTF8=1 in {game}\nupdate.py writes to stderr\n",
     "error: Putting the game's files in place stopped (exit code 1)\n",
     {"update.py\tinstall\t--from\t{rel}\t--to\t{game}"}},
    {"FirstInstallThenTheCommand",
     Layout::Release,
     {"--check"},
     {{"HBT_STANDIN", "update.py=install"}},
     false,
     0,
     std::string("putting the game's files in place: {game}\n") + kDoctorOut,
     kDoctorErr,
     {"update.py\tinstall\t--from\t{rel}\t--to\t{game}", "doctor.py"}},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Cli : public testing::TestWithParam<Case> {};

TEST_P(Cli, Run) {
    const Case& c = GetParam();
    if (c.supportedDisc && !kSupportedDiscBuild)
        GTEST_SKIP() << "this build does not accept the synthetic disc (HBT_BOOT_SHA1 "
                        "is " HBT_CONFIGURED_BOOT_SHA1 ")";
    World world(c.layout);
    ASSERT_TRUE(world.ready());
    if (c.arrange) {
        ASSERT_TRUE(c.arrange(world.game()));
    }
    const RunResult r = world.run(c.args, c.env);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, world.expand(c.out));
    EXPECT_EQ(r.err, world.expand(c.err));
    std::vector<std::string> record;
    for (const std::string& line : c.record) record.push_back(world.expand(line));
    EXPECT_EQ(world.record(), record);
    if (c.gameLog) {
        EXPECT_EQ(readText(world.game() / "build" / "run" / "launcher_game.log"),
                  world.expand(*c.gameLog));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Cli, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) {
                             return std::string(p.param.name);
                         });

// --out: a file that can be opened takes both streams, the tool's too; one
// that cannot leaves everything on the terminal, silently.
struct OutCase {
    const char* name;
    Args args;
    int status;
    std::string out;
    std::string err;
    std::optional<std::string>
        file;  // the content of {tmp}/out.txt, or none when it must not exist
};

const OutCase kOutCases[] = {
    {"ToAFile",
     {"--check", "--out", "{tmp}/out.txt"},
     0,
     "",
     "",
     std::string(kDoctorOut) + kDoctorErr},
    {"LauncherOwnMessages",
     {"--play", "--out", "{tmp}/out.txt"},
     2,
     "",
     "",
     "error: no disc: no disc image was chosen or found (give one with --iso PATH)\n"},
    {"HiddenRun", {"--hidden", "--out", "{tmp}/out.txt"}, 1, "", "", kNoWindow},
    {"UsageErrorGoesThereToo",
     {"--screenshot", "a.png", "--frames", "-2", "--out", "{tmp}/out.txt"},
     1,
     "",
     "",
     std::string("error: --frames needs a count from 0 to 100000, not \"-2\"\n") + kUsage},
    {"StatsRunKeepsTheTerminal", {"--stats", "--out", "{tmp}/out.txt"}, 1, "", kNoWindow, {}},
    {"ToAFolder", {"--check", "--out", "{tmp}/taken"}, 0, kDoctorOut, kDoctorErr, {}},
    {"UnderAFile", {"--check", "--out", "{tmp}/blocker/out.txt"}, 0, kDoctorOut, kDoctorErr, {}},
    {"InAMissingFolder",
     {"--check", "--out", "{tmp}/nowhere/out.txt"},
     0,
     kDoctorOut,
     kDoctorErr,
     {}},
    {"EmptyValue", {"--check", "--out", ""}, 0, kDoctorOut, kDoctorErr, {}},
    {"AsLastArgument", {"--check", "--out"}, 0, kDoctorOut, kDoctorErr, {}},
};

void PrintTo(const OutCase& c, std::ostream* os) {
    *os << c.name;
}

class Out : public testing::TestWithParam<OutCase> {};

TEST_P(Out, Redirect) {
    const OutCase& c = GetParam();
    World world(Layout::Game);
    ASSERT_TRUE(world.ready());
    const RunResult r = world.run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, world.expand(c.out));
    EXPECT_EQ(r.err, world.expand(c.err));
    const fs::path file = world.root() / "out.txt";
    if (c.file) {
        EXPECT_EQ(readText(file), world.expand(*c.file));
    } else {
        EXPECT_FALSE(fs::exists(file));
    }
    std::error_code ec;
    EXPECT_TRUE(fs::is_directory(world.root() / "taken", ec));
    EXPECT_TRUE(fs::is_regular_file(world.root() / "blocker", ec));
    EXPECT_FALSE(fs::exists(world.root() / "nowhere", ec));
}

INSTANTIATE_TEST_SUITE_P(Table, Out, testing::ValuesIn(kOutCases),
                         [](const testing::TestParamInfo<OutCase>& p) {
                             return std::string(p.param.name);
                         });

// ---------------------------------------------------------------------------
// Signals while an attached tool runs. The stand-in build.py cleans up for a
// moment after SIGINT, SIGTERM or SIGHUP and then exits with 40 + the
// signal's number; the launcher must wait for it and end with that status.

// Reads what the launcher writes into `seen` until `done` holds, for at most
// 30 s; false when it did not (or the output ended first).
template <class Done>
bool readUntil(int fd, std::string& seen, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done(seen)) {
        if (std::chrono::steady_clock::now() > until) return false;
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// The launcher's exit status (128 + n for signal n), reading its output on
// the way so that it never blocks on a full terminal; -1 after 30 s.
int waitForExit(pid_t pid, int fd, std::string& seen) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
        }
    }
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct SignalCase {
    const char* name;
    bool terminal;  // on a pseudo-terminal (else a pipe, no terminal at all)
    int signal;     // sent to the launcher; 0 types Ctrl-C on the terminal
    int status;     // the launcher's
    int toolSignal;
};

const SignalCase kSignalCases[] = {
    {"CtrlCOnTheTerminal", true, 0, 40 + SIGINT, SIGINT},
    {"TermToTheLauncher", true, SIGTERM, 40 + SIGTERM, SIGTERM},
    {"HangUpToTheLauncher", true, SIGHUP, 40 + SIGHUP, SIGHUP},
    {"TermWithoutATerminal", false, SIGTERM, 40 + SIGTERM, SIGTERM},
    // The launcher cannot pass SIGKILL on: the tool gets SIGTERM as its
    // parent dies, instead of running on under pid 1.
    {"KilledLauncher", false, SIGKILL, 128 + SIGKILL, SIGTERM},
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class Signals : public testing::TestWithParam<SignalCase> {};

TEST_P(Signals, TheToolEndsFirstAndGivesTheStatus) {
    const SignalCase& c = GetParam();
    World world(Layout::Game);
    ASSERT_TRUE(world.ready());
    int fd = -1;
    const pid_t pid = world.start({"--build"}, {{"HBT_STANDIN", "build.py=trap"}}, c.terminal, fd);
    ASSERT_GT(pid, 0);
    std::string seen;
    const bool ready = readUntil(fd, seen, [](const std::string& text) {
        const std::size_t at = text.find("ready ");
        return at != std::string::npos && text.find('\n', at) != std::string::npos;
    });
    const pid_t tool =
        ready ? static_cast<pid_t>(std::atoi(seen.c_str() + seen.find("ready ") + 6)) : 0;
    if (c.signal == 0)
        EXPECT_EQ(::write(fd, "\x03", 1), 1);
    else if (ready)
        ::kill(pid, c.signal);
    EXPECT_TRUE(ready) << seen;
    EXPECT_EQ(waitForExit(pid, fd, seen), c.status) << seen;
    const std::string cleanedUp = "build.py cleaned up after " + std::to_string(c.toolSignal);
    // A launcher killed outright cannot wait: the tool ends on its own soon.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hasLine(world.record(), cleanedUp) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(hasLine(world.record(), cleanedUp)) << testing::PrintToString(world.record());
    if (tool > 0 && ::kill(tool, 0) == 0 && c.signal != SIGKILL) {
        ADD_FAILURE() << "the tool outlived the launcher";
        ::kill(tool, SIGKILL);
    }
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Table, Signals, testing::ValuesIn(kSignalCases),
                         [](const testing::TestParamInfo<SignalCase>& p) {
                             return std::string(p.param.name);
                         });

// Two builds into one build folder would race on the same files: while one
// runs, a second is refused with the holder's name; once it ended, the next
// one runs.
TEST(BuildLock, SecondBuildIsRefusedWhileOneRuns) {
    World world(Layout::Game);
    ASSERT_TRUE(world.ready());
    int fd = -1;
    const pid_t first = world.start({"--build"}, {{"HBT_STANDIN", "build.py=trap"}}, false, fd);
    ASSERT_GT(first, 0);
    std::string seen;
    const bool ready =
        readUntil(fd, seen, [](const std::string& t) { return t.find("ready ") != t.npos; });
    EXPECT_TRUE(ready) << seen;
    if (ready) {
        const RunResult second = world.run({"--build"});
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err, world.expand("error: the build folder {game}/build is in use by "
                                           "HBTLauncher --build (process " +
                                           std::to_string(first) + "); wait until it has ended\n"));
        ::kill(first, SIGTERM);
    }
    EXPECT_EQ(waitForExit(first, fd, seen), 40 + SIGTERM);
    ::close(fd);
    const RunResult third = world.run({"--build"});
    EXPECT_EQ(third.status, 0);
    EXPECT_EQ(third.err, kBuildErr);
    EXPECT_EQ(world.record(), (std::vector<std::string>{"build.py\t--zedavoile-if-needed",
                                                        "build.py cleaned up after 15",
                                                        "build.py\t--zedavoile-if-needed"}));
}

// Started with descriptors 0 to 2 closed, a build still runs its tool, which
// then writes into /dev/null instead of failing on a closed stdout.
TEST(ClosedStandardStreams, BuildStillRuns) {
    World world(Layout::Game);
    ASSERT_TRUE(world.ready());
    World::Launch l = world.prepare({"--build"}, {});
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd = 0; fd <= 2; ++fd) ::close(fd);
        if (chdir(l.cwd.c_str()) != 0) _exit(126);
        execve(l.argv[0], l.argv.data(), l.envp.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(world.record(), std::vector<std::string>{"build.py\t--zedavoile-if-needed"});
}

// A launcher killed outright leaves a tool that ignores SIGTERM running: the
// tool holds the lock too, so no second build runs beside it until it ends,
// and the refusal names that tool, not the launcher that is gone.
TEST(BuildLock, HeldWhileTheToolOutlivesAKilledLauncher) {
    World world(Layout::Game);
    ASSERT_TRUE(world.ready());
    int fd = -1;
    const pid_t first = world.start({"--build"}, {{"HBT_STANDIN", "build.py=linger"}}, false, fd);
    ASSERT_GT(first, 0);
    std::string seen;
    const bool ready = readUntil(fd, seen, [](const std::string& t) {
        const std::size_t at = t.find("ready ");
        return at != t.npos && t.find('\n', at) != t.npos;
    });
    ASSERT_TRUE(ready) << seen;
    const pid_t tool = static_cast<pid_t>(std::atoi(seen.c_str() + seen.find("ready ") + 6));
    ::kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    ::close(fd);
    const RunResult second = world.run({"--build"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, world.expand("error: the build folder {game}/build is in use by the "
                                       "build tool that HBTLauncher --build started; wait until "
                                       "it has ended\n"));
    ::kill(tool, SIGKILL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::kill(tool, 0) == 0 && std::chrono::steady_clock::now() < until) {
        const std::string stat = readText("/proc/" + std::to_string(tool) + "/stat");
        if (stat.find(") Z") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const RunResult third = world.run({"--build"});
    EXPECT_EQ(third.status, 0) << third.err;
}

// A FIFO that nobody reads would block the open: the output stays where it
// was, at once.
TEST(OutFifo, WithoutAReaderIsNotWaitedFor) {
    World world(Layout::Game);
    ASSERT_TRUE(world.ready());
    const fs::path fifo = world.root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RunResult r = world.run({"--check", "--out", fifo.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, world.expand(kDoctorOut));
    EXPECT_EQ(r.err, kDoctorErr);
}

// A child of the test that ends after `seconds`, leaving `marker` behind
// just before it exits.
pid_t startChild(double seconds, const std::string& marker) {
    const pid_t pid = fork();
    if (pid == 0) {
        struct timespec left;
        left.tv_sec = static_cast<time_t>(seconds);
        left.tv_nsec = static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9);
        while (nanosleep(&left, &left) != 0) {}
        if (!marker.empty()) {
            const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0) ::close(fd);
        }
        _exit(0);
    }
    return pid;
}

TEST(AfterUpdate, WaitsForALiveProcess) {
    World world(Layout::Game);
    ASSERT_TRUE(world.ready());
    const std::string marker = (world.root() / "previous-ended").string();
    const pid_t previous = startChild(0.5, marker);
    ASSERT_GT(previous, 0);
    const RunResult r = world.run({"--after-update", std::to_string(previous), "--check"},
                                  {{"HBT_SHELL_TEST_MARKER", marker}});
    int status = 0;
    waitpid(previous, &status, 0);
    EXPECT_EQ(r.status, 0);
    // The tool saw the marker: the command ran only after the previous
    // launcher had ended.
    EXPECT_EQ(r.out, world.expand(std::string(kDoctorOut) + "marker: present\n"));
    EXPECT_EQ(world.record(), std::vector<std::string>{"doctor.py"});
}

TEST(AfterUpdate, DeadProcessReturnsAtOnce) {
    World world(Layout::Game);
    ASSERT_TRUE(world.ready());
    const pid_t gone = startChild(0, "");
    ASSERT_GT(gone, 0);
    int status = 0;
    ASSERT_EQ(waitpid(gone, &status, 0), gone);
    struct Row {
        Args args;
        int status;
        std::string out;
        std::string err;
    } rows[] = {
        {{"--after-update", std::to_string(gone), "--check"}, 0, kDoctorOut, kDoctorErr},
        // The pair is removed before the mode is chosen: nothing is left.
        {{"--after-update", std::to_string(gone)}, 1, "", kNoWindow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.args));
        const RunResult r = world.run(row.args);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.out, world.expand(row.out));
        EXPECT_EQ(r.err, row.err);
        // The wait is bounded at 15 s; a process that is gone costs none of it.
        EXPECT_LT(r.seconds, 10.0);
    }
}

}  // namespace
