// The command line and the headless modes. Everything here runs on the main
// thread; the tool or game that a headless mode waits for runs on its own.
#include "shell/cli.h"

#include "launcher/app.h"
#include "launcher/build_lock.h"
#include "launcher/disc.h"
#include "launcher/process.h"
#include "platform/sysutil.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// Screen specs of --step 0 to 6.
constexpr const char* kStepScreens[] = {"setup:folder", "setup:disc",  "setup:tools",
                                        "setup:game",   "sheet:saves", "sheet:settings",
                                        "sheet:help"};

// --play when no image was given, remembered or found: there is no verdict
// whose reason could be shown.
constexpr const char* kNoDiscChosen =
    "no disc image was chosen or found (give one with --iso PATH)";

std::string badValue(std::string_view option, const char* wanted, const std::string& value) {
    return std::string(option) + " needs " + wanted + ", not \"" + value + "\"";
}

// A decimal option that keeps `field` when its value is empty.
bool readSeconds(const std::vector<std::string>& args, std::string_view option, double limit,
                 const char* wanted, double& field, std::string& error) {
    const std::string value = optionValue(args, option);
    if (value.empty()) return true;
    const double v = readDecimal(value);
    if (!std::isfinite(v) || v < 0 || v > limit) {
        error = badValue(option, wanted, value);
        return false;
    }
    field = v;
    return true;
}

// One %d of scanf: blanks, an optional sign, at least one digit. Saturates
// instead of overflowing; every caller bounds the result far below.
bool scanInt(const std::string& text, std::size_t& pos, long long& out) {
    std::size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
    long long v = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        if (v < 1000000000000LL) v = v * 10 + (text[p] - '0');
    out = negative ? -v : v;
    pos = p;
    return true;
}

// --size as the pattern "%dx%d" reads it: a side that is not there keeps its
// default; a side that is there must fit a real window.
bool readSize(const std::vector<std::string>& args, ScreenshotOptions& shot, std::string& error) {
    const std::string value = optionValue(args, "--size");
    if (value.empty()) return true;
    const char* wanted = "WIDTHxHEIGHT with sides from 1 to 16384";
    std::size_t pos = 0;
    long long side = 0;
    if (!scanInt(value, pos, side)) return true;
    if (side < 1 || side > kMaxSide) {
        error = badValue("--size", wanted, value);
        return false;
    }
    shot.width = static_cast<int>(side);
    if (pos >= value.size() || value[pos] != 'x') return true;
    ++pos;
    if (!scanInt(value, pos, side)) return true;
    if (side < 1 || side > kMaxSide) {
        error = badValue("--size", wanted, value);
        return false;
    }
    shot.height = static_cast<int>(side);
    return true;
}

// The exit status of the process for a tool's or the game's result.
int processStatus(int code) {
    return code < 0 || code > 255 ? 255 : code;
}

