// The launcher's application model: one object per run, owned by the shell.
// Every screen reads its fields directly and changes it only through its
// operations. Everything here runs on the UI thread.
#pragma once
#include "launcher/build_lock.h"
#include "launcher/disc.h"
#include "launcher/game_settings.h"
#include "launcher/json.h"
#include "launcher/process.h"
#include "platform/fileio.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// A number no earlier task of the run had: 1, 2, 3, ... (UI thread).
std::uint64_t nextTaskSerial();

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
    // The whole event object that carried "result". Members the screens
    // read, by kind: "tools" "message"; "update" "restart" (bool),
    // "version"; "rip" "iso"; "report" "path"; "build_dir_check" through
    // App::buildDirCheck, "backup_list" through App::backups, "update_check"
    // through App::updateCheck.
    Json result;
    bool done = false;
    bool cancelled = false;
    int exitCode = 0;
    double start = 0;
    double end = 0;
    // Full command line of the start, for the headless modes and diagnostics.
    std::vector<std::string> command;
    // Set when the task is made, so a screen can tell a new task from the one
    // it replaced even when the new one reuses the old one's address.
    std::uint64_t serial = nextTaskSerial();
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
// readFile for the settings files the launcher rewrites (launcher.ini,
// hbt.ini): a link that their writer replaces instead of following reads
// as no file, so nothing behind it is used or written into the new file.
std::string readSettingsText(const std::filesystem::path& path);
// folder/tools/script as text.
std::string scriptPath(const std::filesystem::path& folder, std::string_view script);
// The first entry of the tree at `root` (itself, then every folder and file
// below, a link judged by its target) that a user other than this one (and
// root) could change, as "path (reason)"; empty when none, or when it is not
// there. `skipBytecode` passes over __pycache__ folders.
std::string firstUntrustedInTree(const std::filesystem::path& root, bool skipBytecode);
// The user's own folder for the bytecode of the game's scripts, in place of
// the __pycache__ folders beside them.
std::filesystem::path bytecodeDir();
// The sentence that refuses to run `script` because a user other than this
// one (and root) could change it, anything in its folder that Python may
// import, or the bytecode folder (made here when missing), as the install
// folders are refused; empty when no one else can, or when it is not there
// (the start then fails).
std::string untrustedScript(const std::filesystem::path& script);
// Rewrites the build folder's hbt.ini keeping every line that does not begin
// with `prefix` (one trailing CR removed from each) and appending `line`.
// A file that exists but cannot be read fails with "cannot read" and is left
// as it is; a link its writer would replace reads as no file. `why`, when
// given, is filled on failure.
bool rewriteIniLine(const std::filesystem::path& ini, std::string_view prefix,
                    std::string_view line, std::string& error,
                    platform::FileFailure* why = nullptr);

// What one poll may still handle of the children's lines (poll.cpp).
struct PollBudget;

class App {
public:
    // Model fields, in declaration order; see the operations for their
    // writers. The screens read them directly. A Json member that is missing
    // or of another type reads as null, so the screens test each member's
    // type (a flag counts only as the bool true, a text only as a string).

    // --- Start-up: language, folders, interpreter ---
    int uiLanguage = 0;                      // 0 English, 1 Spanish; written by setLanguage
    std::filesystem::path installDir;        // the port's install folder
    std::filesystem::path buildDir;          // the build folder (launcher.ini, hbt.ini, hbt)
    std::filesystem::path releaseDir;        // empty in the game-folder layout
    std::vector<std::string> pythonCommand;  // the interpreter's command; empty when none found
    std::string python;                      // the command's first word
    std::string version;                     // the running port's version text

    // --- PC check ---
    // The report; an object when there is one, else null. Members the
    // screens read: "next" (through nextStep); "cpu" {"ok", "message"};
    // "folder" {"warnings" (objects with "message"), "free_bytes",
    // "need_bytes"}; "compiler" {"ok", "code" (a failure-reason key),
    // "message", "command" (installs what is missing)}; "downloads" {"ok",
    // "bundled", "message"}; "python" {"version", "bundled"}; "memory" {"ok",
    // "message"}; "build" {"built", "current", "reasons" (strings), "info"
    // {"opt", "time" (seconds since the epoch), "cpu"}}.
    Json doctor;
    bool doctorRunning = false;    // a check runs now
    bool doctorDone = false;       // a result, fresh or cached, is there
    bool doctorFromCache = false;  // `doctor` is the cached report while a fresh check runs
    std::string doctorError;       // why the last check ended without a report
    std::string setupError;        // what the install layout lacks; empty when complete

    // --- Disc image ---
    std::filesystem::path isoPath;  // the image that `disc` judges
    DiscCheck disc;                 // its verdict
    bool discChecked = false;       // an image was examined (chosen, dropped, found, restored)
    bool discAutoFound = false;     // the automatic search found it

