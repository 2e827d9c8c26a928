// The per-frame poll that advances the model: one step per owner of a child
// (the PC check, the task, the game), the first two sharing one budget of
// lines so that a flood from one child cannot stall the frame.
#include "launcher/app.h"
#include "platform/fileio.h"
#include "platform/sysutil.h"

#include <algorithm>
#include <cstdint>

namespace fs = std::filesystem;

namespace launcher {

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

namespace {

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

void App::poll(double nowSeconds) {
    now = nowSeconds;
    gameSettings.poll();
    PollBudget budget;
    pollDoctor(budget);
    pollTask(budget);
    pollGame();
}

void App::pollDoctor(PollBudget& budget) {
    if (!doctorProcess) return;
    Process& p = *doctorProcess;
    const std::size_t before = doctorOutput.size();
    const bool drained =
        drainLines(p, budget, [this](std::string line) { addDoctorLine(std::move(line)); });
    if (doctorOutput.size() != before)
        keepTail(doctorOutput, kDoctorOutputLines, kDoctorOutputBytes);
    // Lines that came after the drain are handled by the next poll.
    if (!drained || p.running() || p.hasLines()) return;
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

void App::pollTask(PollBudget& budget) {
    if (!task || !task->process) return;
    Task& t = *task;
    const bool drained =
        drainLines(*t.process, budget, [&](std::string line) { onTaskLine(t, std::move(line)); });
    if (drained && !t.process->running() && !t.process->hasLines()) {
        t.exitCode = t.process->exitCode();
        t.process.reset();
        taskFinished(t);
    }
}

void App::pollGame() {
    if (!game || !gameRunning || game->running()) return;
    gameExitStatus = game->exitCode();
    gameRunning = false;
    gameEnded = true;
    gameEndTime = now;
    game.reset();
    gameSettings.reload();
}

}  // namespace launcher
