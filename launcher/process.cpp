#include "launcher/process.h"

#include "platform/exec.h"
#include "platform/fileio.h"
#include "platform/sysutil.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace launcher {

std::atomic<WakeFn> wakeHook{nullptr};

namespace {

constexpr std::int64_t kGraceNs = 2000000000;
constexpr std::int64_t kWaitPollNs = 20000000;

// Stored as the wait status when waitpid could not collect one; its low
// seven bits (127) decode to -1, so a lost status never reads as success.
constexpr std::int32_t kReapFailedStatus = -1;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The wait status that waitpid would have given for this exit.
std::int32_t waitStatusOf(const siginfo_t& info) {
    switch (info.si_code) {
    case CLD_EXITED: return (info.si_status & 0xff) << 8;
    case CLD_KILLED: return info.si_status & 0x7f;
    case CLD_DUMPED: return (info.si_status & 0x7f) | 0x80;
    default: return kReapFailedStatus;
    }
}

int decodeStatus(std::int32_t status) {
    const int low = status & 0x7f;
    if (low == 0) return (status >> 8) & 0xff;
    if (low >= 1 && low <= 126) return 128 + low;
    return -1;
}

void reapBlocking(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

void Process::setWakeHook(WakeFn hook) {
    wakeHook.exchange(hook);
}

void Process::callWakeHook() {
    WakeFn hook = wakeHook.load();
    if (hook) hook();
}

bool Process::start(const std::vector<std::string>& args, const Options& options,
                    std::string& error) {
    if (args.empty()) {
        error = "nothing to start";
        return false;
    }
    // The threads and descriptors of a running child cannot be replaced.
    if (exit) {
        error = "already started";
        return false;
    }
    killOnDestroy = options.dieWithParent;
    killGroup = !options.dieWithParent || !options.inheritStdio;
    const bool ownGroup = options.dieWithParent && killGroup;

    // Everything the child needs is built here: after fork it may not allocate.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        bool overridden = false;
        for (const auto& kv : options.env) {
            const std::string& name = kv.first;
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                entry[name.size()] == '=') {
                overridden = true;
                break;
            }
        }
        if (!overridden) envStrings.emplace_back(entry);
    }
    for (const auto& kv : options.env) envStrings.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    const std::string dir = options.workingDir.string();

