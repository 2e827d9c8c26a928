// Runs the stand-in port's tool scripts the way the launcher does: the real
// Python, "-I -u", the install folder as working folder, the task
// environment, output captured by launcher::Process. Each test works in a
// temporary copy of demo/port with its own HOME, data folder and PATH.
#pragma once

#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/json.h"
#include "launcher/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace porttest {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// The interpreters every suite runs with: the first python3 on PATH that is
// 3.8 or newer, /usr/bin/python3 when it is another one, and those named in
// HBT_PORT_EXTRA_PYTHONS (colon-separated). Real executables, not shims.
const std::vector<std::string>& pythons();
std::string pythonName(const testing::TestParamInfo<std::string>& info);

// One run's output, split the way the launcher splits it.
struct Output {
    int status = -1;
    bool timedOut = false;
    std::vector<std::string> lines;      // every line, in order
    std::vector<launcher::Json> events;  // the "@pct " lines that hold an object
    std::vector<std::string> badEvents;  // "@pct " lines that do not
    std::vector<std::string> plain;      // the rest

    // The last event with "result" (the launcher keeps the last), or null.
    const launcher::Json& result() const;
    std::vector<launcher::Json> errors() const;
    std::vector<std::string> stages() const;
    bool hasPlain(const std::string& part) const;
};

Output split(std::vector<std::string> lines);

// Takes lines like a frame loop until the exit settles; kills the child and
// marks the output when `seconds` pass first.
Output collect(launcher::Process& process, double seconds = 120);

// Waits until a line containing `part` arrived (appending what came to
// `lines`); false after `seconds`.
bool waitForLine(launcher::Process& process, std::vector<std::string>& lines,
                 const std::string& part, double seconds = 60);

// The shared file helpers under the names the suites use.
inline std::string readFile(const fs::path& path) {
    return testfiles::readText(path);
}
inline bool writeFile(const fs::path& path, const std::string& bytes) {
    return testfiles::writeText(path, bytes);
}
const launcher::Json& member(const launcher::Json& value, const std::string& dottedPath);

class PortFolder {
public:
    explicit PortFolder(std::string python);
    ~PortFolder() = default;
    PortFolder(const PortFolder&) = delete;
    PortFolder& operator=(const PortFolder&) = delete;

    // Replaces (or adds) one variable of every later run.
    void setEnv(const std::string& name, const std::string& value);

    std::vector<std::string> command(const std::string& script,
                                     const std::vector<std::string>& args) const;
    launcher::Process::Options options(const Env& extra = {}) const;
    std::unique_ptr<launcher::Process>
    start(const std::string& script, const std::vector<std::string>& args, const Env& extra = {});
    Output run(const std::string& script, const std::vector<std::string>& args,
               const Env& extra = {}, double seconds = 120);
    // Runs a program (the built game) with the same environment, in `cwd`.
    Output runProgram(const std::vector<std::string>& argv, const fs::path& cwd,
                      const Env& extra = {}, double seconds = 60);

    fs::path build() const { return install / "build"; }
    fs::path data() const { return dataHome / "ZEVIvozez"; }

    // Disc images, written once per folder.
    fs::path supportedIso();
    fs::path otherReleaseIso();
    fs::path noCnfIso();

    // A folder on PATH with or without a C++ compiler that answers --version.
    void withCompiler(bool present);

    // build.py into the build folder; asserts success.
    void buildGame(const std::vector<std::string>& extra = {});

    // name -> bytes of a zip's members, read by Python's zipfile.
    std::vector<std::pair<std::string, std::string>> zipMembers(const fs::path& zip);

    std::string python;
    testfiles::TempDir tmp{"port"};
    fs::path root, install, home, dataHome;

private:
    Env env;
};

// A suite's fixture: one fresh PortFolder per test, per interpreter.
class PortTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { port = std::make_unique<PortFolder>(GetParam()); }
    std::unique_ptr<PortFolder> port;
};

#define HBT_PORT_SUITE(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Python, Suite, testing::ValuesIn(::porttest::pythons()),              \
                             ::porttest::pythonName)

}  // namespace porttest
