// One child program: started with a PATH search, its output captured as lines
// (or sent to a file, or left on the launcher's terminal), its end recorded by
// a waiter thread, stopped on request. The owner polls it from the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace launcher {

using WakeFn = void (*)();

// Called by every worker thread when it has something for the UI thread; null
// when nothing is installed. Must be callable from any thread.
extern std::atomic<WakeFn> wakeHook;

class Process {
public:
    struct Options {
        std::filesystem::path workingDir;                      // empty: the launcher's own
        std::vector<std::pair<std::string, std::string>> env;  // overrides, in order
        std::filesystem::path outputFile;                      // empty: capture through a pipe
        bool dieWithParent = true;  // false: detached in a new session, survives the launcher
        bool inheritStdio = false;  // keep the launcher's stdin/stdout/stderr
        // A descriptor the child keeps open, -1 for none: the build lock, so
        // that the tool holds it too and the folder stays locked while the
        // tool lives, should the launcher die first.
        int inheritFd = -1;
    };

    // Shared by the Process, its waiter and any killer thread, so whichever
    // lets go last frees it; the threads never touch the Process itself.
    struct Exit {
        std::atomic<bool> done{false};  // the child has exited (seen without reaping)
        std::int32_t status = 0;        // raw wait status; written before `done`
        // The leader is reaped only once the owner has let go and every killer
        // has decided: until then it stays a zombie, which keeps its id, and so
        // its group's id, from being reused, and a group SIGKILL is safe.
        std::mutex reapMutex;
        std::condition_variable reapCv;
        int killersPending = 0;  // guarded by reapMutex
        bool released = false;   // guarded by reapMutex
    };

    // A longer output line keeps its first kMaxLineBytes bytes; the rest of
    // it is dropped, so a child printing without newlines cannot exhaust
    // memory.
    static constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;
    // Lines wait for the owner in a queue of at most about this many bytes
    // (text and bookkeeping). While it is full the reader stops reading, so
    // the child blocks on its full pipe and nothing is dropped: any line
    // could be the result the owner waits for.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t(4) << 20;

    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts args[0], searched on PATH, with `args` as its arguments. True
    // once exec has succeeded; false with `error` replaced otherwise.
    bool start(const std::vector<std::string>& args, const Options& options, std::string& error);

    // True until the exit is settled: the child has been reaped and its output
    // has ended, or 2 s have passed since the owner first saw the reap.
    bool running();
    // Exit status 0-255, 128 + n for signal n, -1 while not settled, when it
    // never started or when its status could not be collected.
    int exitCode();
    // Every finished line not yet taken, oldest first.
    std::vector<std::string> takeLines();
    // At most maxLines of them, oldest first; the rest stay for the next take.
    std::vector<std::string> takeLines(std::size_t maxLines);
    // True while finished lines wait to be taken.
    bool hasLines();
    // The child's process id once started, else -1. For signals the owner
    // forwards to an attached child.
    std::int32_t childPid() const { return pid; }
    // SIGTERM now, SIGKILL 2 s later if anything is left; returns at once.
    void kill();
    // Blocks until the exit is settled; returns exitCode(). Takes no lines:
    // a captured child that fills the queue blocks until its lines are taken.
    int wait();

    static void setWakeHook(WakeFn hook);
    static void callWakeHook();

private:
    static void waiterThread(std::int32_t childPid, std::shared_ptr<Exit> record);
    static void killerThread(std::int32_t target, std::shared_ptr<Exit> record);
    void releaseReap();
    void readerThread();
    void appendOutput(const char* data, std::size_t size);
    void spliceBatch();
    void endOutput();
    bool settle(bool ownerTakes);
    std::size_t queuedBytes() const;
    void refill();
    std::int32_t signalTarget() const;
    bool finished() const;

    std::int32_t pid = -1;
    int outFd = -1;
    int stopWriteFd = -1;
    int stopReadFd = -1;
    bool killGroup = false;
    bool killOnDestroy = true;
    std::thread waiter;
    std::shared_ptr<Exit> exit;
    std::thread reader;
    std::mutex mutex;
    // Finished lines not yet taken, as their bytes one after another and the
    // end offset of each, guarded by mutex. The owner makes the strings in
    // takeLines, so each line is allocated and freed on the owner's thread.
    std::string pendingText;
    std::vector<std::size_t> pendingEnds;
    bool stopping = false;           // guarded by mutex: the reader is to end
    std::condition_variable roomCv;  // the queue has room again, or stopping
    // Owner thread only: the batch last moved out of the queue, handed out a
    // budget of lines at a time, and the index of the next line to hand out.
    std::string heldText;
    std::vector<std::size_t> heldEnds;
    std::size_t heldNext = 0;
    // Reader thread only: the lines of the block being split, and the
    // unfinished last line carried to the next block.
    std::string batchText;
    std::vector<std::size_t> batchEnds;
    std::string partial;
    std::atomic<bool> outputDone{true};
    std::int64_t exitSeenAt = 0;  // steady clock ns; 0 = not yet seen
    std::int32_t settledCode = -1;
    bool settled = false;  // once settled, stays so
};

}  // namespace launcher
