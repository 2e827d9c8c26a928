// The shared reader and atomic writer against the things a user or another
// user may put where a file is expected.
#include "fixtures/test_files.h"
#include "platform/fileio.h"
#include "platform/fileio_internal.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::ReadStatus;
using testfiles::readText;
using testfiles::writeText;

namespace {

// Runs the platform file functions on real files, links, FIFOs and devices in a fresh temporary
// folder, then judges them by what is left on disk: inode, owner, mode, contents and the names in
// the folder. Most tests walk a table in which each case builds its own starting state, makes the
// call under test and compares the outcome with the row. The two failing-read tests share a call
// counter and a path with their hook functions, and must set these before the hook is installed.
// Files are given to a second account with chown, so those tests need a process that is allowed to
// do that.
constexpr uid_t kNobody = 65534;

// Lists the names in a folder so that a test can show no temporary file was left behind. Directory
// order is unspecified, hence the sort; expected lists must be written in sorted order too. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// A symbolic link at `at` to `to`, owned by `owner`.
void linkAs(const fs::path& to, const fs::path& at, uid_t owner) {
    fs::create_symlink(to, at);
    // lchown changes the link itself; chown would follow it and give away the target. A failed
    // ASSERT returns only from this helper: the test is marked as failed, but its caller carries
    // on.
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
}

// Tells a file replaced by a rename, which brings a new inode, from one left alone. lstat looks at
// the name itself and not through a link. A missing name gives 0.
ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Ties the replaced read function to a scope: the destructor runs even when an ASSERT leaves the
// test early, so the hook does not reach into later tests.
struct ReadHook {
    explicit ReadHook(platform::ReadFn fn) { platform::setFileReadForTest(fn); }
    ~ReadHook() { platform::setFileReadForTest(nullptr); }
};

// The hooks are plain functions with no state of their own, so their count lives here. A test must
// set it to 0 before installing a hook, or the comparison with 2 hits the wrong read or none.
int readCalls = 0;
// The file that shrinkAfterFirstRead cuts; the hook is handed only a descriptor, and truncate
// needs a path.
std::string shrinkPath;

// The second read fails as a disk with a bad sector would.
ssize_t failSecondRead(int fd, void* buffer, std::size_t size) {
    if (++readCalls == 2) {
        // The test looks for the system's text for this errno in the error message.
        errno = EIO;
        return -1;
    }
    // At most ten bytes per call, so that even a small file takes several reads and the second one
    // is reached with data already collected.
    return ::read(fd, buffer, size < 10 ? size : 10);
}

// After the first read the file is cut short, as a writer truncating it would.
ssize_t shrinkAfterFirstRead(int fd, void* buffer, std::size_t size) {
    // The cut comes before the second read, when the descriptor stands at offset 10. With the file
    // now 4 bytes long that is past the end, so the read returns 0, a plain end of file.
    if (++readCalls == 2) (void)::truncate(shrinkPath.c_str(), 4);
    return ::read(fd, buffer, size < 10 ? size : 10);
}

// What the output of the game (a log in a folder others may write to) and
// of --out may be written into. Only the user's regular file, reached by
// the user's or root's links, is written through; another account's link
// or file, a FIFO or a device is replaced (only the name), a folder is
// refused; --out writes into a device it names. Nothing blocks.
TEST(OpenOutputFile, WritesOnlyIntoTheUsersOwnFile) {
    testfiles::TempDir tmp;
    const fs::path run = tmp.path / "run";
    const fs::path mine = tmp.path / "mine.txt";
    const fs::path theirs = tmp.path / "theirs.txt";
    const fs::path log = run / "launcher_game.log";
    // File: a regular file of the user's stands at the name. Link: the same link is still there
    // and was written through. Kept: the open was refused and the old thing is untouched.
    enum class Left { File, Link, Kept };
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; the paths they
        // need come in as arguments.
        void (*make)(const fs::path& at, const fs::path& mine, const fs::path& theirs);
        platform::OutputRule rule;
        Left left;  // what stands at the name afterwards
        // The content of mine.txt at the end: "output" only where the user's own link was
        // followed, "mine" where it must not have been reached.
        const char* mineAfter;
    };
    const platform::OutputRule log_ = {};
    const platform::OutputRule out = {.devices = true};
    const Case cases[] = {
        {"nothing there", [](const fs::path&, const fs::path&, const fs::path&) {}, log_,
         Left::File, "mine"},
        {"the user's file is emptied",
         [](const fs::path& p, const fs::path&, const fs::path&) { writeText(p, "old run"); }, log_,
         Left::File, "mine"},
        {"the user's link to the user's file is written through",
         [](const fs::path& p, const fs::path& m, const fs::path&) { linkAs(m, p, ::geteuid()); },
         log_, Left::Link, "output"},
        {"another account's link to the user's file is replaced",
         [](const fs::path& p, const fs::path& m, const fs::path&) { linkAs(m, p, kNobody); }, log_,
         Left::File, "mine"},
        {"a link through another account's link is replaced",
         [](const fs::path& p, const fs::path& m, const fs::path&) {
             // Builds log -> log.hop -> mine.txt, where the first link is the user's and only the
             // second is foreign. Checking the owner of the first link alone would let this
             // through.
             linkAs(m, p.string() + ".hop", kNobody);
             linkAs(p.string() + ".hop", p, ::geteuid());
         },
         log_, Left::File, "mine"},
        {"the user's link to another account's file is replaced",
         [](const fs::path& p, const fs::path&, const fs::path& t) { linkAs(t, p, ::geteuid()); },
         log_, Left::File, "mine"},
        {"another account's file is replaced",
         [](const fs::path& p, const fs::path&, const fs::path&) {
             // The owner check after the open tells the replacement from this planted file, which
             // belongs to the other account.
             writeText(p, "planted");
             ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
         },
         log_, Left::File, "mine"},
        {"a FIFO is replaced, not waited on",
         [](const fs::path& p, const fs::path&, const fs::path&) { ::mkfifo(p.c_str(), 0666); },
         log_, Left::File, "mine"},
        {"a link to /dev/null is replaced",
         [](const fs::path& p, const fs::path&, const fs::path&) {
             linkAs("/dev/null", p, ::geteuid());
         },
         log_, Left::File, "mine"},
        {"a folder is refused",
         [](const fs::path& p, const fs::path&, const fs::path&) { fs::create_directory(p); }, log_,
         Left::Kept, "mine"},
        {"--out: a link to /dev/null writes into the device",
         [](const fs::path& p, const fs::path&, const fs::path&) {
             linkAs("/dev/null", p, ::geteuid());
         },
         out, Left::Link, "mine"},
        {"--out: another account's link to the user's file is replaced",
         [](const fs::path& p, const fs::path& m, const fs::path&) { linkAs(m, p, kNobody); }, out,
         Left::File, "mine"},
        {"--out: a FIFO without a reader is refused, not waited on",
         [](const fs::path& p, const fs::path&, const fs::path&) { ::mkfifo(p.c_str(), 0666); },
         out, Left::Kept, "mine"},
        {"appending refuses another account's link",
         [](const fs::path& p, const fs::path& m, const fs::path&) { linkAs(m, p, kNobody); },
         {.append = true, .notOurs = platform::NotRegular::Refuse},
         Left::Kept,
         "mine"},
        {"appending keeps the user's file",
         [](const fs::path& p, const fs::path&, const fs::path&) { writeText(p, "before\n"); },
         {.append = true, .notOurs = platform::NotRegular::Refuse},
         Left::File,
         "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Removes the temporary folder itself, with whatever the last case left in it;
        // create_directories then makes it again together with run. Each case so starts from the
        // same tree.
        fs::remove_all(tmp.path, ec);
        fs::create_directories(run);
        // Done as a separate step because the umask takes bits away from the mode a new folder
        // gets, while chmod sets exactly 0777.
        ASSERT_EQ(::chmod(run.c_str(), 0777), 0);
        writeText(mine, "mine");
        writeText(theirs, "theirs");
        ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
        c.make(log, mine, theirs);
        struct stat before {};
        // lstat describes the link and not its target. If nothing is there, `before` stays zeroed,
        // which is harmless because the inode is compared only for Link and Kept.
        const bool existed = ::lstat(log.c_str(), &before) == 0;
        std::string error;
        platform::UniqueFd fd = platform::openOutputFile(log, c.rule, error);
        EXPECT_EQ(static_cast<bool>(fd), c.left != Left::Kept) << error;
        if (fd) {
            EXPECT_EQ(::write(fd.get(), "output", 6), 6);
            // The caller must get a descriptor in blocking mode. With O_NONBLOCK left on, a later
            // write to something slow could fail with EAGAIN instead of waiting.
            EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
        }
        fd.reset();
        struct stat after {};
        ASSERT_EQ(::lstat(log.c_str(), &after), 0);
        switch (c.left) {
        case Left::File:
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(after.st_uid, ::geteuid());
            // Shows the emptying as well: "old run" has seven bytes and "output" six, so without
            // truncation the file would read "outputn". The appending case must keep its first
            // line and gives "before\noutput".
            EXPECT_EQ(readText(log), c.rule.append ? "before\noutput" : "output");
            break;
        case Left::Link:
            EXPECT_TRUE(S_ISLNK(after.st_mode));
            // The same inode means the link was left in place, not removed and made anew.
            EXPECT_EQ(after.st_ino, before.st_ino);
            break;
        case Left::Kept:
            // Guards the next check, which would mean nothing against a zeroed `before`.
            EXPECT_TRUE(existed);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the thing at the name was replaced";
            EXPECT_NE(error.find(log.string()), std::string::npos) << error;
            break;
        }
        // Checked in every case, whatever the outcome at the log's name, so a write that strays
        // through a link shows up here or in theirs.txt.
        EXPECT_EQ(readText(mine), c.mineAfter);
        EXPECT_EQ(readText(theirs), "theirs");
    }
}

}  // namespace