    // Owned here until the child has them; every return closes what is left.
    platform::UniqueFd nullFd, outRead, outWrite;
    if (!options.inheritStdio) {
        // On failure stdin stays inherited.
        nullFd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!options.outputFile.empty()) {
            std::error_code ec;
            const fs::path parent = options.outputFile.parent_path();
            if (!parent.empty()) fs::create_directories(parent, ec);
            // The file may lie in a folder others can write to: a link or a
            // FIFO planted there is replaced, never followed or waited on.
            outWrite = platform::openOutputFile(options.outputFile, {}, error);
            if (!outWrite) return false;
        } else {
            int p[2];
            if (pipe2(p, O_CLOEXEC) != 0) {
                error = "pipe failed (" + platform::errnoText(errno) + ")";
                return false;
            }
            outRead.reset(p[0]);
            outWrite.reset(p[1]);
        }
    }

    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        error = "pipe failed (" + platform::errnoText(errno) + ")";
        return false;
    }
    platform::UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);

    platform::ExecSpec spec;
    spec.argv = argv.data();
    spec.envp = envp.data();
    spec.dir = dir.c_str();
    spec.stdinFd = nullFd.get();
    spec.stdoutFd = outWrite.get();
    spec.stderrFd = outWrite.get();
    spec.keepFd = options.inheritFd;
    const pid_t parentPid = getpid();
    const pid_t child = fork();
    if (child == 0) {
        if (!options.dieWithParent) {
            setsid();
        } else {
            // An attached child stays in the launcher's group, where the
            // terminal's signals reach it, but must not outlive it either.
            if (killGroup) setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The launcher died before the line above took effect.
            if (getppid() != parentPid) _exit(127);
        }
        platform::execOrReport(spec, errWrite.get());
    }
    const int forkErr = errno;

    errWrite.reset();
    nullFd.reset();
    outWrite.reset();
    if (child < 0) {
        error = "cannot start " + args[0] + " (" + platform::errnoText(forkErr) + ")";
        return false;
    }
    // Both sides set the group, so it exists whichever runs first.
    if (ownGroup) setpgid(child, child);

    const int childErr = platform::readExecError(errRead.release());
    if (childErr != 0) {
        reapBlocking(child);
        error = "cannot start " + args[0] + " (" + platform::errnoText(childErr) + ")";
        return false;
    }

    const bool captured = static_cast<bool>(outRead);
    auto record = std::make_shared<Exit>();

    // Without its threads the child could never be reaped or drained: stop it
    // and report the start as failed.
    auto abandon = [&](const std::system_error& e) {
        ::kill(killGroup ? -child : child, SIGKILL);
        {
            std::lock_guard<std::mutex> lock(record->reapMutex);
            record->released = true;
        }
        record->reapCv.notify_all();
        if (waiter.joinable())
            waiter.join();
        else
            reapBlocking(child);
        outRead.reset();
        closeFd(outFd);
        closeFd(stopWriteFd);
        stopReadFd = -1;
        outputDone.store(true);
        exit.reset();
        error = "cannot start " + args[0] + " (" + e.code().message() + ")";
        return false;
    };

    try {
        waiter = std::thread(&Process::waiterThread, static_cast<std::int32_t>(child), record);
    } catch (const std::system_error& e) {
        return abandon(e);
    }

    // Set before the reader starts, which reads it to mirror outputDone.
    exit = record;
    if (captured) {
        outFd = outRead.release();
        // An eventfd is its own read and write end. Should it fail, the reader
        // polls the pipe alone and the destructor's kill ends it.
        stopWriteFd = eventfd(0, EFD_CLOEXEC);
        stopReadFd = stopWriteFd;
        outputDone.store(false);
        try {
            reader = std::thread(&Process::readerThread, this);
        } catch (const std::system_error& e) {
            return abandon(e);
        }
    }
    pid = static_cast<std::int32_t>(child);
    return true;
}

