// The PC check: starting it, its output lines, and the next step it names.
#include "launcher/app.h"

#include <string_view>

namespace launcher {

void App::runDoctor() {
    // One check at a time: a call while doctorProcess exists does nothing.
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
    // Only the working copies are emptied; `doctor` keeps its earlier report when the new check
    // starts.
    doctorOutput.clear();
    doctorReportLine.clear();
    doctorReport = Json();
    std::string error;
    if (doctorProcess->start(command, options, error)) {
        doctorRunning = true;
        return;
    }
    // Without this the test at the top would turn away a later attempt.
    doctorProcess.reset();
    fail(std::move(error));
}

void App::addDoctorLine(std::string line) {
    if (!line.empty() && line[0] == '{') {
        bool ok = false;
        Json parsed = Json::parse(line, &ok);
        // A line that only looks like JSON is kept as output alone; of several that parse, the
        // last becomes the report.
        if (ok) {
            doctorReport = std::move(parsed);
            doctorReportLine = line;
        }
    }
    doctorOutput.push_back(std::move(line));
}

std::string App::nextStep() const {
    if (!disc.ok) return "disc";
    if (doctorDone && !doctorRunning && doctor.type != Json::Type::Object) return "recheck";
    const std::string& next = textOf(doctor["next"]);
    // disc.ok holds by now, so a report still naming the disc is out of date: a finished check
    // moves on to the build, otherwise no step is named yet.
    if (next == "disc") return doctorDone ? "build" : "";
    return next;
}

}  // namespace launcher
