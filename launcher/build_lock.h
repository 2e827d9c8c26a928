// The build folder's lock: a task that writes the build folder holds it, so
// that a second launcher cannot run a build into the same files at once.
// An flock on a file in the folder, which the kernel releases when the
// holder ends however it ends; the file names the holder for the refusal.
// UI thread; nothing throws.
#pragma once

#include "platform/unique_fd.h"

#include <filesystem>
#include <string>

namespace launcher {

class BuildDirLock {
public:
    static constexpr const char* kFileName = ".launcher.lock";

    // Takes the lock of `buildDir` (created when missing) for `holder`, a
    // short text such as "HBTLauncher --build". False, with `error` naming
    // what holds it, when another process does. A lock file that cannot be
    // made or locked at all (a read-only folder) takes nothing and still
    // succeeds: the task itself then reports why it cannot write there.
    bool take(const std::filesystem::path& buildDir, const std::string& holder, std::string& error);
    bool held() const { return static_cast<bool>(fd); }
    void release() { fd.reset(); }

private:
    platform::UniqueFd fd;
};

}  // namespace launcher
