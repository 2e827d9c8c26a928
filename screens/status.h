// The status model: the words and states the screens show for the model (the
// four setup steps, read from their one table of rows, the build's age and
// type, durations, whether a task takes the screen, the theme in force,
// whether Play is allowed). Pure functions of
// the App, a task or a number: none keeps state or changes the model. Texts
// are English; the screens translate them when drawing.
//
// UI thread only. Nothing here fails: a missing or mistyped member of the PC
// check's report reads as null, false, 0 or empty.
#pragma once

#include "launcher/json.h"
#include "ui/widgets.h"

#include <cstdint>
#include <string>
#include <string_view>
namespace launcher {
class App;
struct Task;
}  // namespace launcher

namespace screens {

// The names of the four setup steps, from their rows (kSetupSteps,
// screens_internal.h), by step number 0..3.
extern const char* const stepNames[4];

// No report to read yet: the PC check has not answered, or a check runs
// again after one that gave no report. Home's main action row and the setup
// steps wait (spinner, disabled actions) exactly while this holds.
bool checkHasNoResultYet(const launcher::App& app);

// The report has a "cpu" object whose "ok" is not true.
bool cpuTooOld(const launcher::App& app);

ui::Status folderStepState(const launcher::App& app);
ui::Status toolsStepState(const launcher::App& app);
ui::Status gameStepState(const launcher::App& app);
// 0 folder, 1 disc, 2 build tools, any other value game.
ui::Status stepState(const launcher::App& app, int step);

std::string folderStepText(const launcher::App& app);
std::string discStepText(const launcher::App& app);
std::string toolsStepText(const launcher::App& app);
std::string gameStepText(const launcher::App& app);
std::string stepText(const launcher::App& app, int step);
// The wizard may move on from the step: Folder, Build tools and Game are
// Good, the disc is examined and verified.
bool stepFinished(const launcher::App& app, int step);
// The step index clamped to 0..3.
const char* stepName(int step);
// The step a --screen sub-word names ("folder", "disc", "tools", "game");
// SetupStep::None for any other word.
int setupStepOfWord(std::string_view word);

// "%.1f GB" below 10 GiB, else "%.0f GB".
std::string gbText(double bytes);
// "59s", "1m 01s", "1h 02m"; negative seconds count as 0.
std::string durationText(double seconds);
// Age, build type and processor of the build, joined by "  ·  ", against the
// wall clock.
std::string buildInfoText(const launcher::App& app);
// The same with the wall clock given (seconds since the epoch).
std::string buildInfoTextAt(const launcher::App& app, std::int64_t wallSeconds);

// The task takes the task screen: a kind of the foreground table, or any
// other kind once it failed (done, not cancelled, an error or exit code).
bool showsTaskScreen(const launcher::Task& task);
// "light" false, "dark" true, anything else the desktop's preference.
bool isDark(const launcher::App& app);
// The next step is "play" on a fresh report and the game is not running.
bool canPlay(const launcher::App& app);
bool reduceMotion(const launcher::App& app);
// The App holds a task that is not done: a new start would be ignored.
bool taskInProgress(const launcher::App& app);

// The JSON value's text when it is a string, else the fallback.
inline std::string jsonStringOr(const launcher::Json& value, std::string_view fallback) {
    return launcher::textOr(value, fallback);
}

}  // namespace screens
