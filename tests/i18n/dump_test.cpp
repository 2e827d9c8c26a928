// Dump mode. The dump path is read once per process, so every scenario runs
// in a forked child with its own HBT_I18N_DUMP; this process never
// translates. A child reports a failed check through its exit status.

#include "i18n/i18n.h"
#include "i18n/i18n_internal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks which texts the Spanish lookup writes to its dump file, which outputs it remembers, and
// how it behaves when the dump is off or its target cannot be used. Each test passes a lambda to
// `runInChild`, which sets the environment and language before the first lookup, and then reads
// the file back with `lines` in the parent. The two processes share only the temporary folder and
// the exit status, so gtest assertions stay in the parent and the lambdas return a distinct
// nonzero number for each failed check.
class Dump : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "hbt-i18n-XXXXXX").string();
        // `mkdtemp` replaces the X's in place, so it needs the string's own writable buffer, and
        // `dir` can be taken from it only afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        file = (dir / "missing.txt").string();
    }
    void TearDown() override {
        // With an error code `remove_all` does not throw, so a failed cleanup cannot fail the
        // test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs body in a child whose HBT_I18N_DUMP is value (unset when null) and
    // whose language is Spanish; returns its exit status, 0 when all went well.
    static int runInChild(const char* value, const std::function<int()>& body) {
        // Returns -1 when the fork or the wait fails and 128 plus the signal number when the child
        // is killed, so a crash also differs from 0.
        const pid_t pid = ::fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            if (value != nullptr) {
                ::setenv("HBT_I18N_DUMP", value, 1);
            } else {
                ::unsetenv("HBT_I18N_DUMP");
            }
            // Comes after the environment is set, so that no i18n call in the child can run before
            // the variable has its value. `_exit` then ends the child without the exit handlers
            // and stdio flushing inherited from the test runner.
            i18n::setLanguage(i18n::Spanish);
            ::_exit(body());
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // A file that cannot be opened gives an empty list, just like an empty file; tests that need
    // the difference ask `fs::exists`.
    static std::vector<std::string> lines(const std::string& path) {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    fs::path dir;
    // Only a path: `SetUp` does not create the file, so its existence after a run shows that
    // something wrote it.
    std::string file;
};

using Lines = std::vector<std::string>;

TEST_F(Dump, MissingTextIsListedOncePerRun) {
    auto run = [] {
        for (int i = 0; i < 5; ++i) {
            if (i18n::translate("Zork frobnicator") != "Zork frobnicator") return 1;
            // A capture without a pair is a missing text of its own.
            if (i18n::translate("Playing  ·  Zork9") != "Jugando  ·  Zork9") return 2;
            // One taken as it is (a version) is not looked up.
            if (i18n::translate("Version Zork8 is installed") != "Versión Zork8 instalada")
                return 3;
        }
        return 0;
    };
    // Asserted rather than expected: if a lookup went wrong in the child, the file's content would
    // say nothing useful.
    ASSERT_EQ(runInChild(file.c_str(), run), 0);
    EXPECT_EQ(lines(file), (Lines{"Zork frobnicator", "Zork9"}));
    // A new run lists them again.
    ASSERT_EQ(runInChild(file.c_str(), run), 0);
    // The second child is forked from a parent that has translated nothing, so it does not know
    // what the first one listed, and it appends: 2 lines plus 2 make 4.
    EXPECT_EQ(lines(file), (Lines{"Zork frobnicator", "Zork9", "Zork frobnicator", "Zork9"}));
}

TEST_F(Dump, TextsWithoutTwoAsciiLettersAreNeverListed) {
    ASSERT_EQ(runInChild(file.c_str(),
                         [] {
                             // Covers both sides of the limit: "a1" and "1m 05" have one ASCII
                             // letter and stay out, letters beyond ASCII do not count, and "ab"
                             // with exactly two is listed.
                             for (const char* text :
                                  {"12:34", "\xC2\xB7", "5", "a1", "1m 05", "\xC2\xBF\xC3\xB1?",
                                   "\xCE\xA9\xCE\xB1", "ab"}) {
                                 if (i18n::translate(text) != text) return 1;
                             }
                             return 0;
                         }),
              0);
    EXPECT_EQ(lines(file), (Lines{"ab"}));
}

TEST_F(Dump, SpanishTextPassingAgainIsNotListed) {
    ASSERT_EQ(runInChild(file.c_str(),
                         [] {
                             // Not produced yet: it looks like a missing pair.
                             i18n::translate("Cerrar el launcher");
                             // From here on the Spanish text is a known output. The lookup above
                             // came before it, which is why that same text is still expected in
                             // the file.
                             if (i18n::translate("Close the launcher") != "Cerrar el launcher")
                                 return 1;
                             if (i18n::translate("Play") != "Jugar") return 2;
                             i18n::translate("Jugar");
                             if (i18n::translate("Built 5 hours ago") != "Compilado hace 5 horas")
                                 return 3;
                             i18n::translate("hace 5 horas");  // part of an output
                             i18n::translate(
                                 "Compilado hace 5\xE2\x80\xA6");  // cut with an ellipsis
                             // Starts like the recorded "Compilado hace 5 horas", but what
                             // precedes the ellipsis is not a prefix of it, so it counts as
                             // missing.
                             i18n::translate("Compilado mañana\xE2\x80\xA6");  // not an output
                             return 0;
                         }),
              0);
    EXPECT_EQ(lines(file), (Lines{"Cerrar el launcher", "Compilado mañana\xE2\x80\xA6"}));
}

TEST_F(Dump, RecordedOutputsHoldEachSpanishTextOnce) {
    ASSERT_EQ(runInChild(file.c_str(),
                         [] {
                             i18n::translate("Play");
                             i18n::translate("Play");
                             i18n::translate("Play##done");
                             i18n::translate("Playing  ·  Game");
                             i18n::translate("Zork frobnicator");
                             // Taken after the last lookup and held while the vector is compared.
                             // The order matters too: the capture "Juego" is recorded before the
                             // sentence built from it, while the repeated "Play", "Play##done" and
                             // the text without a pair add nothing.
                             std::lock_guard<std::mutex> lock(i18n::dumpMutex);
                             return i18n::recordedOutputs ==
                                            std::vector<std::string>{"Jugar", "Juego",
                                                                     "Jugando  ·  Juego"}
                                        ? 0
                                        : 1;
                         }),
              0);
}

TEST_F(Dump, PathIsReadOncePerProcess) {
    const std::string second = (dir / "second.txt").string();
    ASSERT_EQ(runInChild(file.c_str(),
                         [&second] {
                             i18n::translate("Zork one");
                             ::setenv("HBT_I18N_DUMP", second.c_str(), 1);
                             // The variable now names the second file, yet this text must still
                             // land in the first.
                             i18n::translate("Zork two");
                             return 0;
                         }),
              0);
    EXPECT_EQ(lines(file), (Lines{"Zork one", "Zork two"}));
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(Dump, OffWhenUnsetOrEmptyOrEnglish) {
    auto run = [] {
        i18n::translate("Play");
        i18n::translate("Zork frobnicator");
        std::lock_guard<std::mutex> lock(i18n::dumpMutex);
        return i18n::recordedOutputs.empty() ? 0 : 1;
    };
    EXPECT_EQ(runInChild(nullptr, run), 0);
    EXPECT_EQ(runInChild("", run), 0);
    EXPECT_EQ(runInChild(file.c_str(),
                         [] {
                             // Overrides the Spanish set by `runInChild`; the dump path is valid
                             // here, so only the language keeps the file from appearing.
                             i18n::setLanguage(i18n::English);
                             i18n::translate("Zork frobnicator");
                             return 0;
                         }),
              0);
    // Speaks for the English child alone, as the other two never receive this path; they are
    // judged by the empty `recordedOutputs`.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Dump, UnwritableDumpFileIsIgnored) {
    // The temporary folder itself stands where the file would be.
    ASSERT_EQ(runInChild(dir.c_str(),
                         [] {
                             // A directory cannot be opened for writing, but lookups must go on as
                             // usual: a missing text comes back unchanged and a known one
                             // translated.
                             if (i18n::translate("Zork frobnicator") != "Zork frobnicator")
                                 return 1;
                             if (i18n::translate("Play") != "Jugar") return 2;
                             return 0;
                         }),
              0);
    EXPECT_TRUE(fs::is_directory(dir));
}

// The dump's name comes from the environment: a FIFO there (read by another
// account or not) or another account's link to a file of the user's is
// refused without blocking, with one warning for the run, and nothing is
// written into it.
TEST_F(Dump, FifoOrAnotherAccountsLinkIsRefused) {
    const fs::path mine = dir / "notes.txt";
    const fs::path warnings = dir / "stderr.txt";
    enum class Kind { Fifo, FifoWithAReader, ForeignLink };
    for (const Kind kind : {Kind::Fifo, Kind::FifoWithAReader, Kind::ForeignLink}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::error_code ec;
        // Clears the FIFO of the previous round so that the next one can be made. For a symlink
        // this removes the link, not its target.
        fs::remove(file, ec);
        { std::ofstream(mine) << "the user's own\n"; }
        int reader = -1;
        if (kind == Kind::ForeignLink) {
            fs::create_symlink(mine, file);
            // `lchown` changes the link itself, where `chown` would follow it to notes.txt. Giving
            // a file to another account needs privileges, so without them the test stops here.
            ASSERT_EQ(::lchown(file.c_str(), 4242, 4242), 0);
        } else {
            ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
            // Without a reader, a non-blocking open for writing fails by itself; with one it
            // succeeds, so the refusal has to come from somewhere else. The reader must be open
            // before the fork, and `O_NONBLOCK` keeps this open from waiting for a writer.
            if (kind == Kind::FifoWithAReader) reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
        }
        const std::string errPath = warnings.string();
        ASSERT_EQ(runInChild(file.c_str(),
                             [&errPath] {
                                 // Sends the child's stderr to a file the parent can read.
                                 // Truncating drops the warning of the previous round, which would
                                 // otherwise break the count of one.
                                 const int err =
                                     ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                 if (err < 0 || ::dup2(err, 2) != 2) return 10;
                                 if (i18n::translate("Zork one") != "Zork one") return 1;
                                 if (i18n::translate("Zork two") != "Zork two") return 2;
                                 return 0;
                             }),
                  0);
        const Lines said = lines(errPath);
        ASSERT_EQ(said.size(), 1u);
        // `rfind` with position 0 can match only at the start, so this is a prefix test that
        // leaves the rest of the message free.
        EXPECT_EQ(said[0].rfind("[i18n] HBT_I18N_DUMP: cannot write " + file, 0), 0u) << said[0];
        if (reader >= 0) {
            // The child is gone, so an untouched FIFO reads as end of file, 0; a result of 1 would
            // mean that a byte got through.
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "a text was written into the FIFO";
            ::close(reader);
        }
        EXPECT_EQ(lines(mine.string()), (Lines{"the user's own"}));
    }
}

// The first lookups race to build the catalogue, and all threads report the
// same missing texts: each must still be listed exactly once.
TEST_F(Dump, ConcurrentLookupsListEachMissOnce) {
    constexpr int missing = 40;
    ASSERT_EQ(runInChild(file.c_str(),
                         [] {
                             std::vector<std::thread> threads;
                             // One slot per thread, so the threads count without a lock; the slots
                             // are read only after the joins.
                             std::vector<int> failures(8, 0);
                             for (int t = 0; t < 8; ++t) {
                                 threads.emplace_back([t, &failures] {
                                     // 8 threads, 20 rounds and 40 texts make 6400 missing
                                     // lookups, which must leave just 40 lines.
                                     for (int round = 0; round < 20; ++round) {
                                         for (int i = 0; i < missing; ++i) {
                                             const std::string text =
                                                 "Zork text " + std::to_string(i);
                                             if (i18n::translate(text) != text) ++failures[t];
                                         }
                                         if (i18n::translate("Play") != "Jugar") ++failures[t];
                                         if (i18n::translate("Built 5 hours ago") !=
                                             "Compilado hace 5 horas") {
                                             ++failures[t];
                                         }
                                     }
                                 });
                             }
                             for (auto& th : threads) th.join();
                             for (int f : failures) {
                                 if (f != 0) return 1;
                             }
                             return 0;
                         }),
              0);
    auto listed = lines(file);
    // The threads finish their lookups in no fixed order, so both lists are sorted. The sort is by
    // characters ("Zork text 10" before "Zork text 2"), hence `expected` needs it too; a duplicate
    // line would still make the lists differ.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (int i = 0; i < missing; ++i) expected.push_back("Zork text " + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

}  // namespace
