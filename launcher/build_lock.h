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
    // what holds it, when another process does; false too, naming the lock
    // file, when it cannot be made or locked at all (a folder in its place,
    // a read-only folder): a build that ran unlocked could race another.
    // A link or FIFO in the file's place is replaced, never followed.
    bool take(const std::filesystem::path& buildDir, const std::string& holder, std::string& error);
    bool held() const { return static_cast<bool>(fd); }
    // The lock's descriptor, -1 when none is held. A tool given it (see
    // Process::Options::inheritFd) holds the lock too, so the folder stays
    // locked while any process of the build lives, the launcher or not.
    int descriptor() const { return fd.get(); }
    // After a refusal: true when another process holds the lock, false when
    // the lock file itself was the trouble.
    bool inUse() const { return busy; }
    void release() { fd.reset(); }

private:
    platform::UniqueFd fd;
    bool busy = false;
};

}  // namespace launcher
