// Stand-in desktop programs for the desktop-services tests: shell scripts on
// a test PATH that record the argument vector they were started with.
// Folders, files and the environment: fixtures/test_files.h.
#pragma once

#include "fixtures/test_files.h"

#include <filesystem>
#include <string>
#include <vector>

namespace stubs {

// The environment variable that names the folder the recorders write to.
inline constexpr const char* kRecordVar = "HBT_STUB_RECORDS";

// Puts an executable script `name` into `binDir` that writes its argument
// vector (its own name first) NUL-separated to "<records>/<name>.<pid>.args",
// and the kind of its first argument at that moment ("dir", "file" or
// "none") to "<name>.<pid>.kind"; then runs the shell text `then` (with
// PATH=/usr/bin:/bin), whose exit status becomes the script's.
void installRecorder(const std::filesystem::path& binDir, const std::string& name,
                     const std::string& then = "");

struct Record {
    std::vector<std::string> argv;
    std::string firstArgKind;
};

// The records written so far, all programs, in no particular order.
std::vector<Record> records(const std::filesystem::path& recordDir);

// Waits (polling, up to `timeoutSeconds`) until at least `count` records of
// `program` exist, and returns that program's records sorted by argv.
std::vector<Record> waitForRecords(const std::filesystem::path& recordDir,
                                   const std::string& program, size_t count,
                                   double timeoutSeconds = 15);

// Gives programs that were wrongly started a moment to show up in the records
// before a test checks that nothing more was run.
void settle();

// A sorted list of "program arg1 arg2 ..." strings of every record, for
// messages and for exact whole-run comparisons.
std::vector<std::string> summary(const std::filesystem::path& recordDir);

}  // namespace stubs
