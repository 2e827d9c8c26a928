// The command line: one run of the launcher chosen from its arguments, the
// headless modes that work on the model alone, and the record of options a
// scripted screenshot run hands to the run loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

class App;

// The settings of one scripted screenshot run.
struct ScreenshotOptions {
    std::string output;        // PNG to write; base of numbered names
    std::string screen;        // screen spec opened at start
    std::string demo;          // demo scenario applied at start
    std::string then;          // screen spec opened at time `at`
    std::string action;        // "build" or empty
    std::string iso;           // disc image set before the first frame
    std::string pickBuildDir;  // folder checked as a new build folder
    std::string theme;         // "light"; anything else is the dark theme
    double wait = 3.0;         // earliest time of the final picture, seconds
    double every = 0;          // interval of numbered pictures; 0 = none
    double at = 1.0;           // when `then` is applied
    double clock = 0;          // added to the backdrop's clock
    int frames = 0;            // consecutive frames to save; 0 = off
    int width = 1100;          // logical pixels
    int height = 700;
    float scale = 1.0f;  // never below 0.5

    bool operator==(const ScreenshotOptions&) const = default;
};

enum class RunMode { Window, Screenshot, Hidden, Stats, Headless };

// What `run` does with an argument list whose --after-update pair is gone.
struct RunChoice {
    RunMode mode = RunMode::Window;
    ScreenshotOptions shot;  // read in screenshot runs only
    double quitAfter = -1;   // hidden runs: seconds, <= 0 no limit
    std::string out;         // --out, for the modes that redirect; empty: none
};

// Bounds of numeric option values. A value outside them, or one that is not
// finite, would make absurd windows or wait practically for ever.
inline constexpr double kMinScale = 0.5;  // smaller values are raised to it
inline constexpr double kMaxScale = 8.0;
inline constexpr int kMaxSide = 16384;        // per side of --size
inline constexpr double kMaxSeconds = 86400;  // --every, --quit-after
// A screenshot run stops when its clock passes this; --wait and --at beyond
// it could never be reached.
inline constexpr double kScreenshotRunSeconds = 10800;
inline constexpr double kMaxClock = 1e7;
inline constexpr int kMaxFrames = 100000;
inline constexpr double kAfterUpdateSeconds = 15;

inline constexpr const char* kUsage =
    "usage: HBTLauncher [--check | --build | --play | --self-test] [--iso PATH] [--out FILE]\n";

// True when some argument is exactly `name`, the last one included.
bool hasOption(const std::vector<std::string>& args, std::string_view name);
// The argument after the first one equal to `name` among all but the last;
// empty when there is none. Used unchanged, even when it starts with "--".
std::string optionValue(const std::vector<std::string>& args, std::string_view name);

// The longest decimal prefix as strtod reads it (0 when there is none).
double readDecimal(const std::string& text);
// The longest base-10 integer prefix as strtoll reads it (0 when there is
// none; saturated at the range of long long).
long long readInteger(const std::string& text);

// Removes the first --after-update pair; true with the process id read as an
// unsigned decimal when there was one. An --after-update without a value
// stays in the list.
bool takeAfterUpdate(std::vector<std::string>& args, std::uint64_t& pid);

// The mode and its options. False with the sentence on a usage error (`out`
// and `mode` are filled even then, so the error can go where --out says).
bool chooseRun(const std::vector<std::string>& args, RunChoice& choice, std::string& error);
// The screenshot fields from their options, in the order their effects
// stack (--step after --screen). False with the sentence on a bad value.
bool readScreenshotOptions(const std::vector<std::string>& args, ScreenshotOptions& shot,
                           std::string& error);

// The whole run; its result is the process exit status.
int run(const std::vector<std::string>& args);

// Text read from a disc, a script or a file, made safe to print on a
// terminal: control bytes (NUL, C0, DEL, C1 in its UTF-8 form) and bytes that
// are not UTF-8 become \xNN, so no escape sequence reaches the terminal and
// nothing cuts the line short.
std::string printable(std::string_view text);

// The interpreter command of a tool run: App::toolCommand (-I makes Python
// ignore PYTHONUNBUFFERED, and a tool's output should reach the terminal as
// it is written) with the script in the install folder's tools.
std::vector<std::string> toolCommand(const App& app, std::string_view script);
// Runs a tool attached to the launcher's own terminal and waits for it: its
// exit status (128 + n for signal n, -1 when none could be collected), or 1
// when it cannot be started. While it runs the launcher outlasts the
// terminal's SIGINT and SIGQUIT (they reach the tool, which decides) and
// passes SIGTERM and SIGHUP on to the tool, so its status is always the
// tool's own. `lockFd`, when not -1, is the build lock the tool holds too.
int runTool(const std::vector<std::string>& args, const std::filesystem::path& workingDir,
            int lockFd = -1);

// Provided by the run loop: the windowed, hidden and scripted runs, and the
// self-test of the installation.
int runGui(const ScreenshotOptions* shot, bool statsOverlay, bool hidden, double quitAfter);
int selfTest(App& app, bool isoGiven);

}  // namespace launcher
