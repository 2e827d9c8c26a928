/*
 * Installs shell scripts that log each of their runs into a folder, and turns those logs back into
 * argument vectors. The folder is the only link between the two sides: a script finds it through
 * the environment variable, the readers get it as a parameter, so both must name the same one.
 * waitForRecords and summary build on records, which rereads the whole folder on each call.
 */
#include "tests/platform/stub_programs.h"

#include <time.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace stubs {

// The kind is written before the rename, so a visible .args file already has its .kind beside it.
// With the variable unset or empty, ":?" ends the script before it writes anything. `then` goes in
// unescaped, as shell text.
void installRecorder(const fs::path& binDir, const std::string& name, const std::string& then) {
    // The .args file appears by rename, so a reader never sees half of it.
    const std::string script =
        std::string("#!/bin/sh\n") +
        "PATH=/usr/bin:/bin\n"
        "n=${0##*/}\n"
        "base=\"${" +
        kRecordVar +
        ":?}/$n.$$\"\n"
        "{ printf '%s\\0' \"$n\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > "
        "\"$base.tmp\"\n"
        "if [ -d \"$1\" ]; then k=dir; elif [ -e \"$1\" ]; then k=file; else k=none; fi\n"
        "printf '%s' \"$k\" > \"$base.kind\"\n"
        "mv \"$base.tmp\" \"$base.args\"\n" +
        then + "\n";
    testfiles::writeExecutable(binDir / name, script);
}

std::vector<Record> records(const fs::path& recordDir) {
    std::vector<Record> out;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty result instead of an
    // exception.
    for (const fs::directory_entry& e : fs::directory_iterator(recordDir, ec)) {
        const fs::path p = e.path();
        if (p.extension() != ".args") continue;
        Record r;
        const std::string data = testfiles::readText(p);
        size_t start = 0;
        // Each argument ends in a NUL, so "a\0\0" gives "a" and an empty argument, and the final
        // NUL adds nothing more.
        while (start < data.size()) {
            size_t end = data.find('\0', start);
            if (end == std::string::npos) end = data.size();
            r.argv.push_back(data.substr(start, end - start));
            start = end + 1;
        }
        fs::path kind = p;
        kind.replace_extension(".kind");
        r.firstArgKind = testfiles::readText(kind);
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

void sleepMs(long ms) {
    struct timespec ts {
        ms / 1000, (ms % 1000) * 1000000L
    };
    nanosleep(&ts, nullptr);
}

}  // namespace

std::vector<Record> waitForRecords(const fs::path& recordDir, const std::string& program,
                                   size_t count, double timeoutSeconds) {
    std::vector<Record> mine;
    // Counts only the sleeps, so slow reads stretch the real wait. A timeout of 0 still reads the
    // folder once.
    for (double waited = 0;; waited += 0.02) {
        mine.clear();
        for (Record& r : records(recordDir))
            if (!r.argv.empty() && r.argv[0] == program) mine.push_back(std::move(r));
        if (mine.size() >= count || waited >= timeoutSeconds) break;
        sleepMs(20);
    }
    std::sort(mine.begin(), mine.end(),
              [](const Record& a, const Record& b) { return a.argv < b.argv; });
    return mine;
}

void settle() {
    sleepMs(300);
}

std::vector<std::string> summary(const fs::path& recordDir) {
    std::vector<std::string> out;
    for (const Record& r : records(recordDir)) {
        std::string line;
        for (const std::string& a : r.argv) {
            if (!line.empty()) line += ' ';
            line += a;
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace stubs