    // --- Tasks and the results they leave ---
    std::unique_ptr<Task> task;  // the current task; null when none
    // The last folder check's result, null while one runs: "ok", "current",
    // "default", "reused" (bools), "path", "problem" (strings), "free_bytes"
    // (a number), "warnings" (strings).
    Json buildDirCheck;
    // The last backup listing's "backups" array, null before one: objects
    // with the strings "name" and "saves".
    Json backups;
    // The last drive listing's "drives" array: objects with "drive" (the
    // device), "name" and "message"; no screen reads it.
    Json drives;
    // The last successful update check's result object: "newer" (bool),
    // "latest", "url" (strings); emptied when an update asked for a restart.
    Json updateCheck;
    bool updateCheckAutomatic = false;  // the last update check was the automatic one
    std::string installedVersion;  // the update installed and waiting for a restart; else empty

    // --- Game session ---
    std::unique_ptr<Process> game;  // the started game (detached)
    bool gameRunning = false;
    bool gameEnded = false;         // the game has ended since it was last started
    int gameExitStatus = 0;         // 0 for a clean end; worded by gameEndMessage
    double gameStartTime = 0;       // model clock at the start
    double gameEndTime = 0;         // model clock at the end
    std::filesystem::path gameLog;  // run/launcher_game.log in the build folder

    // --- Launcher settings (launcher.ini; the screens write them, saveSettings stores) ---
    std::string afterLaunch = "minimize";  // after_launch: "minimize", "close" or "stay"
    std::string opt;                       // opt: "lto", "none", "pgo"; empty when never chosen
    bool checkUpdates = false;             // check_updates
    bool reduceMotion = false;             // reduce_motion
    std::string theme = "system";          // theme: "system", "light" or "dark"

    // --- Game settings and notices ---
    GameSettings gameSettings;  // the game's own settings: description and hbt.ini values
    Notice notice;              // the last notice posted, shown once as a toast

    // --- Other processes and the clock ---
    std::unique_ptr<Process> doctorProcess;       // the running PC check (attached)
    std::unique_ptr<Process> newLauncherProcess;  // the launcher started after an update (detached)
    // The Python probe between beginInit and finishInit: the candidates in
    // order, the probe of the first (probeStarted once it runs), and whether
    // the folders were loaded and the PC check started with that candidate
    // before its answer.
    std::vector<std::string> probeCandidates;
    std::unique_ptr<Process> pythonProbe;
    bool probeStarted = false;
    bool reloadedEarly = false;
    std::string refusedPython;  // a bundled interpreter refused by the trust rule
    // The last lines of the running or last PC check (a bounded tail).
    std::vector<std::string> doctorOutput;
    double now = 0;  // model clock of the last poll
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
    // The first part of init alone: the install and build folders, with no
    // file written and nothing started. The same result and sentence.
    bool locate(std::string& error);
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
    // Python ignore PYTHONUNBUFFERED, and events must arrive as printed), "-X"
    // "pycache_prefix=" the bytecode folder, "-B" for a script of the package
    // folder (no bytecode written there), then the script's path and its
    // arguments.
    std::vector<std::string> toolCommand(const std::vector<std::string>& scriptAndArgs) const;

    // Tasks and the script event protocol.
    void startTask(const std::string& kind, const std::string& title,
                   const std::vector<std::string>& arguments);
    void onTaskLine(Task& t, std::string line);
    void cancelTask();

    // PC check and the next step (doctor.cpp).
    void runDoctor();
    std::string nextStep() const;
    // The per-frame poll (poll.cpp): the game settings' probe, then the PC
    // check's and the task's lines within one budget, then the game's end.
    void poll(double nowSeconds);

    // Settings files, disc state and reload.
    void reload();
    void loadSettings();
    // Writes launcher.ini; false with the reason when the write failed (the
    // values in memory stay as chosen).
    bool saveSettings(std::string& error);
    void setIso(const std::filesystem::path& path, bool automatic);
    // The disc image that hbt.ini names (a relative one resolved as reload
    // does), or empty; nothing is checked.
    std::filesystem::path rememberedIso() const;
    void findIso();
    // Switches the UI language and stores it in hbt.ini; false with the
    // reason when the line could not be written (the language still changes).
    bool setLanguage(int language, std::string& error);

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
    // The steps of poll, one per owner of a child (poll.cpp).
    void pollDoctor(PollBudget& budget);
    void pollTask(PollBudget& budget);
    void pollGame();
};

// The sentence for a game exit status (shared by the model and the headless
// play mode).
std::string gameEndMessageFor(int status);
// A task of this kind is shown on the task screen while it runs (its row of
// the task kinds' table); unknown kinds are not.
bool kindTakesTaskScreen(std::string_view kind);
// What a run of this kind that ended without an error still failed at: the
// file it must leave in `buildDir` is not there (shared by the task's end
// and the headless build). Empty when the file is there or the kind leaves
// none.
std::string missingTaskOutput(std::string_view kind, const std::filesystem::path& buildDir);

}  // namespace launcher
