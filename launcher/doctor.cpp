// The PC check, the per-frame poll that advances the model, and the next step.
#include <string_view>

#include "launcher/app.h"
#include "platform/fileio.h"

namespace fs = std::filesystem;

namespace launcher {

void App::runDoctor() {
    if (doctorProcess) return;
    if (!setupError.empty()) {
        doctor = Json();
        doctorError = setupError;
        doctorDone = true;
        // The cached report was replaced: nothing waits for a fresh one.
        doctorFromCache = false;
        return;
    }
    const std::vector<std::string> command =
        toolCommand({scriptPath(installDir, "doctor.py"), "--json"});
    Process::Options options;
    options.workingDir = installDir;
    options.env = {{"PYTHONUTF8", "1"}, {"PYTHONIOENCODING", "utf-8"}};
    doctorProcess = std::make_unique<Process>();
    doctorOutput.clear();
    std::string error;
    if (doctorProcess->start(command, options, error)) {
        doctorRunning = true;
        return;
    }
    doctorProcess.reset();
    doctor = Json();
    doctorError = error;
    doctorDone = true;
    doctorFromCache = false;
}

namespace {

void moveLines(Process& p, std::vector<std::string>& to) {
    std::vector<std::string> lines = p.takeLines();
    if (to.empty()) {
        to = std::move(lines);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(lines.begin()),
              std::make_move_iterator(lines.end()));
}

}  // namespace

void App::poll(double nowSeconds) {
    now = nowSeconds;
    gameSettings.poll();

    if (doctorProcess) {
        moveLines(*doctorProcess, doctorOutput);
        if (!doctorProcess->running()) {
            moveLines(*doctorProcess, doctorOutput);
            const std::string* reportLine = nullptr;
            Json report;
            for (auto it = doctorOutput.rbegin(); it != doctorOutput.rend(); ++it) {
                if (it->empty() || (*it)[0] != '{') continue;
                bool ok = false;
                Json parsed = Json::parse(*it, &ok);
                if (ok) {
                    report = std::move(parsed);
                    reportLine = &*it;
                    break;
                }
            }
            if (reportLine) {
                doctor = std::move(report);
                std::error_code ec;
                fs::create_directories(buildDir, ec);
                std::string ignored;
                platform::writeFileAtomic(buildDir / "launcher_state.json", *reportLine + "\n",
                                          ignored);
                doctorError.clear();
            } else {
                doctor = Json();
                doctorError = "tools/doctor.py failed";
                const std::size_t first = doctorOutput.size() > 12 ? doctorOutput.size() - 12 : 0;
                for (std::size_t i = first; i < doctorOutput.size(); ++i) {
                    doctorError += '\n';
                    doctorError += doctorOutput[i];
                }
            }
            doctorRunning = false;
            doctorDone = true;
            doctorFromCache = false;
            doctorProcess.reset();
        }
    }

    if (task && task->process) {
        Task& t = *task;
        for (std::string& line : t.process->takeLines()) onTaskLine(t, std::move(line));
        if (!t.process->running()) {
            for (std::string& line : t.process->takeLines()) onTaskLine(t, std::move(line));
            t.exitCode = t.process->exitCode();
            t.process.reset();
            taskFinished(t);
        }
    }

    if (game && gameRunning && !game->running()) {
        gameExitStatus = game->exitCode();
        gameRunning = false;
        gameEnded = true;
        gameEndTime = now;
        game.reset();
        gameSettings.reload();
    }
}

std::string App::nextStep() const {
    if (!disc.ok) return "disc";
    if (doctorDone && !doctorRunning && doctor.type != Json::Type::Object) return "recheck";
    const std::string& next = textOf(doctor["next"]);
    if (next == "disc") return doctorDone ? "build" : "";
    return next;
}

}  // namespace launcher