void Process::waiterThread(std::int32_t childPid, std::shared_ptr<Exit> record) {
    siginfo_t info{};
    int r;
    do {
        r = waitid(P_PID, static_cast<id_t>(childPid), &info, WEXITED | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    record->status = r == 0 ? waitStatusOf(info) : kReapFailedStatus;
    record->done.store(true);  // publishes `status`
    callWakeHook();
    if (r != 0) return;
    {
        std::unique_lock<std::mutex> lock(record->reapMutex);
        record->reapCv.wait(lock, [&] { return record->released && record->killersPending == 0; });
    }
    reapBlocking(childPid);
}

void Process::releaseReap() {
    if (!exit) return;
    {
        std::lock_guard<std::mutex> lock(exit->reapMutex);
        exit->released = true;
    }
    exit->reapCv.notify_all();
}

// Reads in large blocks and hands the owner one batch of lines per block, so
// the lock is taken and the owner woken once per block, not once per 4 KiB.
constexpr std::size_t kReadBlockBytes = 64 * 1024;

void Process::readerThread() {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kReadBlockBytes]);
    char small[4096];
    char* const block = buf ? buf.get() : small;
    const std::size_t blockSize = buf ? kReadBlockBytes : sizeof small;
    for (;;) {
        {
            // Backpressure: while the queue is full the pipe is left unread.
            std::unique_lock<std::mutex> lock(mutex);
            roomCv.wait(lock, [this] { return stopping || queuedBytes() < kMaxQueuedBytes; });
            if (stopping) break;
        }
        struct pollfd fds[2] = {{outFd, POLLIN, 0}, {stopReadFd, POLLIN, 0}};
        const nfds_t count = stopReadFd >= 0 ? 2 : 1;
        int r = poll(fds, count, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count == 2 && fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        ssize_t n = ::read(outFd, block, blockSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        appendOutput(block, static_cast<std::size_t>(n));
    }
    endOutput();
}

// Splits one block outside the lock. The line being built sits at the end of
// batchText from lineStart on; an unfinished one moves to `partial`.
void Process::appendOutput(const char* data, std::size_t size) {
    std::string& text = batchText;
    text.swap(partial);
    partial.clear();
    std::size_t lineStart = 0;
    std::size_t i = 0;
    // The usual block: no CR in it or pending, and the unfinished line short
    // enough that no line can reach the limit; its lines are cut at each LF
    // alone.
    if ((text.empty() || text.back() != '\r') && text.size() + size <= kMaxLineBytes &&
        !std::memchr(data, '\r', size)) {
        text.reserve(text.size() + size);
        for (const char* nl;
             (nl = static_cast<const char*>(std::memchr(data + i, '\n', size - i)));) {
            const std::size_t end = std::size_t(nl - data);
            text.append(data + i, end - i);
            batchEnds.push_back(text.size());
            lineStart = text.size();
            i = end + 1;
        }
        text.append(data + i, size - i);
        i = size;
    }
    while (i < size) {
        const char c = data[i];
        if (c == '\n') {
            if (text.size() > lineStart && text.back() == '\r') text.pop_back();
            batchEnds.push_back(text.size());
            lineStart = text.size();
            ++i;
            continue;
        }
        // A CR not followed by LF: the text after it overwrites the line.
        if (text.size() > lineStart && text.back() == '\r') text.resize(lineStart);
        if (c == '\r') {
            // Kept even on a full line, so that a following LF is recognised.
            text.push_back('\r');
            ++i;
            continue;
        }
        // memchr scans a block far faster than a byte loop; CRs are rare.
        const void* nl = std::memchr(data + i, '\n', size - i);
        const std::size_t limit = nl ? std::size_t(static_cast<const char*>(nl) - data) : size;
        const void* cr = std::memchr(data + i, '\r', limit - i);
        const std::size_t end = cr ? std::size_t(static_cast<const char*>(cr) - data) : limit;
        const std::size_t length = text.size() - lineStart;
        const std::size_t room = length < kMaxLineBytes ? kMaxLineBytes - length : 0;
        const std::size_t take = end - i < room ? end - i : room;
        text.append(data + i, take);
        i = end;
    }
    partial.assign(text, lineStart, std::string::npos);
    text.resize(lineStart);
    if (!batchEnds.empty()) spliceBatch();
    callWakeHook();
}

void Process::spliceBatch() {
    std::lock_guard<std::mutex> lock(mutex);
    if (pendingEnds.empty()) {
        pendingText.swap(batchText);
        pendingEnds.swap(batchEnds);
    } else {
        const std::size_t base = pendingText.size();
        pendingText.append(batchText);
        for (std::size_t end : batchEnds) pendingEnds.push_back(base + end);
    }
    batchText.clear();
    batchEnds.clear();
}

void Process::endOutput() {
    if (!partial.empty()) {
        batchText.swap(partial);
        partial.clear();
        batchEnds.push_back(batchText.size());
    }
    if (!batchEnds.empty()) spliceBatch();
    {
        std::lock_guard<std::mutex> lock(mutex);
        outputDone.store(true);
    }
    callWakeHook();
}

std::size_t Process::queuedBytes() const {
    return pendingText.size() + pendingEnds.size() * sizeof(std::size_t);
}

// Moves the whole queue to the owner's side and lets the reader go on.
void Process::refill() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        heldText = std::move(pendingText);
        heldEnds = std::move(pendingEnds);
        pendingText.clear();
        pendingEnds.clear();
    }
    heldNext = 0;
    roomCv.notify_one();
}

std::vector<std::string> Process::takeLines(std::size_t maxLines) {
    if (heldNext >= heldEnds.size()) refill();
    const std::size_t count = std::min(maxLines, heldEnds.size() - heldNext);
    std::vector<std::string> out;
    out.reserve(count);
    std::size_t start = heldNext == 0 ? 0 : heldEnds[heldNext - 1];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = heldEnds[heldNext++];
        out.emplace_back(heldText, start, end - start);
        start = end;
    }
    return out;
}

