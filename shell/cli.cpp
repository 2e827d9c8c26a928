// The command line and the headless modes. Everything here runs on the main
// thread; the tool or game that a headless mode waits for runs on its own.
#include "shell/cli.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "launcher/app.h"
#include "launcher/process.h"
#include "platform/sysutil.h"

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

// A packaged release puts the game's files in place on its first start; the
// headless command needs them. False, after telling why, when that failed.
bool waitForFirstInstall(App& app) {
    if (app.task && app.task->kind == kInstallKind && !app.task->done) {
        std::printf("putting the game's files in place: %s\n", app.installDir.c_str());
        std::fflush(stdout);
    }
    while (app.task) {
        const Task& t = *app.task;
        if (t.kind != kInstallKind || t.done) {
            for (const std::string& line : t.log) std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            std::fprintf(stderr, "error: %s\n", t.message.c_str());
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
        std::fprintf(stderr, "error: no disc: %s\n", why.c_str());
        return 2;
    }
    std::string error;
    if (!app.launchGame(error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::printf("playing; the game's output: %s\n", app.gameLog.c_str());
    std::fflush(stdout);
    return app.game ? app.game->wait() : -1;
}

int runHeadless(const std::vector<std::string>& args) {
    // Destroyed on return: the PC check it runs in the background stops with
    // it, a game started detached goes on.
    auto app = std::make_unique<App>();
    std::string error;
    if (!app->init(error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    if (!waitForFirstInstall(*app)) return 1;

    const std::string iso = optionValue(args, "--iso");
    if (!iso.empty()) {
        // The tools and the game run in other folders than the launcher: a
        // relative path must name the file the user meant there too.
        std::error_code ec;
        fs::path path = fs::absolute(fs::path(iso), ec);
        if (ec) path = iso;
        app->setIso(path, false);
    }

    if (hasOption(args, "--check")) return runTool(toolCommand(*app, "doctor.py"), app->installDir);
    if (hasOption(args, "--build")) {
        std::vector<std::string> command = toolCommand(*app, "build.py");
        command.push_back("--zedavoile-if-needed");
        if (app->disc.ok) command.push_back(app->isoPath.string());
        return runTool(command, app->installDir);
    }
    if (hasOption(args, "--play")) return play(*app);
    if (hasOption(args, "--self-test")) return selfTest(*app, !iso.empty());
    std::fputs(kUsage, stderr);
    return 1;
}

}  // namespace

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

    if (!readSeconds(args, "--wait", kMaxSeconds, "seconds from 0 to 86400", shot.wait, error))
        return false;
    if (!readSeconds(args, "--every", kMaxSeconds, "seconds from 0 to 86400", shot.every, error))
        return false;
    if (!readSeconds(args, "--clock", kMaxClock, "seconds from 0 to 10000000", shot.clock, error))
        return false;
    if (!readSeconds(args, "--at", kMaxSeconds, "seconds from 0 to 86400", shot.at, error))
        return false;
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
    if (!choice.out.empty()) platform::redirectOutput(choice.out);
    if (!ok) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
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

int runTool(const std::vector<std::string>& args, const fs::path& workingDir) {
    Process::Options options;
    options.workingDir = workingDir;
    options.env = {{"PYTHONUTF8", "1"}};
    options.dieWithParent = true;
    options.inheritStdio = true;
    // What the launcher printed so far comes before the tool's own output.
    std::fflush(stdout);
    std::fflush(stderr);
    Process process;
    std::string error;
    if (!process.start(args, options, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    return process.wait();
}

}  // namespace launcher
