// The event wait, poll and wake, and the choice of backend in openWindow,
// against recording backends.
#include "platform/sysutil.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "tests/platform/fake_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace platform {
namespace {

using testing::FakeBackend;

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No desktop portal reached from here (nor a bus started for us).
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        resetWindowStateForTests();
    }
    void TearDown() override {
        resetWindowStateForTests();
        setBackendTableForTests({});
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    FakeBackend& openFake() {
        auto fake = std::make_unique<FakeBackend>();
        FakeBackend& ref = *fake;
        backend = std::move(fake);
        return ref;
    }
    void pipePair(int& readEnd, int& writeEnd) {
        int p[2];
        ASSERT_EQ(pipe2(p, O_NONBLOCK | O_CLOEXEC), 0);
        readEnd = p[0];
        writeEnd = p[1];
        fds.push_back(p[0]);
        fds.push_back(p[1]);
    }
    std::vector<int> fds;
};

// First in the file: the descriptor lives for the process, and only the UI
// thread may create it, so a wake before it exists does nothing.
TEST_F(EventsTest, WakeBeforeTheDescriptorExistsDoesNothing) {
    if (input.wakeFd != -1) GTEST_SKIP() << "descriptor made by an earlier test";
    wake();
    EXPECT_EQ(input.wakeFd, -1);
    pollEvents();  // no descriptor: nothing to drain
    EXPECT_EQ(input.wakeFd, -1);
}

TEST_F(EventsTest, PollTimeout) {
    EXPECT_EQ(pollTimeoutMs(0), 1);
    EXPECT_EQ(pollTimeoutMs(0.0005), 1);
    EXPECT_EQ(pollTimeoutMs(1.5), 1501);
    EXPECT_EQ(pollTimeoutMs(3599.999), 3600000);
    EXPECT_EQ(pollTimeoutMs(5000), 3600000);
    EXPECT_EQ(pollTimeoutMs(1e300), 3600000);
    EXPECT_EQ(pollTimeoutMs(-1), -1);
    EXPECT_EQ(pollTimeoutMs(NAN), -1);
}

TEST_F(EventsTest, WakeFromAnotherThreadEndsAnUnlimitedWait) {
    waitEvents(0);  // creates the descriptor on this thread
    ASSERT_GE(input.wakeFd, 0);
    input.dirty = false;
    std::thread worker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wake();
    });
    waitEvents(-1);  // a hang here is the fault; ctest's timeout ends it
    worker.join();
    EXPECT_TRUE(input.dirty);
}

TEST_F(EventsTest, SeveralWakesFoldIntoOneDrain) {
    waitEvents(0);
    input.dirty = false;
    wake();
    wake();
    wake();
    pollEvents();
    EXPECT_TRUE(input.dirty);
    input.dirty = false;
    pollEvents();
    EXPECT_FALSE(input.dirty);
    waitEvents(0);
    EXPECT_FALSE(input.dirty);
}

// The shell holds back a frame that only a wake asked for, never one for the
// window system's input, even when both came in the same wait.
TEST_F(EventsTest, WindowInputIsToldApartFromAWake) {
    struct Row {
        bool wake, wheel, dirtyBefore;
        bool windowChanged;
    } rows[] = {
        {true, false, false, false},  {false, true, false, true}, {true, true, false, true},
        {true, false, true, false},  // dirty from before is not the window's
        {false, false, false, false},
    };
    FakeBackend& fake = openFake();
    waitEvents(0);
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "wake " << r.wake << " wheel " << r.wheel
                                          << " dirty before " << r.dirtyBefore);
        input.dirty = r.dirtyBefore;
        input.windowChanged = false;
        fake.scrollsOnDispatch = r.wheel;
        if (r.wake) wake();
        waitEvents(0);
        EXPECT_EQ(input.dirty, r.wake || r.wheel || r.dirtyBefore);
        EXPECT_EQ(input.windowChanged, r.windowChanged);
    }
}

TEST_F(EventsTest, WaitPollsTheConnectionAndReportsReadable) {
    FakeBackend& fake = openFake();
    int writeEnd = -1;
    pipePair(fake.connectionFd, writeEnd);
    waitEvents(0);
    ASSERT_EQ(write(writeEnd, "x", 1), 1);
    waitEvents(5);  // returns at once: the connection is readable
    EXPECT_EQ(fake.finishes, (std::vector<bool>{false, true}));
    EXPECT_EQ(fake.dispatches, 2);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"prepare", "prepare"}));
    pollEvents();
    EXPECT_EQ(fake.dispatches, 3);
}