std::vector<std::string> Process::takeLines() {
    const bool heldFirst = heldNext < heldEnds.size();
    std::vector<std::string> out = takeLines(SIZE_MAX);
    if (heldFirst) {
        std::vector<std::string> more = takeLines(SIZE_MAX);
        out.insert(out.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
    }
    return out;
}

bool Process::hasLines() {
    if (heldNext < heldEnds.size()) return true;
    std::lock_guard<std::mutex> lock(mutex);
    return !pendingEnds.empty();
}

std::int32_t Process::signalTarget() const {
    return killGroup ? -pid : pid;
}

// A group is finished only when its output has ended too: descendants may
// outlive the leader while holding the pipe.
bool Process::finished() const {
    if (!exit->done.load()) return false;
    return !killGroup || outputDone.load();
}

bool Process::settle(bool ownerTakes) {
    if (settled) return true;
    if (pid <= 0 || !exit || !exit->done.load()) return false;
    const std::int64_t now = platform::monotonicNs();
    if (exitSeenAt == 0) exitSeenAt = now;
    if (!outputDone.load()) {
        // The grace is for output held open by a descendant, not for lines
        // the owner has yet to take (the reader waits for them, and the
        // child's last lines may still be in the pipe behind them).
        if (ownerTakes && hasLines()) {
            exitSeenAt = now;
            return false;
        }
        if (now - exitSeenAt < kGraceNs) return false;
    }
    settled = true;
    settledCode = decodeStatus(exit->status);
    // Nothing will signal the id on the owner's behalf any more.
    releaseReap();
    return true;
}

bool Process::running() {
    if (pid <= 0 || !exit) return false;
    return !settle(true);
}

int Process::exitCode() {
    settle(true);
    return settledCode;
}

int Process::wait() {
    while (pid > 0 && exit) {
        if (settle(false)) break;
        platform::sleepNs(kWaitPollNs);
    }
    return settledCode;
}

void Process::kill() {
    if (pid <= 0 || !exit) return;
    // Once it has exited (and, for a group, with its output ended) there is
    // nothing left to stop.
    if (finished()) return;
    const std::int32_t target = signalTarget();
    {
        std::lock_guard<std::mutex> lock(exit->reapMutex);
        ++exit->killersPending;
    }
    ::kill(target, SIGTERM);
    try {
        std::thread(&Process::killerThread, target, exit).detach();
    } catch (const std::system_error&) {
        // The SIGTERM has been sent; only the forced follow-up is lost.
        {
            std::lock_guard<std::mutex> lock(exit->reapMutex);
            --exit->killersPending;
        }
        exit->reapCv.notify_all();
    }
}

void Process::killerThread(std::int32_t target, std::shared_ptr<Exit> record) {
    platform::sleepNs(kGraceNs);
    // The leader is not reaped before this decision, so a group id still
    // names this group: members that ignored SIGTERM get their SIGKILL even
    // when the leader has exited and the output has ended.
    if (target < 0 || !record->done.load()) ::kill(target, SIGKILL);
    {
        std::lock_guard<std::mutex> lock(record->reapMutex);
        --record->killersPending;
    }
    record->reapCv.notify_all();
}

Process::~Process() {
    if (pid > 0 && killOnDestroy && exit && !finished()) ::kill(signalTarget(), SIGKILL);
    if (reader.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        roomCv.notify_one();
        if (stopWriteFd >= 0) {
            const std::uint64_t one = 1;
            while (::write(stopWriteFd, &one, sizeof one) < 0 && errno == EINTR) {}
        }
        reader.join();
    }
    releaseReap();
    if (waiter.joinable()) {
        // A waiter still waiting for the exit or for a killer keeps its own
        // copy of the record and reaps the child later.
        bool joinNow = false;
        if (exit && exit->done.load()) {
            std::lock_guard<std::mutex> lock(exit->reapMutex);
            joinNow = exit->killersPending == 0;
        }
        if (joinNow)
            waiter.join();
        else
            waiter.detach();
    }
    closeFd(outFd);
    if (stopReadFd != stopWriteFd) closeFd(stopReadFd);
    closeFd(stopWriteFd);
    stopReadFd = -1;
    pendingText.clear();
    pendingEnds.clear();
    heldText.clear();
    heldEnds.clear();
    partial.clear();
    exit.reset();
}

}  // namespace launcher
