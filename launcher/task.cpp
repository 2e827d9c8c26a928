// The one script task of the model and the "@pct " event protocol by which
// the port's scripts report stages, progress, failures and results.
#include "launcher/app.h"

#include <string_view>
#include <utility>

namespace launcher {

std::uint64_t nextTaskSerial() {
    static std::uint64_t last = 0;
    return ++last;
}

void App::startTask(const std::string& kind, const std::string& title,
                    const std::vector<std::string>& arguments) {
    if (task && !task->done) return;
    task = std::make_unique<Task>();
    Task& t = *task;
    t.kind = kind;
    t.title = title;
    t.start = now;

    t.command = toolCommand(arguments);

    Process::Options options;
    options.workingDir = installDir;
    options.env = {{"PCT_PROGRESS", "json"},
                   {"PYTHONUTF8", "1"},
                   {"PYTHONIOENCODING", "utf-8"},
                   {"PYTHONUNBUFFERED", "1"}};
    // Taken by startKind for this task alone: the tool holds it as well.
    options.inheritFd = buildLock.descriptor();
    // The folders were trusted at start; the script itself is looked at on
    // every run, since it may have been replaced or opened up since.
    std::string error = arguments.empty() ? std::string() : untrustedScript(arguments.front());
    if (!error.empty()) {
        t.error = "python_failed";
        t.message = error;
        taskFinished(t);
        return;
    }
    t.process = std::make_unique<Process>();
    if (!t.process->start(t.command, options, error)) {
        t.process.reset();
        t.error = "python_failed";
        t.message = error;
        taskFinished(t);
    }
}

void App::onTaskLine(Task& t, std::string line) {
    if (line.size() < 5 || line.compare(0, 5, "@pct ") != 0) {
        t.logBytes += line.size();
        t.log.push_back(std::move(line));
        while (t.log.size() > Task::kMaxLogLines ||
               (t.logBytes > Task::kMaxLogBytes && t.log.size() > 1)) {
            t.logBytes -= t.log.front().size();
            t.log.pop_front();
        }
        return;
    }
    bool ok = false;
    Json event = Json::parse(std::string_view(line).substr(5), &ok);
    // A line the reader had to cut at its bound no longer parses: whatever
    // it said (an error, the result) is lost, so the task cannot pass. The
    // key has no row of its own: the general reason and this message.
    if (!ok && line.size() >= Process::kMaxLineBytes && t.error.empty()) {
        t.error = "tool_message_cut";
        t.message = "The tool sent a message longer than 1 MiB; it was cut and could not be read";
    }
    if (!ok || event.type != Json::Type::Object) return;

    if (hasMember(event, "stage")) {
        if (!t.stages.empty() && t.stages.back().end == 0) t.stages.back().end = now;
        t.stages.push_back(TaskStage{textOf(event["stage"]), textOf(event["title"]), now, 0});
        t.progress = 0;
        t.total = 0;
        t.eta = -1;
        t.note.clear();
    }
    if (hasMember(event, "progress")) {
        t.progress = numberOf(event["progress"]);
        t.total = numberOf(event["total"]);
        const Json& eta = event["eta"];
        t.eta = eta.type == Json::Type::Number ? clampToInt(eta.number) : -1;
        t.note = textOf(event["note"]);
    }
    if (hasMember(event, "error") && t.error.empty()) {
        t.error = textOf(event["error"]);
        t.message = textOf(event["message"]);
        t.logPath = textOf(event["log"]);
    }
    if (hasMember(event, "result")) t.result = std::move(event);
}

void App::cancelTask() {
    if (!task || task->done || !task->process) return;
    task->cancelled = true;
    task->process->kill();
}

}  // namespace launcher
