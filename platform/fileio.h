// The one reader, atomic writer, line splitter and ini entry parser for the
// small text files every module keeps (hbt.ini, launcher.ini, the cached
// report, VERSION, the settings description). Any thread; nothing throws;
// failures come back as a status and an English text.
#pragma once

#include "platform/unique_fd.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ReadStatus { Ok, Missing, Failed };

// Why a read or a write failed, for a caller that words its own sentence:
// a folder in the file's place, something else that is not a regular file
// (a FIFO, a device), a file over the bound, or a system call's errno.
enum class FileFault { None, Folder, NotRegular, TooLarge, System };
struct FileFailure {
    FileFault fault = FileFault::None;
    int errnum = 0;  // for System
};

// Larger than any file of the launcher or the game; a bound, so that a link
// to a huge or endless file cannot exhaust memory.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t(16) << 20;

// The whole content of a regular file (links followed) of at most maxBytes.
// Opening never blocks (a FIFO in the file's place is refused), and a folder,
// a device, a file over the bound or a read that fails part-way give Failed
// with `out` empty. Missing when the path or a folder on it does not exist.
// `why`, when given, is filled on Failed.
ReadStatus readRegularFile(const std::filesystem::path& path, std::string& out, std::string& error,
                           std::size_t maxBytes = kMaxTextFileBytes, FileFailure* why = nullptr);

// readRegularFile for a file that writeFileAtomic rewrites: a link that the
// writer would replace instead of following (see there) reads as Missing,
// so nothing behind a link another account planted is read and carried
// into the new file.
ReadStatus readSettingsFile(const std::filesystem::path& path, std::string& out, std::string& error,
                            std::size_t maxBytes = kMaxTextFileBytes, FileFailure* why = nullptr);

// True when the path names a regular file, links followed.
bool isRegularFile(const std::filesystem::path& path);

// What a write does when the name holds something that is not a file of
// ours: a FIFO, a device, a socket, or a link the policy does not follow.
// Settings files replace it (only the name is touched); a picture the user
// named refuses it, since the name may be a device or another's file.
enum class NotRegular { Replace, Refuse };

// Replaces `path` with `content` so that a failure at any point leaves the old
// file whole: a temporary file beside it (`path` + tmpSuffix, or a unique
// name when tmpSuffix is empty), fsync, rename, fsync of the folder. The file
// keeps its permission bits, a new one gets those of the umask; nothing is
// written when it already holds `content`. A symbolic link is followed only
// when it and every link after it belong to this user (or root) and it leads
// to a regular file owned by this user, so a link planted by someone else
// cannot redirect the write into any file. A unique temporary file left by
// a writer that was killed is removed by the next write of the same file.
// Refused: "cannot write <path> (not a regular file)". `why`, when given,
// is filled on failure.
bool writeFileAtomic(const std::filesystem::path& path, std::string_view content,
                     std::string& error, std::string_view tmpSuffix = {},
                     NotRegular notRegular = NotRegular::Replace, FileFailure* why = nullptr);

// How openOutputFile treats what it finds at the name.
struct OutputRule {
    // Keep the file's content and write at its end; else it is emptied.
    bool append = false;
    // A FIFO, device or socket at the name, or at the end of a link that
    // may be followed, is written as it is (`--out /dev/null`, a terminal);
    // otherwise it counts as not ours.
    bool devices = false;
    // A name that is not ours (a link that may not be followed, another
    // account's file, a FIFO, a device) is replaced by a new file, only the
    // name being touched, or refused.
    NotRegular notOurs = NotRegular::Replace;
};

// A descriptor to write output into at `path` (created with mode 0644),
// under writeFileAtomic's link rule: a link is followed only through links
// of this user's or root's to a regular file of this user's. Never blocks
// (a FIFO without a reader is an error); the descriptor it returns blocks.
// A folder in the name's place is refused: "cannot write <path> (Is a
// directory)"; other failures name the reason the same way.
UniqueFd openOutputFile(const std::filesystem::path& path, const OutputRule& rule,
                        std::string& error);

// Lines split at '\n', one trailing '\r' removed from each; no final empty
// line for a text that ends with '\n'. The views point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);

// Without trailing blanks, tabs, CR and LF and without leading blanks and tabs.
std::string_view trimBlanks(std::string_view text);

// The trimmed key and value of an ini entry line; false for blank lines,
// comments ('#' or ';' first) and lines without '='.
bool parseIniEntry(std::string_view line, std::string_view& key, std::string_view& value);

}  // namespace platform
