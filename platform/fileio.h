// The one reader, atomic writer, line splitter and ini entry parser for the
// small text files every module keeps (hbt.ini, launcher.ini, the cached
// report, VERSION, the settings description). Any thread; nothing throws;
// failures come back as a status and an English text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ReadStatus { Ok, Missing, Failed };

// Larger than any file of the launcher or the game; a bound, so that a link
// to a huge or endless file cannot exhaust memory.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t(16) << 20;

// The whole content of a regular file (links followed) of at most maxBytes.
// Opening never blocks (a FIFO in the file's place is refused), and a folder,
// a device, a file over the bound or a read that fails part-way give Failed
// with `out` empty. Missing when the path or a folder on it does not exist.
ReadStatus readRegularFile(const std::filesystem::path& path, std::string& out, std::string& error,
                           std::size_t maxBytes = kMaxTextFileBytes);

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
// Refused: "cannot write <path> (not a regular file)".
bool writeFileAtomic(const std::filesystem::path& path, std::string_view content,
                     std::string& error, std::string_view tmpSuffix = {},
                     NotRegular notRegular = NotRegular::Replace);

// Lines split at '\n', one trailing '\r' removed from each; no final empty
// line for a text that ends with '\n'. The views point into `text`.
std::vector<std::string_view> splitLines(std::string_view text);

// Without trailing blanks, tabs, CR and LF and without leading blanks and tabs.
std::string_view trimBlanks(std::string_view text);

// The trimmed key and value of an ini entry line; false for blank lines,
// comments ('#' or ';' first) and lines without '='.
bool parseIniEntry(std::string_view line, std::string_view& key, std::string_view& value);

}  // namespace platform
