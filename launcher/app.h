// The launcher's application model: one object per run, owned by the shell.
// Every screen reads its fields directly and changes it only through its
// operations. Everything here runs on the UI thread.
#pragma once
#include <array>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/build_lock.h"
#include "launcher/disc.h"
#include "launcher/game_settings.h"
#include "launcher/json.h"
#include "launcher/process.h"

namespace launcher {

// A message for the user, shown once as a toast; a new time marks a new one.
struct Notice {
    std::string text;  // English; translated when drawn
    double time = 0;   // model clock at posting
};

struct TaskStage {
    std::string id;
    std::string title;  // English
    double start = 0;
    double end = 0;  // 0 while the stage runs

    bool operator==(const TaskStage&) const = default;
};

// One run of one of the port's tool scripts.
struct Task {
    static constexpr std::size_t kMaxLogLines = 4000;
    // Lines may be up to a MiB each: the log is bounded in bytes as well.
    static constexpr std::size_t kMaxLogBytes = std::size_t(4) << 20;

    std::string kind;
    std::string title;  // English
    std::unique_ptr<Process>
        process;                    // null before the start, after a failed start and after the end
    std::vector<TaskStage> stages;  // only the last can be open
    int progress = 0;
    int total = 0;  // 0: unknown
    int eta = -1;   // seconds; -1: none given
    std::string note;
    std::deque<std::string> log;  // plain output lines, oldest first
    std::size_t logBytes = 0;     // the bytes of the lines in `log`
    std::string error;            // failure reason key; empty when none
    std::string message;
    std::string logPath;  // the script's own log, as it names it
    Json result;          // the whole event object that carried "result"
    bool done = false;
    bool cancelled = false;
    int exitCode = 0;
    double start = 0;
    double end = 0;
    // Full command line of the start, for the headless modes and diagnostics.
    std::vector<std::string> command;
};

// The kind of the task that copies a packaged release into the install
// folder; start-up starts it by itself.
inline constexpr std::string_view kInstallKind = "install";

// File names the launcher relies on: the first ten are the port's scripts
// that must be present; then the game, the launcher and the desktop entry.
inline constexpr std::array<const char*, 13> toolScripts = {"doctor.py",
                                                            "build.py",
                                                            "toolchain.py",
                                                            "zedavoile.py",
                                                            "pct_disc.py",
                                                            "setup_vs.py",
                                                            "backup.py",
                                                            "report.py",
                                                            "update.py",
                                                            "rip_disc.py",
                                                            "hbt",
                                                            "HBTLauncher",
                                                            "crn-pct-launcher.desktop"};
inline constexpr std::size_t kRequiredScripts = 10;

// Text without trailing blanks, tabs, CR and LF and without leading blanks
// and tabs (leading CR/LF stay).
std::string trim(std::string_view text);
// The whole file, byte for byte; empty when it is missing or unreadable
// (not a regular file, too large, or a read failed).
std::string readFile(const std::filesystem::path& path);
// folder/tools/script as text.
std::string scriptPath(const std::filesystem::path& folder, std::string_view script);
// Rewrites the build folder's hbt.ini keeping every line that does not begin
// with `prefix` (one trailing CR removed from each) and appending `line`.
// A file that exists but cannot be read fails with "cannot read" and is left
// as it is.
bool rewriteIniLine(const std::filesystem::path& ini, std::string_view prefix,
                    std::string_view line, std::string& error);

class App {
public:
    // Model fields, in declaration order; see the operations for their writers.
    int uiLanguage = 0;  // 0 English, 1 Spanish
    std::filesystem::path installDir;
    std::filesystem::path buildDir;
    std::filesystem::path releaseDir;  // empty in the game-folder layout
    std::vector<std::string> pythonCommand;
    std::string python;
    std::string version;
    Json doctor;
    bool doctorRunning = false;
    bool doctorDone = false;
    bool doctorFromCache = false;
    std::string doctorError;
    std::string setupError;
    std::filesystem::path isoPath;
    DiscCheck disc;
    bool discChecked = false;
    bool discAutoFound = false;
    std::unique_ptr<Task> task;
    Json buildDirCheck;
    Json backups;
    Json drives;
    Json updateCheck;
    bool updateCheckAutomatic = false;
    std::string installedVersion;
    std::unique_ptr<Process> game;
    bool gameRunning = false;
    bool gameEnded = false;
    int gameExitStatus = 0;
    double gameStartTime = 0;
    double gameEndTime = 0;
    std::filesystem::path gameLog;
    std::string afterLaunch = "minimize";
    std::string opt;
    bool checkUpdates = false;
    bool reduceMotion = false;
    std::string theme = "system";
    GameSettings gameSettings;
    Notice notice;
    std::unique_ptr<Process> doctorProcess;
    std::unique_ptr<Process> newLauncherProcess;
    // The Python probe between beginInit and finishInit: the candidates in
    // order, the probe of the first (probeStarted once it runs), and whether
    // the folders were loaded and the PC check started with that candidate
    // before its answer.
    std::vector<std::string> probeCandidates;
    std::unique_ptr<Process> pythonProbe;
    bool probeStarted = false;
    bool reloadedEarly = false;
    // The last lines of the running or last PC check (a bounded tail).
    std::vector<std::string> doctorOutput;
    double now = 0;
    // Headless runs that never poll turn this off: runDoctor then starts
    // nothing, so no check's output piles up unread.
    bool backgroundCheck = true;

