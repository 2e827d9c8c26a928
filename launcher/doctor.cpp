// The PC check, the per-frame poll that advances the model, and the next step.
#include "launcher/app.h"
#include "platform/fileio.h"
#include "platform/sysutil.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace fs = std::filesystem;

namespace launcher {

void App::runDoctor() {
    if (doctorProcess || !backgroundCheck) return;
    // No report: the cached one is replaced, so nothing waits for a fresh one.
    const auto fail = [this](std::string why) {
        doctor = Json();
        doctorError = std::move(why);
        doctorDone = true;
        doctorFromCache = false;
    };
    if (!setupError.empty()) return fail(setupError);
    const std::string script = scriptPath(installDir, "doctor.py");
    if (std::string refused = untrustedScript(script); !refused.empty())
        return fail(std::move(refused));
    const std::vector<std::string> command = toolCommand({script, "--json"});
    Process::Options options;
    options.workingDir = installDir;
    options.env = {{"PYTHONUTF8", "1"}, {"PYTHONIOENCODING", "utf-8"}};
    doctorProcess = std::make_unique<Process>();
    doctorOutput.clear();
    doctorReportLine.clear();
    doctorReport = Json();
    std::string error;
    if (doctorProcess->start(command, options, error)) {
        doctorRunning = true;
        return;
    }
    doctorProcess.reset();
    fail(std::move(error));
}

namespace {

// What one poll may still handle, shared by the processes it reads. The
// clock starts with the first lines handled, so an idle poll never reads it.
struct PollBudget {
    std::size_t lines = App::kPollLines;
    std::int64_t deadline = 0;
    bool left() const { return lines > 0 && (deadline == 0 || platform::monotonicNs() < deadline); }
    void spend(std::size_t count) {
        lines -= count;
        if (deadline == 0)
            deadline = platform::monotonicNs() + static_cast<std::int64_t>(App::kPollSeconds * 1e9);
    }
};

// Lines are taken in small steps, so that the clock is read now and then
// and a spent budget leaves the rest in the process, in order.
constexpr std::size_t kPollStepLines = 256;

// Hands the waiting lines of `p` to `handle`, oldest first, while the budget
// lasts; true when none were left waiting.
template <class Handle>
bool drainLines(Process& p, PollBudget& budget, Handle&& handle) {
    while (budget.left()) {
        std::vector<std::string> lines = p.takeLines(std::min(kPollStepLines, budget.lines));
        if (lines.empty()) return true;
        budget.spend(lines.size());
        for (std::string& line : lines) handle(std::move(line));
    }
    return !p.hasLines();
}

// The newest lines that fit both bounds (the newest one always).
void keepTail(std::vector<std::string>& lines, std::size_t maxLines, std::size_t maxBytes) {
    std::size_t keep = 0, bytes = 0;
    while (keep < lines.size() && keep < maxLines) {
        const std::size_t size = lines[lines.size() - 1 - keep].size();
        if (keep > 0 && bytes + size > maxBytes) break;
        bytes += size;
        ++keep;
    }
    if (keep < lines.size())
        lines.erase(lines.begin(),
                    lines.begin() + static_cast<std::ptrdiff_t>(lines.size() - keep));
}

}  // namespace

void App::addDoctorLine(std::string line) {
    if (!line.empty() && line[0] == '{') {
        bool ok = false;
        Json parsed = Json::parse(line, &ok);
        if (ok) {
            doctorReport = std::move(parsed);
            doctorReportLine = line;
        }
    }
    doctorOutput.push_back(std::move(line));
}

void App::poll(double nowSeconds) {
    now = nowSeconds;
    gameSettings.poll();
    PollBudget budget;

    if (doctorProcess) {
        Process& p = *doctorProcess;
        const std::size_t before = doctorOutput.size();
        const bool drained =
            drainLines(p, budget, [this](std::string line) { addDoctorLine(std::move(line)); });
        if (doctorOutput.size() != before)
            keepTail(doctorOutput, kDoctorOutputLines, kDoctorOutputBytes);
        // Lines that came after the drain are handled by the next poll.
        if (drained && !p.running() && !p.hasLines()) {
            if (!doctorReportLine.empty()) {
                doctor = std::move(doctorReport);
                std::error_code ec;
                fs::create_directories(buildDir, ec);
                std::string ignored;
                platform::writeFileAtomic(buildDir / "launcher_state.json", doctorReportLine + "\n",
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
            doctorReportLine.clear();
            doctorReport = Json();
            doctorRunning = false;
            doctorDone = true;
            doctorFromCache = false;
            doctorProcess.reset();
        }
    }

    if (task && task->process) {
        Task& t = *task;
        const bool drained = drainLines(*t.process, budget,
                                        [&](std::string line) { onTaskLine(t, std::move(line)); });
        if (drained && !t.process->running() && !t.process->hasLines()) {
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
