#include "tests/platform/stub_programs.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace stubs {

TempDir::TempDir(const char* tag) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/hbt-" + tag + "-XXXXXX";
    if (mkdtemp(tmpl.data())) dir = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
}

EnvGuard::EnvGuard(std::vector<std::string> names) {
    for (std::string& n : names) {
        const char* v = std::getenv(n.c_str());
        saved.emplace_back(std::move(n), v ? std::optional<std::string>(v) : std::nullopt);
    }
}

EnvGuard::~EnvGuard() {
    for (auto& [name, value] : saved) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
}

void writeFile(const fs::path& file, const std::string& text, unsigned mode) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(file, fs::perms(mode), fs::perm_options::replace, ec);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void installRecorder(const fs::path& binDir, const std::string& name) {
    // The .args file appears by rename, so a reader never sees half of it.
    const std::string script = std::string("#!/bin/sh\n") +
                               "PATH=/usr/bin:/bin\n"
                               "n=${0##*/}\n"
                               "base=\"${" + kRecordVar + ":?}/$n.$$\"\n"
                               "{ printf '%s\\0' \"$n\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$base.tmp\"\n"
                               "if [ -d \"$1\" ]; then k=dir; elif [ -e \"$1\" ]; then k=file; else k=none; fi\n"
                               "printf '%s' \"$k\" > \"$base.kind\"\n"
                               "mv \"$base.tmp\" \"$base.args\"\n";
    writeFile(binDir / name, script, 0755);
}

std::vector<Record> records(const fs::path& recordDir) {
    std::vector<Record> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(recordDir, ec)) {
        const fs::path p = e.path();
        if (p.extension() != ".args") continue;
        Record r;
        const std::string data = readFile(p);
        size_t start = 0;
        while (start < data.size()) {
            size_t end = data.find('\0', start);
            if (end == std::string::npos) end = data.size();
            r.argv.push_back(data.substr(start, end - start));
            start = end + 1;
        }
        fs::path kind = p;
        kind.replace_extension(".kind");
        r.firstArgKind = readFile(kind);
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

void sleepMs(long ms) {
    struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

}  // namespace

std::vector<Record> waitForRecords(const fs::path& recordDir, const std::string& program, size_t count,
                                   double timeoutSeconds) {
    std::vector<Record> mine;
    for (double waited = 0;; waited += 0.02) {
        mine.clear();
        for (Record& r : records(recordDir))
            if (!r.argv.empty() && r.argv[0] == program) mine.push_back(std::move(r));
        if (mine.size() >= count || waited >= timeoutSeconds) break;
        sleepMs(20);
    }
    std::sort(mine.begin(), mine.end(), [](const Record& a, const Record& b) { return a.argv < b.argv; });
    return mine;
}

void settle() { sleepMs(300); }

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
