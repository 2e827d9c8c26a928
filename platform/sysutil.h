// Folders of the user and of the running program, and small utilities for
// looking after the launcher's own process. Nothing here reports an error:
// each function has a fallback value that callers rely on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

enum class UserDir : int { Desktop = 0, Downloads = 1, Documents = 2, DataHome = 3 };

// Target of /proc/self/exe; empty when it cannot be read.
std::filesystem::path exePath();

// Desktop, Downloads and Documents from user-dirs.dirs, DataHome from
// XDG_DATA_HOME; any other value gives the home folder.
std::filesystem::path userDir(UserDir which);

// The folder named for `key` (e.g. "XDG_DESKTOP_DIR") in user-dirs.dirs, else
// home joined with `fallback`.
std::filesystem::path xdgUserDir(const char* key, const char* fallback);

// The variable's value when set and absolute, else home joined with `fallback`.
std::filesystem::path xdgBaseDir(const char* envName, const char* fallback);

// HOME when set and not empty, else the password database's entry, else "/tmp".
std::filesystem::path homeDir();

bool stdoutIsTty();

// Sends standard output and error to `path` (created with mode 0644; a
// regular file is truncated, a device or terminal kept as it is). False, and
// nothing changed, when it cannot be opened without blocking: a FIFO
// without a reader is refused, not waited for.
bool redirectOutput(const std::filesystem::path& path);

// User plus system CPU time of this process, in seconds.
double cpuSeconds();

// Seconds on the monotonic clock since the first call (which returns 0).
double now();

int processId();

// Start-up signal state: SIGPIPE ignored (a closed pipe on stdout ends in a
// write error, not in death) and SIGCHLD at its default, since a parent that
// ignored it would make every wait for a child fail.
void resetInheritedSignals();

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that the
// descriptors the launcher opens later (pipes, the wake eventfd, the lock)
// never become a standard stream of its own or of the programs it starts.
// For the very start of main.
void openMissingStandardStreams();

// Nanoseconds on the monotonic clock (never 0, so 0 can mean "not yet").
std::int64_t monotonicNs();

// Sleeps the whole time even when a signal cuts the sleep short.
// Async-signal-safe.
void sleepNs(std::int64_t ns);
void sleepSeconds(double seconds);

// strerror's text for an errno value, from any thread.
std::string errnoText(int e);

// Marks every descriptor from 3 upward close-on-exec. Async-signal-safe: meant
// for a forked child before exec.
void markFdsCloexec();

// Returns once the process has ended (or is a zombie) or `timeoutSeconds`
// have passed, polling /proc every 50 ms.
void waitPidExit(std::uint64_t pid, double timeoutSeconds);

}  // namespace platform