// Separates two kinds of "no content": Missing, where a caller can go on as if there were no file,
// and Failed, where something is there but cannot be used. A dangling link and a path that runs
// through a regular file both count as Missing.
TEST(ReadRegularFile, WhatStandsInTheFilesPlace) {
    testfiles::TempDir tmp;
    const fs::path file = tmp.path / "hbt.ini";
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        ReadStatus want;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, ReadStatus::Missing},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, ReadStatus::Failed},
        {"a FIFO (must not block)", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
         ReadStatus::Failed},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         ReadStatus::Failed},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + ".no", p); },
         ReadStatus::Missing},
        {"a file below a file", [](const fs::path& p) { writeText(p.parent_path() / "f", "x"); },
         ReadStatus::Missing},
        {"a link to a file",
         [](const fs::path& p) {
             writeText(p.string() + ".real", "a=1\n");
             fs::create_symlink(p.string() + ".real", p);
         },
         ReadStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(tmp.path, ec);
        fs::create_directories(tmp.path);
        c.make(file);
        // This case reads a different path: "f" is a regular file, so looking up "f/hbt.ini" fails
        // with ENOTDIR rather than ENOENT. It is picked by its name in the table, so the two
        // strings must change together.
        const fs::path path =
            std::string(c.name) == "a file below a file" ? tmp.path / "f" / "hbt.ini" : file;
        // The old text in `out` proves that the reader clears it when it has nothing to give.
        std::string out = "stale", error;
        EXPECT_EQ(platform::readRegularFile(path, out, error), c.want);
        if (c.want == ReadStatus::Ok) {
            EXPECT_EQ(out, "a=1\n");
        } else {
            EXPECT_EQ(out, "");
            // Only a real failure carries a message; Missing must leave `error` empty.
            EXPECT_EQ(error.empty(), c.want == ReadStatus::Missing) << error;
        }
    }
}

