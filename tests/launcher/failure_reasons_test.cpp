/*
 * Checks the lookup that turns the key of a failure into the title and hint shown for it. A key is
 * looked for among the Linux rows first, then among the general ones, and ends at one shared
 * generic row when neither has it. Some tests compare addresses and not only texts, to show which
 * row answered. The literal tables further down are held against the real ones by size and by key.
 * No test but the last calls initFailureReasons, so the tables must be filled before the first
 * test runs.
 */
#include "launcher/failure_reasons.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using launcher::failureReason;
using launcher::genericFailureReason;

TEST(FailureReasons, LinuxRowWinsOverGeneralRow) {
    const launcher::FailureReason& r = failureReason("install_failed");
    EXPECT_STREQ(r.title, "The package manager didn't finish");
    // The general row is still there, only shadowed.
    EXPECT_STREQ(launcher::baseFailureReasons.at("install_failed").title,
                 "The installer didn't finish");
    EXPECT_STREQ(failureReason("elevation_denied").title, "The password prompt was cancelled");
    // This title is the same in both tables, so only the hint can show that the Linux row
    // answered.
    EXPECT_STREQ(failureReason("file_locked").hint,
                 "Something else held a file of the build. Build again.");
    EXPECT_STREQ(failureReason("file_dates").hint,
                 "Some files in the folder are newer than the PC's clock, so the build keeps "
                 "starting over. Check the clock and time zone, then build again.");
}

TEST(FailureReasons, GeneralRowWithoutLinuxRow) {
    const launcher::FailureReason& r = failureReason("no_vs");
    // The address is compared because failureReason hands out the table's own row, not a copy.
    EXPECT_EQ(&r, &launcher::baseFailureReasons.at("no_vs"));
    EXPECT_STREQ(r.title, "Visual Studio's C++ tools aren't installed");
    EXPECT_STREQ(failureReason("python_failed").hint,
                 "Python stopped with an error: open the log.");
}

TEST(FailureReasons, LinuxOnlyKeys) {
    // With no general row for these two keys, the titles below can only come from the Linux table.
    EXPECT_EQ(launcher::baseFailureReasons.count("missing_packages"), 0u);
    EXPECT_EQ(launcher::baseFailureReasons.count("no_polkit"), 0u);
    EXPECT_STREQ(failureReason("missing_packages").title, "Packages the build needs are missing");
    EXPECT_STREQ(failureReason("no_polkit").title, "No password prompt could be shown");
}

TEST(FailureReasons, UnknownKeysGiveTheGenericReason) {
    // Near misses of a real key: other letter case, a trailing blank, nothing at all. The lookup
    // is exact, so "python_failed " does not find python_failed.
    for (const char* key :
         {"Python_failed", "PYTHON_FAILED", "", "python_failed ", "no such key"}) {
        // The quotes make the empty key and the trailing blank visible in a failure message.
        SCOPED_TRACE(std::string("key '") + key + "'");
        const launcher::FailureReason& r = failureReason(key);
        EXPECT_EQ(&r, &genericFailureReason);
    }
    EXPECT_STREQ(genericFailureReason.title, "Something went wrong");
    EXPECT_STREQ(genericFailureReason.hint,
                 "Open the log for the details, or copy a report for help.");
}

TEST(FailureReasons, HostNamesAreFilledIntoTheirHints) {
    const std::string cmake = launcher::baseFailureReasons.at("no_cmake").hint;
    // The words on both sides of the host name are part of the search, so a placeholder left in
    // the hint, or a name put in the wrong place, fails.
    EXPECT_NE(cmake.find("install CMake (cmake.org) or Visual Studio's"), std::string::npos)
        << cmake;
    const std::string vs = launcher::baseFailureReasons.at("install_failed").hint;
    EXPECT_NE(vs.find("yourself from visualstudio.microsoft.com with"), std::string::npos) << vs;
}

// Every key with its title; the screens and the translation catalogue key on
// these exact texts.
struct TableRow {
    const char* key;
    const char* title;
};

