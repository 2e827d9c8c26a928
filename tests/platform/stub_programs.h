// Test helpers for the desktop-services tests: temporary folders, saved
// environment variables, and stand-in desktop programs (shell scripts on a
// test PATH) that record the argument vector they were started with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stubs {

// A fresh folder under the temporary folder, removed by the destructor.
class TempDir {
public:
    explicit TempDir(const char* tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
};

// Restores the named variables to their values at construction.
class EnvGuard {
public:
    explicit EnvGuard(std::vector<std::string> names);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

void writeFile(const std::filesystem::path& file, const std::string& text, unsigned mode = 0644);
std::string readFile(const std::filesystem::path& file);

// The environment variable that names the folder the recorders write to.
inline constexpr const char* kRecordVar = "HBT_STUB_RECORDS";

// Puts an executable script `name` into `binDir` that writes its argument
// vector (its own name first) NUL-separated to "<records>/<name>.<pid>.args",
// and the kind of its first argument at that moment ("dir", "file" or
// "none") to "<name>.<pid>.kind".
void installRecorder(const std::filesystem::path& binDir, const std::string& name);

struct Record {
    std::vector<std::string> argv;
    std::string firstArgKind;
};

// The records written so far, all programs, in no particular order.
std::vector<Record> records(const std::filesystem::path& recordDir);

// Waits (polling, up to `timeoutSeconds`) until at least `count` records of
// `program` exist, and returns that program's records sorted by argv.
std::vector<Record> waitForRecords(const std::filesystem::path& recordDir, const std::string& program,
                                   size_t count, double timeoutSeconds = 15);

// Gives programs that were wrongly started a moment to show up in the records
// before a test checks that nothing more was run.
void settle();

// A sorted list of "program arg1 arg2 ..." strings of every record, for
// messages and for exact whole-run comparisons.
std::vector<std::string> summary(const std::filesystem::path& recordDir);

}  // namespace stubs