// The bound is inclusive: 100 bytes pass with a limit of 100 and fail with 99. The second call
// starts with the 100 bytes of the first still in `out`, so the empty result shows that they were
// dropped.
TEST(ReadRegularFile, SizeBound) {
    testfiles::TempDir tmp;
    writeText(tmp.path / "f", std::string(100, 'x'));
    std::string out, error;
    EXPECT_EQ(platform::readRegularFile(tmp.path / "f", out, error, 100), ReadStatus::Ok);
    EXPECT_EQ(out.size(), 100u);
    EXPECT_EQ(platform::readRegularFile(tmp.path / "f", out, error, 99), ReadStatus::Failed);
    EXPECT_EQ(out, "");
    EXPECT_NE(error.find("larger than 99 bytes"), std::string::npos) << error;
}

// The first read delivers 10 of the 50 bytes and the second fails with EIO. Those ten bytes must
// not be handed out, as a caller could take them for the whole file.
TEST(ReadRegularFile, ReadFailingPartWayGivesNothing) {
    testfiles::TempDir tmp;
    writeText(tmp.path / "f", std::string(50, 'x'));
    readCalls = 0;
    ReadHook hook(failSecondRead);
    std::string out, error;
    EXPECT_EQ(platform::readRegularFile(tmp.path / "f", out, error), ReadStatus::Failed);
    EXPECT_EQ(out, "");
    EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
}