// The order of the rows is free, since they are looked up by key. A row added to or removed from
// the real table must be changed here too, because the sizes are compared.
constexpr TableRow generalRows[] = {
    {"no_vs", "Visual Studio's C++ tools aren't installed"},
    {"no_cpp_tools", "Visual Studio has no C++ tools"},
    {"no_clang", "The C++ Clang tools are missing"},
    {"old_clang", "Visual Studio's clang is too old"},
    {"no_cmake", "CMake couldn't be found or downloaded"},
    {"vcvars_failed", "Visual Studio's environment could not be set up"},
    {"no_disc", "No disc image"},
    {"disc_not_found", "The disc image is gone"},
    {"wrong_disc", "This is not the supported disc"},
    {"download_failed", "A download failed"},
    {"configure_failed", "Setting up the build failed"},
    {"disk_full", "The drive is full"},
    {"path_too_long", "A path is too long for Windows"},
    {"file_locked", "A file was locked"},
    {"out_of_memory", "The PC ran out of memory"},
    {"file_dates", "Files are dated in the future"},
    {"build_failed", "The build failed"},
    {"zedavoiler_failed", "Zedavoiling the game failed"},
    {"cpu_unsupported", "This processor is too old for the game"},
    {"illegal_instruction", "A program used an instruction this processor doesn't have"},
    {"missing_dll", "A program is missing a library"},
    {"elevation_denied", "The installer wasn't allowed to run"},
    {"install_failed", "The installer didn't finish"},
    {"reboot_needed", "Restart Windows to finish"},
    {"python_failed", "A tool could not run"},
    {"git_checkout", "This is a git checkout"},
    {"build_dir_refused", "That folder can't be used"},
    {"build_dir_busy", "The build folder is in use"},
    {"network", "No connection"},
    {"update_incomplete", "The update couldn't replace every file"},
};

// Five of these seven keys also have a general row, which they shadow. missing_packages and
// no_polkit exist only here.
constexpr TableRow linuxRows[] = {
    {"missing_packages", "Packages the build needs are missing"},
    {"no_polkit", "No password prompt could be shown"},
    {"elevation_denied", "The password prompt was cancelled"},
    {"install_failed", "The package manager didn't finish"},
    {"file_locked", "A file was locked"},
    {"file_dates", "Files are dated in the future"},
    {"out_of_memory", "The PC ran out of memory"},
};

// With no key repeated in the expected rows, equal sizes and every key found together rule out
// extra rows in the real table.
void expectTable(const launcher::FailureReasonTable& table, const TableRow* rows, size_t count) {
    EXPECT_EQ(table.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].key);
        const auto it = table.find(rows[i].key);
        // ASSERT leaves the function, so the end iterator is never dereferenced. The rows after a
        // missing one are then not checked.
        ASSERT_NE(it, table.end());
        ASSERT_NE(it->second.title, nullptr);
        ASSERT_NE(it->second.hint, nullptr);
        EXPECT_STREQ(it->second.title, rows[i].title);
        // The hints are free to change. This only catches an empty or cut-off one.
        EXPECT_GT(std::string(it->second.hint).size(), 10u);
    }
}

TEST(FailureReasons, EveryRowIsPresent) {
    expectTable(launcher::baseFailureReasons, generalRows, std::size(generalRows));
    expectTable(launcher::linuxFailureReasons, linuxRows, std::size(linuxRows));
}

TEST(FailureReasons, InitAgainChangesNothing) {
    // The address is taken before the second call and compared after it, so a row handed out
    // earlier has to stay where it is.
    const launcher::FailureReason* before = &failureReason("network");
    launcher::initFailureReasons();
    EXPECT_EQ(launcher::baseFailureReasons.size(), std::size(generalRows));
    EXPECT_EQ(launcher::linuxFailureReasons.size(), std::size(linuxRows));
    EXPECT_EQ(&failureReason("network"), before);
}

}  // namespace
