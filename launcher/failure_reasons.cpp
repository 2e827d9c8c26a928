/*
 * Turns the key of a failure into a title and a hint to show the user. The texts sit in two
 * constant row lists, which initFailureReasons copies into two look-up tables while the program
 * starts. failureReason then searches the Linux table, next the base table, and falls back to a
 * general text, so a caller gets a reason whatever key it passes. A static initialiser of this
 * unit fills the tables, so static initialisers in other units cannot count on them being ready.
 */
#include "launcher/failure_reasons.h"

// Host names named inside two hints; change them here only.
#define HBT_CMAKE_HOST "cmake.org"
// Has to stay a macro holding a string literal: the hint below joins it to the literals beside it
// at compile time, which a constexpr variable cannot do. The blanks around the host name belong to
// those neighbours.
#define HBT_VS_DOWNLOAD_HOST "visualstudio.microsoft.com"

namespace launcher {

// Holds the texts used when the Linux table has none for a key. The two are kept apart so that one
// key can have a text in each: elevation_denied speaks of the Windows prompt here and of the
// password prompt there.
FailureReasonTable baseFailureReasons;
FailureReasonTable linuxFailureReasons;

// An empty or misspelt key gives this too, so a mistake in a key shows up as a general text and
// not as an error.
const FailureReason genericFailureReason = {
    "Something went wrong", "Open the log for the details, or copy a report for help."};

namespace {

// The row lists are constexpr, so they are complete before any code runs and can be copied during
// start-up. FailureReason therefore has to stay usable in constant expressions: a std::string
// member would stop texts of this length from compiling.
struct Row {
    const char* key;
    FailureReason reason;
};

// In insertion order; one row per key.
constexpr Row baseRows[] = {
    {"no_vs",
     {"Visual Studio's C++ tools aren't installed",
      "The game is compiled on your PC. Use \"Install build tools\" on the Build tools step (a "
      "free download from Microsoft, about 6 GB)."}},
    {"no_cpp_tools",
     {"Visual Studio has no C++ tools",
      "Use \"Install build tools\", or in the Visual Studio Installer choose Modify and tick "
      "\"Desktop development with C++\" and \"C++ Clang tools for Windows\"."}},
    {"no_clang",
     {"The C++ Clang tools are missing",
      "Use \"Add the Clang tools\", or in the Visual Studio Installer choose Modify and tick "
      "\"C++ Clang tools for Windows\"."}},
    {"old_clang",
     {"Visual Studio's clang is too old",
      "Update Visual Studio: open the Visual Studio Installer and choose Update."}},
    {"no_cmake",
     {"CMake couldn't be found or downloaded",
      "The build downloads CMake when none is installed, and that failed: check the internet "
      "connection and build again, or install CMake (" HBT_CMAKE_HOST
      ") or Visual Studio's \"C++ CMake tools for Windows\" (Visual Studio Installer, Modify)."}},
    {"vcvars_failed",
     {"Visual Studio's environment could not be set up",
      "Repair Visual Studio from the Visual Studio Installer (More > Repair)."}},
    {"no_disc",
     {"No disc image", "Choose your CRN: Harbor Bay Tales (USA) .iso on the Disc step."}},
    {"disc_not_found",
     {"The disc image is gone", "It was moved or deleted: choose it again on the Disc step."}},
    {"wrong_disc",
     {"This is not the supported disc",
      "Only CRN: Harbor Bay Tales for the USA (QXTR-60817) works. Choose another image."}},
    {"download_failed",
     {"A download failed",
      "The first build downloads libraries. Check the internet connection and try again (a "
      "release with a deps folder needs none)."}},
    {"configure_failed",
     {"Setting up the build failed", "Open the log for the details, or copy a report for help."}},
    {"disk_full",
     {"The drive is full", "Free some space (a build needs about 3 GB) and build again."}},
    {"path_too_long",
     {"A path is too long for Windows",
      "Move the whole folder somewhere short, like C:\\Games\\PCT, and build again."}},
    {"file_locked",
     {"A file was locked",
      "Often an antivirus scanning the build, or a cloud-synced folder. Build again; if it keeps "
      "happening, add the folder to Windows Security's exclusions or move it out of OneDrive."}},
    {"out_of_memory",
     {"The PC ran out of memory",
      "Close other programs and build again; it continues where it stopped."}},
    {"file_dates",
     {"Files are dated in the future",
      "Some files in the folder are newer than the PC's clock, so the build keeps starting over. "
      "Check that Windows' clock and time zone are right, then build again."}},
    {"build_failed",
     {"The build failed", "Open the log for the details, or copy a report for help."}},
    {"zedavoiler_failed",
     {"Zedavoiling the game failed", "Open the log for the details, or copy a report for help."}},
    {"cpu_unsupported",
     {"This processor is too old for the game",
      "The game needs a processor with SSE4.2: an Intel Core i (2008) or AMD Bulldozer (2011) or "
      "newer."}},
    {"illegal_instruction",
     {"A program used an instruction this processor doesn't have",
      "It was built for a newer processor. Build again: the build is set up for this PC's "
      "processor. If it happens again, copy a report for help."}},
    {"missing_dll",
     {"A program is missing a library",
      "Install the latest Microsoft Visual C++ Redistributable (x64) from Microsoft, then build "
      "again."}},
    {"elevation_denied",
     {"The installer wasn't allowed to run",
      "Installing the build tools needs administrator rights: accept the Windows prompt."}},
    {"install_failed",
     {"The installer didn't finish",
      "Run it again, or install \"Build Tools for Visual Studio\" yourself "
      "from " HBT_VS_DOWNLOAD_HOST
      " with \"Desktop development with C++\" and \"C++ Clang tools for Windows\"."}},
    {"reboot_needed",
     {"Restart Windows to finish", "The installer needs a restart before the tools work."}},
    {"python_failed", {"A tool could not run", "Python stopped with an error: open the log."}},
    {"git_checkout", {"This is a git checkout", "Update it with git pull, then build again."}},
    {"build_dir_refused", {"That folder can't be used", "Choose another folder for the build."}},
    {"build_dir_busy",
     {"The build folder is in use",
      "Another launcher is building there. Wait until it has ended, then try again."}},
    {"network", {"No connection", "Check the internet connection and try again."}},
    {"update_incomplete",
     {"The update couldn't replace every file",
      "Something held some of them open (often an antivirus or a cloud-synced folder); the folder "
      "is still the old release. Close the game and update again, or extract the new release's "
      "zip into a new folder."}},
};

// Searched before the base rows. elevation_denied, install_failed, file_locked, file_dates and
// out_of_memory take the place of the base row with the same key, while missing_packages and
// no_polkit exist only here. The keys must be spelt exactly alike for that; otherwise the base
// text is still the one shown.
constexpr Row linuxRows[] = {
    {"missing_packages",
     {"Packages the build needs are missing",
      "Use \"Install packages\" on the Build tools step (it asks for your password), or \"Install "
      "in a terminal\"."}},
    {"no_polkit",
     {"No password prompt could be shown",
      "Use \"Install in a terminal\" on the Build tools step: the command runs there and asks for "
      "your password."}},
    {"elevation_denied",
     {"The password prompt was cancelled",
      "Installing packages needs your password: use \"Install packages\" again and enter it."}},
    {"install_failed",
     {"The package manager didn't finish",
      "Open the log for its message. Another update running at the same time locks it: try again "
      "once that is done, or use \"Install in a terminal\"."}},
    {"file_locked", {"A file was locked", "Something else held a file of the build. Build again."}},
    {"file_dates",
     {"Files are dated in the future",
      "Some files in the folder are newer than the PC's clock, so the build keeps starting over. "
      "Check the clock and time zone, then build again."}},
    {"out_of_memory",
     {"The PC ran out of memory",
      "Close other programs and build again; it continues where it stopped."}},
};

// Defined after the tables above, so within this file they exist before it runs.
[[maybe_unused]] const bool filled = (initFailureReasons(), true);

}  // namespace

// Copies the key and text of each row, so a new failure needs only a new row above. The lists go
// into separate tables: the order of the loops does not matter, and a key they share is no
// duplicate.
void initFailureReasons() {
    for (const Row& row : baseRows) baseFailureReasons.emplace(row.key, row.reason);
    for (const Row& row : linuxRows) linuxFailureReasons.emplace(row.key, row.reason);
}

// For example, file_locked finds its Linux row and the base table is not asked, disk_full has only
// a base row and gets that, and an unknown key gets the general reason. The result refers to the
// stored entry and is no copy, so entries must not be removed while a caller still uses one.
const FailureReason& failureReason(std::string_view key) {
    if (const auto it = linuxFailureReasons.find(key); it != linuxFailureReasons.end())
        return it->second;
    if (const auto it = baseFailureReasons.find(key); it != baseFailureReasons.end())
        return it->second;
    return genericFailureReason;
}

}  // namespace launcher