TEST(ReadRegularFile, FileThatShrinksWhileRead) {
    testfiles::TempDir tmp;
    writeText(tmp.path / "f", "0123456789abcdefghij");
    shrinkPath = tmp.path / "f";
    readCalls = 0;
    ReadHook hook(shrinkAfterFirstRead);
    std::string out, error;
    // Read to its end as it now is: the ten bytes read before the cut.
    EXPECT_EQ(platform::readRegularFile(tmp.path / "f", out, error), ReadStatus::Ok);
    // Ten bytes: neither the twenty the file had at the start nor the four it has now. A shrinking
    // file is no error.
    EXPECT_EQ(out, "0123456789");
}

// The settings reader agrees with the writer: what the writer follows is
// read, a link it replaces reads as no file (so another account's link to a
// secret of the user's is never carried into the new file).
TEST(WriteFileAtomic, LinkPolicy) {
    testfiles::TempDir tmp;
    const fs::path build = tmp.path / "build";
    fs::create_directories(build);
    const fs::path mine = tmp.path / "mine.ini";
    const fs::path victim = tmp.path / "victim";
    writeText(mine, "old\n");
    writeText(victim, "someone else's\r\n");
    ASSERT_EQ(::chown(victim.c_str(), kNobody, kNobody), 0);
    // Links of another account: one straight to the user's file, and one the
    // user's own link passes through.
    const fs::path foreignHop = tmp.path / "hop";
    // The link is the other account's but its target is the user's file, so only the owner of the
    // link speaks against following it.
    fs::create_symlink(mine, foreignHop);
    ASSERT_EQ(::lchown(foreignHop.c_str(), kNobody, kNobody), 0);
    struct Case {
        const char* name;
        fs::path target;
        bool followed;
        // Last in the struct with a default, so a row names an owner only when the link is not to
        // be the user's.
        uid_t linkOwner = ::geteuid();
    };
    const Case cases[] = {
        {"a link to the user's own file is written through", mine, true},
        {"a link to another user's file is replaced", victim, false},
        {"a link to /dev/null is replaced", "/dev/null", false},
        {"a link to a folder is replaced", tmp.path, false},
        {"a dangling link is replaced", tmp.path / "nothing", false},
        {"another user's link to the user's own file is replaced", mine, false, kNobody},
        {"a link through another user's link is replaced", foreignHop, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = build / "hbt.ini";
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(c.target, link);
        // A group of -1 leaves the group as it is; only the owner changes.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, gid_t(-1)), 0);
        std::string read = "stale", error;
        // Must come before the write: afterwards a replaced link is an ordinary file and would
        // read as Ok.
        EXPECT_EQ(platform::readSettingsFile(link, read, error),
                  c.followed ? ReadStatus::Ok : ReadStatus::Missing)
            << error;
        EXPECT_EQ(read, c.followed ? "old\n" : "");
        ASSERT_TRUE(platform::writeFileAtomic(link, "new\n", error, ".tmp")) << error;
        // readText follows links and sees "new" either way, so this check is what tells writing
        // through from replacing.
        EXPECT_EQ(fs::is_symlink(link), c.followed);
        EXPECT_EQ(readText(link), "new\n");
        // A leftover temporary file would show up here as "hbt.ini.tmp".
        EXPECT_EQ(entriesOf(build), std::vector<std::string>{"hbt.ini"});
        // The followed case has just put "new" into mine.ini; every case is to start from the old
        // content.
        writeText(mine, "old\n");
    }
    EXPECT_EQ(readText(victim), "someone else's\r\n");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(tmp.path / "nothing"));
    EXPECT_EQ(entriesOf(tmp.path),
              (std::vector<std::string>{"build", "hop", "mine.ini", "victim"}));
}