TEST_F(EventsTest, RepeatTimerGivesOneRepeatPerRead) {
    FakeBackend& fake = openFake();
    int writeEnd = -1;
    pipePair(fake.timerFd, writeEnd);
    std::uint64_t count = 0;
    ASSERT_EQ(write(writeEnd, &count, 8), 8);  // expired zero times: no repeat
    waitEvents(5);
    EXPECT_EQ(fake.repeats, 0);
    count = 4;  // four expiries while busy: still one repeat
    ASSERT_EQ(write(writeEnd, &count, 8), 8);
    waitEvents(5);
    EXPECT_EQ(fake.repeats, 1);
    ASSERT_EQ(write(writeEnd, "abc", 3), 3);  // a short read is ignored
    pollEvents();
    EXPECT_EQ(fake.repeats, 1);
}

TEST_F(EventsTest, CandidateOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(candidateOrder("x11", "wayland-0"), (V{"x11"}));
    EXPECT_EQ(candidateOrder("wayland", nullptr), (V{"wayland"}));
    EXPECT_EQ(candidateOrder("X11", nullptr), (V{"x11", "wayland"}));  // case-sensitive
    EXPECT_EQ(candidateOrder(nullptr, "wayland-0"), (V{"wayland", "x11"}));
    EXPECT_EQ(candidateOrder(nullptr, ""), (V{"x11", "wayland"}));
    EXPECT_EQ(candidateOrder("", nullptr), (V{"x11", "wayland"}));
}

// Backends for the open tests: one that fails with its own message, one that
// works; both record their lives in one log.
std::vector<std::string> lifeLog;

class Scripted : public FakeBackend {
public:
    Scripted(const char* id, bool works) : id_(id), works_(works) {}
    ~Scripted() override { lifeLog.push_back(std::string("destroy ") + id_); }
    bool open(const char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
              std::string& error) override {
        lifeLog.push_back(std::string("open ") + id_);
        if (!works_) error = std::string("no ") + id_;
        return works_;
    }
    void close() override { lifeLog.push_back(std::string("close ") + id_); }

private:
    const char* id_;
    bool works_;
};

template <bool X11Works>
std::unique_ptr<linux_::Backend> makeX11() {
    return std::make_unique<Scripted>("x11", X11Works);
}
std::unique_ptr<linux_::Backend> makeFailingWayland() {
    return std::make_unique<Scripted>("wayland", false);
}

TEST_F(EventsTest, OpenTriesEachCandidateAndJoinsTheErrors) {
    static const BackendRow failing[] = {{"x11", makeX11<false>}, {"wayland", makeFailingWayland}};
    setBackendTableForTests(failing);
    unsetenv("PCT_LAUNCHER_VIDEO");
    setenv("WAYLAND_DISPLAY", "", 1);
    lifeLog.clear();
    std::string error;
    EXPECT_FALSE(openWindow("t", 100, 100, 10, 10, error));
    EXPECT_EQ(error, "could not open a window (no x11; no wayland)");
    EXPECT_EQ(lifeLog,
              (std::vector<std::string>{"open x11", "close x11", "destroy x11", "open wayland",
                                        "close wayland", "destroy wayland"}));
    EXPECT_EQ(backend, nullptr);
    EXPECT_GE(input.wakeFd, 0);
    unsetenv("WAYLAND_DISPLAY");
}

TEST_F(EventsTest, OpenKeepsTheFirstThatWorks) {
    static const BackendRow rows[] = {{"x11", makeX11<true>}, {"wayland", makeFailingWayland}};
    setBackendTableForTests(rows);
    setenv("WAYLAND_DISPLAY", "wayland-9", 1);
    lifeLog.clear();
    std::string error;
    EXPECT_TRUE(openWindow("t", 100, 100, 10, 10, error));
    EXPECT_EQ(lifeLog, (std::vector<std::string>{"open wayland", "close wayland", "destroy wayland",
                                                 "open x11"}));
    EXPECT_EQ(parentWindowHandle(), "fake:1");
    closeWindow();
    EXPECT_EQ(backend, nullptr);
    EXPECT_EQ(lifeLog.back(), "destroy x11");
    EXPECT_EQ(surfaceTarget(), nullptr);
    unsetenv("WAYLAND_DISPLAY");
}

TEST_F(EventsTest, NoXServerGivesTheMessage) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("PCT_LAUNCHER_VIDEO", "x11", 1);
    std::string error;
    EXPECT_FALSE(openWindow("t", 100, 100, 10, 10, error));
    EXPECT_EQ(error, "could not open a window (no X display)");
    EXPECT_EQ(backend, nullptr);
    unsetenv("PCT_LAUNCHER_VIDEO");
}

}  // namespace
}  // namespace platform