    // The tail kept in doctorOutput, and what one poll handles at most of
    // all the processes' lines together (the rest wait, in order, for the
    // next poll).
    static constexpr std::size_t kDoctorOutputLines = 1000;
    static constexpr std::size_t kDoctorOutputBytes = std::size_t(2) << 20;
    static constexpr std::size_t kPollLines = 20000;
    static constexpr double kPollSeconds = 0.005;

    App() = default;
    ~App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up: layout, folders, Python, package install or reload. False
    // with the sentence to show when the launcher cannot work.
    bool init(std::string& error);
    // init in two halves: beginInit finds the layout and the folders, starts
    // the Python probe, a child, and (when no package is to be installed)
    // reloads with the probed candidate, starting the PC check, so that the
    // caller can start the renderer and the fonts while both run;
    // finishInit collects the probe's answer (trying the other candidates in
    // turn, the check started again with the one chosen) and installs or
    // reloads if beginInit did not.
    bool beginInit(std::string& error);
    bool finishInit(std::string& error);
    static std::filesystem::path dataDir();
    bool isReleaseInstall() const { return !releaseDir.empty(); }
    // The interpreter's command line for a tool: Python, "-I", "-u" (-I makes
    // Python ignore PYTHONUNBUFFERED, and events must arrive as printed), "-B"
    // for a script of the package folder (no bytecode written there), then
    // the script's path and its arguments.
    std::vector<std::string> toolCommand(const std::vector<std::string>& scriptAndArgs) const;

    // Tasks and the script event protocol.
    void startTask(const std::string& kind, const std::string& title,
                   const std::vector<std::string>& arguments);
    void onTaskLine(Task& t, std::string line);
    void cancelTask();

    // PC check, the per-frame poll and the next step.
    void runDoctor();
    void poll(double nowSeconds);
    std::string nextStep() const;

    // Settings files, disc state and reload.
    void reload();
    void loadSettings();
    void saveSettings();
    void setIso(const std::filesystem::path& path, bool automatic);
    void findIso();
    void setLanguage(int language);

    // Task kinds.
    void startBuild();
    void installTools();
    void backupSaves();
    void listBackups();
    void restoreSaves(const std::string& name);
    void makeReport();
    void checkForUpdates(bool automatic);
    void applyUpdate();
    void checkBuildDir(const std::filesystem::path& folder);
    void setBuildDir(const std::filesystem::path& folder);
    void listDrives();
    void ripDisc(const std::string& device, const std::filesystem::path& target);
    bool hasCustomBuildDir() const;
    void taskFinished(Task& t);

    // Game session.
    bool launchGame(std::string& error);
    std::string gameEndMessage() const;
    bool startNewLauncher(std::string& error);
    bool addDesktopShortcut(std::string& error);

private:
    void postNotice(std::string text);
    void addDoctorLine(std::string line);
    // The check's report as its lines arrive: the last one that begins with
    // "{" and parses, which the bounded tail might no longer hold.
    std::string doctorReportLine;
    Json doctorReport;
    // Held while a task that writes the build folder runs.
    BuildDirLock buildLock;
    // Starts the task of a row of the kinds' table (task_kinds.cpp).
    void startKind(std::string_view kind, const std::vector<std::string>& operands = {});
};

// The sentence for a game exit status (shared by the model and the headless
// play mode).
std::string gameEndMessageFor(int status);

}  // namespace launcher