// One line: a fixed prefix and a text that came from outside, escaped.
void printLine(std::FILE* to, const char* prefix, std::string_view text) {
    const std::string safe = printable(text);
    std::fputs(prefix, to);
    std::fwrite(safe.data(), 1, safe.size(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// What the window would show as a toast or a setup notice, for a run that
// has no window. Each notice once.
void printNotices(const App& app, Notice& shown) {
    if (app.notice.text.empty()) return;
    if (app.notice.text == shown.text && app.notice.time == shown.time) return;
    shown = app.notice;
    printLine(stderr, "warning: ", app.notice.text);
}

// A packaged release puts the game's files in place on its first start; the
// headless command needs them. False, after telling why, when that failed.
bool waitForFirstInstall(App& app) {
    if (app.task && app.task->kind == kInstallKind && !app.task->done)
        printLine(stdout, "putting the game's files in place: ", app.installDir.native());
    while (app.task) {
        const Task& t = *app.task;
        if (t.kind != kInstallKind || t.done) {
            for (const std::string& line : t.log) printLine(stdout, "", line);
            printLine(stderr, "error: ", t.message);
            return false;
        }
        app.poll(platform::now());
        platform::sleepSeconds(0.02);
    }
    return true;
}

int play(App& app) {
    if (!app.disc.ok) {
        const std::string why = app.discChecked ? app.disc.message : std::string(kNoDiscChosen);
        printLine(stderr, "error: no disc: ", why);
        return 2;
    }
    std::string error;
    if (!app.launchGame(error)) {
        printLine(stderr, "error: ", error);
        return 1;
    }
    printLine(stdout, "playing; the game's output: ", app.gameLog.native());
    return app.game ? app.game->wait() : -1;
}

enum class Command { None, Check, Build, Play, SelfTest };

Command chooseCommand(const std::vector<std::string>& args) {
    if (hasOption(args, "--check")) return Command::Check;
    if (hasOption(args, "--build")) return Command::Build;
    if (hasOption(args, "--play")) return Command::Play;
    if (hasOption(args, "--self-test")) return Command::SelfTest;
    return Command::None;
}

// The tools and the game run in other folders than the launcher: a relative
// path must name the file the user meant there too.
fs::path absoluteOr(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    return ec ? fs::path(path) : absolute;
}

int runHeadless(const std::vector<std::string>& args) {
    const Command command = chooseCommand(args);
    // Destroyed on return: what it runs in the background stops with it, a
    // game started detached goes on.
    auto app = std::make_unique<App>();
    // Only the self-test looks at the App's own PC check; the other commands
    // never poll, and its output would pile up unread.
    app->backgroundCheck = command == Command::SelfTest;
    std::string error;
    if (!app->init(error)) {
        printLine(stderr, "error: ", error);
        return 1;
    }
    if (!waitForFirstInstall(*app)) return 1;

    // The self-test reports the setup itself; the commands say what the
    // window would have shown.
    const bool tellsNotices = command != Command::SelfTest && command != Command::None;
    Notice shown;
    if (tellsNotices) {
        if (!app->setupError.empty()) printLine(stderr, "warning: ", app->setupError);
        printNotices(*app, shown);
    }

    const std::string iso = optionValue(args, "--iso");
    if (!iso.empty()) {
        app->setIso(absoluteOr(iso), false);
        if (tellsNotices) printNotices(*app, shown);
        // A refused image is not replaced by the one remembered in hbt.ini.
        if (!app->disc.ok && tellsNotices) {
            printLine(stderr, "error: no disc: ", app->disc.message);
            return 2;
        }
    }

    if (command == Command::Check || command == Command::Build) {
        const char* script = command == Command::Check ? "doctor.py" : "build.py";
        if (const std::string refused = untrustedScript(scriptPath(app->installDir, script));
            !refused.empty()) {
            printLine(stderr, "error: ", refused);
            return 1;
        }
    }
    switch (command) {
    case Command::Check: return runTool(toolCommand(*app, "doctor.py"), app->installDir);
    case Command::Build: {
        // A second build into the same folder would race on the same files.
        BuildDirLock lock;
        if (!lock.take(app->buildDir, "HBTLauncher --build", error)) {
            printLine(stderr, "error: ", error);
            return 1;
        }
        std::vector<std::string> toolArgs = toolCommand(*app, "build.py");
        toolArgs.push_back("--zedavoile-if-needed");
        if (app->disc.ok) toolArgs.push_back(app->isoPath.string());
        const int status = runTool(toolArgs, app->installDir, lock.descriptor());
        // As in the window: a build that says it succeeded but left no game
        // failed.
        if (status != 0) return status;
        if (const std::string missing = missingTaskOutput("build", app->buildDir);
            !missing.empty()) {
            printLine(stderr, "error: ", missing);
            return 1;
        }
        return 0;
    }
    case Command::Play: return play(*app);
    case Command::SelfTest: return selfTest(*app, !iso.empty());
    case Command::None: break;
    }
    std::fputs(kUsage, stderr);
    return 1;
}

// True when `out` and `other` name one file.
bool sameFile(const std::string& out, const fs::path& other) {
    if (out.empty() || other.empty()) return false;
    struct stat a {
    }, b{};
    if (::stat(out.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `out` names a disc image that truncating it for the output would
// destroy: the one --iso names, the one hbt.ini remembers (looked up here,
// before any mode has read the settings), or any file the disc check takes
// for an image (which covers a disc the search would find).
bool namesADisc(const std::string& out, const std::vector<std::string>& args) {
    if (out.empty()) return false;
    if (sameFile(out, optionValue(args, "--iso")) || isDiscImage(out)) return true;
    App layout;
    std::string ignored;
    return layout.locate(ignored) && sameFile(out, layout.rememberedIso());
}

// The signals of an attached tool's run (see runTool). The tool's id, for
// the handler, which may run on any thread.
std::atomic<pid_t> attachedTool{0};
volatile sig_atomic_t signalBeforeStart = 0;
static_assert(std::atomic<pid_t>::is_always_lock_free);

extern "C" void passOnToTool(int sig) {
    const pid_t tool = attachedTool.load();
    if (tool > 0)
        ::kill(tool, sig);
    else
        signalBeforeStart = sig;
}

// The terminal's own signals reach the tool directly (it shares the
// launcher's process group); the launcher outlives them and waits.
extern "C" void outlast(int) {}

// Installs the handlers for one tool run and puts the old ones back. Caught
// rather than ignored, so that exec gives the tool the default actions; a
// signal the launcher was started with ignored stays ignored for both, as
// with system(3). The tool keeps the launcher's process group, so that job
// control (Ctrl-Z, fg, a job in the background) treats the two as one, and
// signals go to the tool alone: the group would hold the launcher and, in a
// script, the shell that started it.
class AttachedRun {
public:
    AttachedRun() {
        signalBeforeStart = 0;
        for (std::size_t i = 0; i < kCount; ++i) {
            struct sigaction now {};
            sigemptyset(&now.sa_mask);
            now.sa_flags = SA_RESTART;
            now.sa_handler = kSignals[i].handler;
            installed[i] = ::sigaction(kSignals[i].number, nullptr, &old[i]) == 0 &&
                           old[i].sa_handler != SIG_IGN &&
                           ::sigaction(kSignals[i].number, &now, nullptr) == 0;
        }
    }
    ~AttachedRun() {
        attachedTool.store(0);
        for (std::size_t i = 0; i < kCount; ++i)
            if (installed[i]) ::sigaction(kSignals[i].number, &old[i], nullptr);
    }
    AttachedRun(const AttachedRun&) = delete;
    AttachedRun& operator=(const AttachedRun&) = delete;

    void started(pid_t tool) {
        attachedTool.store(tool);
        // A SIGTERM or SIGHUP that came while the tool was being started.
        if (const int sig = signalBeforeStart; sig != 0) ::kill(tool, sig);
    }

private:
    struct Row {
        int number;
        void (*handler)(int);
    };
    static constexpr Row kSignals[] = {
        {SIGINT, outlast}, {SIGQUIT, outlast}, {SIGTERM, passOnToTool}, {SIGHUP, passOnToTool}};
    static constexpr std::size_t kCount = sizeof kSignals / sizeof kSignals[0];
    struct sigaction old[kCount] {};
    bool installed[kCount]{};
};

// Where a UTF-8 sequence starting at text[i] ends, or i when the bytes there
// are no valid sequence; C1 controls count as invalid, to be escaped.
std::size_t utf8End(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0;  // U+0080 to U+009F are C1 controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return i;
    }
    if (i + length > text.size()) return i;
    if (byte(i + 1) < low || byte(i + 1) > high) return i;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return i;
    return i + length;
}

}  // namespace

std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t end = utf8End(text, i);
            if (end > i) {
                out.append(text, i, end - i);
                i = end;
                continue;
            }
        }
        out += "\\x";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
        ++i;
    }
    return out;
}

bool hasOption(const std::vector<std::string>& args, std::string_view name) {
    for (const std::string& a : args)
        if (a == name) return true;
    return false;
}

std::string optionValue(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return {};
}

double readDecimal(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

long long readInteger(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

bool takeAfterUpdate(std::vector<std::string>& args, std::uint64_t& pid) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--after-update") continue;
        pid = std::strtoull(args[i + 1].c_str(), nullptr, 10);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return true;
    }
    return false;
}

bool readScreenshotOptions(const std::vector<std::string>& args, ScreenshotOptions& shot,
                           std::string& error) {
    shot.output = optionValue(args, "--screenshot");
    if (std::string v = optionValue(args, "--screen"); !v.empty()) shot.screen = v;
    if (std::string v = optionValue(args, "--step"); !v.empty()) {
        const long long step = readInteger(v);
        if (step >= 0 && step <= 6) shot.screen = kStepScreens[step];
    }
    if (std::string v = optionValue(args, "--demo"); !v.empty()) shot.demo = v;
    if (std::string v = optionValue(args, "--theme"); !v.empty()) shot.theme = v;
    if (std::string v = optionValue(args, "--then"); !v.empty()) shot.then = v;
    if (std::string v = optionValue(args, "--action"); !v.empty()) {
        // Any other action would be waited for but never happen.
        if (v != "build") {
            error = "--action knows only \"build\", not \"" + v + "\"";
            return false;
        }
        shot.action = v;
    }
    if (std::string v = optionValue(args, "--iso"); !v.empty()) shot.iso = v;
    if (std::string v = optionValue(args, "--pick-build-dir"); !v.empty()) shot.pickBuildDir = v;

    // The run stops at its limit: a later time would fail only after hours.
    constexpr const char* kWithinRun =
        "seconds from 0 to 10800 (a screenshot run stops after 10800 s)";
    if (!readSeconds(args, "--wait", kScreenshotRunSeconds, kWithinRun, shot.wait, error))
        return false;
    if (!readSeconds(args, "--every", kMaxSeconds, "seconds from 0 to 86400", shot.every, error))
        return false;
    if (!readSeconds(args, "--clock", kMaxClock, "seconds from 0 to 10000000", shot.clock, error))
        return false;
    if (!readSeconds(args, "--at", kScreenshotRunSeconds, kWithinRun, shot.at, error)) return false;
    if (std::string v = optionValue(args, "--frames"); !v.empty()) {
        const long long frames = readInteger(v);
        if (frames < 0 || frames > kMaxFrames) {
            error = badValue("--frames", "a count from 0 to 100000", v);
            return false;
        }
        shot.frames = static_cast<int>(frames);
    }
    if (std::string v = optionValue(args, "--scale"); !v.empty()) {
        const double scale = readDecimal(v);
        if (!std::isfinite(scale) || scale > kMaxScale) {
            error = badValue("--scale", "a factor up to 8", v);
            return false;
        }
        shot.scale = static_cast<float>(scale < kMinScale ? kMinScale : scale);
    }
    return readSize(args, shot, error);
}

bool chooseRun(const std::vector<std::string>& args, RunChoice& choice, std::string& error) {
    choice = RunChoice();
    if (args.empty()) return true;
    if (hasOption(args, "--screenshot")) {
        choice.mode = RunMode::Screenshot;
        choice.out = optionValue(args, "--out");
        return readScreenshotOptions(args, choice.shot, error);
    }
    if (hasOption(args, "--hidden")) {
        choice.mode = RunMode::Hidden;
        choice.out = optionValue(args, "--out");
        choice.quitAfter = 10;
        return readSeconds(args, "--quit-after", kMaxSeconds, "seconds from 0 to 86400",
                           choice.quitAfter, error);
    }
    if (hasOption(args, "--stats")) {
        choice.mode = RunMode::Stats;
        return true;
    }
    choice.mode = RunMode::Headless;
    choice.out = optionValue(args, "--out");
    return true;
}

int run(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    std::uint64_t pid = 0;
    if (takeAfterUpdate(args, pid)) platform::waitPidExit(pid, kAfterUpdateSeconds);

    RunChoice choice;
    std::string error;
    const bool ok = chooseRun(args, choice, error);
    // A file that cannot be opened leaves the output where it is, silently.
    // A disc image is refused aloud: writing the log would destroy it.
    if (namesADisc(choice.out, args))
        printLine(stderr,
                  "warning: --out names the disc image; the output stays here: ", choice.out);
    else if (!choice.out.empty())
        platform::redirectOutput(choice.out);
    if (!ok) {
        printLine(stderr, "error: ", error);
        std::fputs(kUsage, stderr);
        return 1;
    }
    switch (choice.mode) {
    case RunMode::Window: return runGui(nullptr, false, false, -1);
    case RunMode::Screenshot: return runGui(&choice.shot, false, false, -1);
    case RunMode::Hidden: return runGui(nullptr, false, true, choice.quitAfter);
    case RunMode::Stats: return runGui(nullptr, true, false, -1);
    case RunMode::Headless: return processStatus(runHeadless(args));
    }
    return 1;
}

std::vector<std::string> toolCommand(const App& app, std::string_view script) {
    return app.toolCommand({scriptPath(app.installDir, script)});
}

int runTool(const std::vector<std::string>& args, const fs::path& workingDir, int lockFd) {
    Process::Options options;
    options.inheritFd = lockFd;
    options.workingDir = workingDir;
    options.env = {{"PYTHONUTF8", "1"}};
    options.dieWithParent = true;
    options.inheritStdio = true;
    // What the launcher printed so far comes before the tool's own output.
    std::fflush(stdout);
    std::fflush(stderr);
    AttachedRun signals;
    Process process;
    std::string error;
    if (!process.start(args, options, error)) {
        printLine(stderr, "error: ", error);
        return 1;
    }
    signals.started(process.childPid());
    return process.wait();
}

}  // namespace launcher