// What stands at the name of a picture the user asked for: only a missing
// name, a regular file or a link the policy follows is written; anything
// else is refused and left as it is. Settings files replace such a thing.
TEST(WriteFileAtomic, PictureRefusesWhatIsNoFileOfOurs) {
    testfiles::TempDir tmp;
    const fs::path mine = tmp.path / "mine.png";
    struct Case {
        const char* name;
        void (*make)(const fs::path& at, const fs::path& mine);
        bool written;
    };
    const Case cases[] = {
        {"nothing there", [](const fs::path&, const fs::path&) {}, true},
        {"a regular file", [](const fs::path& p, const fs::path&) { writeText(p, "old"); }, true},
        {"a link to the user's own file",
         [](const fs::path& p, const fs::path& m) { fs::create_symlink(m, p); }, true},
        {"a FIFO", [](const fs::path& p, const fs::path&) { ::mkfifo(p.c_str(), 0600); }, false},
        {"a link to /dev/null",
         [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/null", p); }, false},
        {"a link to the standard output",
         [](const fs::path& p, const fs::path&) { fs::create_symlink("/proc/self/fd/1", p); },
         false},
        {"another user's link to the user's own file",
         [](const fs::path& p, const fs::path& m) {
             fs::create_symlink(m, p);
             ASSERT_EQ(::lchown(p.c_str(), kNobody, kNobody), 0);
         },
         false},
        {"a folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(tmp.path, ec);
        fs::create_directories(tmp.path);
        writeText(mine, "mine");
        const fs::path shot = tmp.path / "s.png";
        c.make(shot, mine);
        struct stat before {};
        // Both a thing at the name and a missing name are fine here; any other lstat error means
        // the case was not set up.
        ASSERT_EQ(::lstat(shot.c_str(), &before) == 0 || errno == ENOENT, true);
        std::string error;
        const bool ok =
            platform::writeFileAtomic(shot, "PNG", error, ".part", platform::NotRegular::Refuse);
        EXPECT_EQ(ok, c.written) << error;
        if (c.written) {
            EXPECT_EQ(readText(shot), "PNG");
            // A successful write may put a new inode at the name, so the checks below hold only
            // for refusals.
            continue;
        }
        EXPECT_EQ(error, "cannot write " + shot.string() + " (not a regular file)");
        struct stat after {};
        ASSERT_EQ(::lstat(shot.c_str(), &after), 0);
        // Together with the folder listing this shows that a refusal neither swaps the thing at
        // the name nor leaves a ".part" file.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the thing at the name was replaced";
        EXPECT_EQ(readText(mine), "mine");
        EXPECT_EQ(entriesOf(tmp.path), (std::vector<std::string>{"mine.png", "s.png"}));
    }
}

// A settings file keeps the old rule: a FIFO or a link to a device in its
// place is replaced by the file (never opened, so nothing blocks), and the
// device itself is not touched.
TEST(WriteFileAtomic, SettingsReplaceAFifoOrDeviceLink) {
    testfiles::TempDir tmp;
    const fs::path ini = tmp.path / "hbt.ini";
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/null");
        std::error_code ec;
        fs::remove(ini, ec);
        if (fifo)
            ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/null", ini);
        std::string error;
        ASSERT_TRUE(platform::writeFileAtomic(ini, "x=1\n", error, ".tmp")) << error;
        // symlink_status does not follow, so a link that is still in place fails here even if its
        // target is a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ini)));
        EXPECT_EQ(readText(ini), "x=1\n");
    }
    // A process with enough rights that followed the link and renamed over its target would have
    // turned the device into a plain file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A fixed temporary name that someone made a link cannot send the content
// through the link.
TEST(WriteFileAtomic, PlantedLinkAtTheTemporaryName) {
    testfiles::TempDir tmp;
    const fs::path victim = tmp.path / "victim";
    writeText(victim, "keep\n");
    fs::create_symlink(victim, tmp.path / "hbt.ini.tmp");
    std::string error;
    ASSERT_TRUE(platform::writeFileAtomic(tmp.path / "hbt.ini", "x=1\n", error, ".tmp")) << error;
    EXPECT_EQ(readText(victim), "keep\n");
    EXPECT_EQ(readText(tmp.path / "hbt.ini"), "x=1\n");
    // The planted link is gone from the temporary name, while its target kept its content.
    EXPECT_EQ(entriesOf(tmp.path), (std::vector<std::string>{"hbt.ini", "victim"}));
}

// A new file gets the mode that the umask leaves; an existing one keeps its own.
TEST(WriteFileAtomic, NewFilesFollowTheUmask) {
    testfiles::TempDir tmp;
    // With this umask a file created as 0666 becomes 0660. The umask belongs to the whole process,
    // so the old one is put back at the end.
    const mode_t saved = ::umask(007);
    for (const char* suffix : {"", ".tmp"}) {
        SCOPED_TRACE(suffix);
        // The suffix is also part of the file names, so the second round makes "new.tmp" and does
        // not find the "new" of the first round already there.
        const fs::path fresh = tmp.path / (std::string("new") + suffix);
        const fs::path kept = tmp.path / (std::string("kept") + suffix);
        writeText(kept, "old");
        ::chmod(kept.c_str(), 0604);
        std::string error;
        ASSERT_TRUE(platform::writeFileAtomic(fresh, "a", error, suffix)) << error;
        ASSERT_TRUE(platform::writeFileAtomic(kept, "b", error, suffix)) << error;
        struct stat st {};
        ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        // The mode was chosen to show a wrongly applied umask: 0604 under 007 would come out as
        // 0600. The mask 07777 drops the file type bits from st_mode.
        EXPECT_EQ(st.st_mode & 07777, 0604u);
    }
    ::umask(saved);
}

// A writer killed between its write and its rename leaves its temporary
// file; the next write of that file removes it, but not a temporary file
// another writer still holds, another user's, or a file of another name.
TEST(WriteFileAtomic, LeftoverTemporaryFilesAreRemoved) {
    // Of the five names, only the one ending in "Ab3dE9" is to go at the first write. "toolong1"
    // has eight characters after "tmp-" where the others have six, so it does not count as a
    // temporary file of this writer.
    testfiles::TempDir tmp;
    const fs::path file = tmp.path / "launcher_state.json";
    for (const char* name : {"launcher_state.json.tmp-Ab3dE9", "launcher_state.json.tmp-held00",
                             "launcher_state.json.tmp-other0", "launcher_state.json.backup",
                             "launcher_state.json.tmp-toolong1"})
        writeText(tmp.path / name, "half");
    ASSERT_EQ(::chown((tmp.path / "launcher_state.json.tmp-other0").c_str(), kNobody, kNobody), 0);
    platform::UniqueFd held(
        ::open((tmp.path / "launcher_state.json.tmp-held00").c_str(), O_RDONLY));
    // An flock belongs to the open file description, not to the process. A second open of the same
    // file therefore meets the lock even within this one process, which lets the test play the
    // other writer.
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    std::string error;
    // Also when the content is unchanged and nothing else is written.
    writeText(file, "{}\n");
    ASSERT_TRUE(platform::writeFileAtomic(file, "{}\n", error)) << error;
    EXPECT_EQ(entriesOf(tmp.path),
              (std::vector<std::string>{"launcher_state.json", "launcher_state.json.backup",
                                        "launcher_state.json.tmp-held00",
                                        "launcher_state.json.tmp-other0",
                                        "launcher_state.json.tmp-toolong1"}));
    // Closing the descriptor drops the lock, so the next write may remove the "held00" file as
    // well.
    held.reset();
    ASSERT_TRUE(platform::writeFileAtomic(file, "{\"a\": 1}\n", error)) << error;
    EXPECT_EQ(readText(file), "{\"a\": 1}\n");
    EXPECT_EQ(entriesOf(tmp.path),
              (std::vector<std::string>{"launcher_state.json", "launcher_state.json.backup",
                                        "launcher_state.json.tmp-other0",
                                        "launcher_state.json.tmp-toolong1"}));
}

// Compares inodes because the content alone cannot show it: a rewrite with equal text would read
// the same. The second write, with different content, proves that the inode does change when the
// file is replaced.
TEST(WriteFileAtomic, UnchangedContentIsNotWritten) {
    testfiles::TempDir tmp;
    const fs::path file = tmp.path / "hbt.ini";
    writeText(file, "a=1\n");
    const ino_t before = inodeOf(file);
    std::string error;
    ASSERT_TRUE(platform::writeFileAtomic(file, "a=1\n", error));
    EXPECT_EQ(inodeOf(file), before) << "the file was replaced";
    ASSERT_TRUE(platform::writeFileAtomic(file, "a=1\nb=2\n", error));
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(readText(file), "a=1\nb=2\n");
}

// The file-size limit stands in for a full disk, and holds for root too.
TEST(WriteFileAtomic, WriteFailingPartWayKeepsTheOldFile) {
    testfiles::TempDir tmp;
    const fs::path file = tmp.path / "hbt.ini";
    const std::string old(200, 'o');
    writeText(file, old);
    for (const char* suffix : {"", ".tmp"}) {
        SCOPED_TRACE(suffix);
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. With it ignored, a write over the limit fails with
        // EFBIG, which the writer can report.
        auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised again afterwards. Of the 300 new
        // bytes, 64 fit before the writing fails.
        small.rlim_cur = 64;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string error;
        // The result is kept and the limit and handler are restored before any check, so that
        // output from a failing check is not hit by the limit itself.
        const bool ok = platform::writeFileAtomic(file, std::string(300, 'n'), error, suffix);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
        // All 200 old bytes are still there: the failure happened before anything took the place
        // of the file.
        EXPECT_EQ(readText(file), old);
        EXPECT_EQ(entriesOf(tmp.path), std::vector<std::string>{"hbt.ini"});
    }
}

// A file cannot be renamed over a folder, so the write fails at its last step. The folder keeps
// its content, and the listing shows that the finished temporary file was removed again.
TEST(WriteFileAtomic, FolderInThePlace) {
    testfiles::TempDir tmp;
    fs::create_directories(tmp.path / "hbt.ini" / "inner");
    std::string error;
    EXPECT_FALSE(platform::writeFileAtomic(tmp.path / "hbt.ini", "x\n", error, ".tmp"));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(tmp.path / "hbt.ini" / "inner"));
    EXPECT_EQ(entriesOf(tmp.path), std::vector<std::string>{"hbt.ini"});
}

TEST(TextLines, SplitAndEntries) {
    // Only one carriage return before a newline belongs to the line end, so "c\r\r\n" gives "c\r".
    // The last line counts without a newline too.
    EXPECT_EQ(platform::splitLines("a\r\nb\n\nc\r\r\nd"),
              (std::vector<std::string_view>{"a", "b", "", "c\r", "d"}));
    EXPECT_TRUE(platform::splitLines("").empty());
    // A newline ends a line and does not start another, so a lone one gives a single empty line,
    // whereas empty text gives none.
    EXPECT_EQ(platform::splitLines("\n"), std::vector<std::string_view>{""});

    // An entry is split at its first '=', so "a=b=c" has the value "b=c", and blanks around key
    // and value are dropped. An empty key still makes an entry; comment lines and lines without
    // '=' do not.
    const struct {
        const char* line;
        bool entry;
        const char* key;
        const char* value;
    } cases[] = {
        {" \tkey = value \r", true, "key", "value"},
        {"a=b=c", true, "a", "b=c"},
        {"=v", true, "", "v"},
        {"# c=1", false, "", ""},
        {"; c=1", false, "", ""},
        {"no equals", false, "", ""},
        {"   ", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string_view key, value;
        EXPECT_EQ(platform::parseIniEntry(c.line, key, value), c.entry);
        // For a line that is no entry only the false result is promised here; key and value are
        // left unchecked.
        if (c.entry) {
            EXPECT_EQ(key, c.key);
            EXPECT_EQ(value, c.value);
        }
    }
}
