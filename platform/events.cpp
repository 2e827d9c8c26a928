// The event wait and wake, opening the window with the first backend that
// works, and the forwarders to the open backend.
#include "platform/linux/backend.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// One row per window system.
constexpr BackendRow kBuiltinBackends[] = {
    {"x11", linux_::createX11},
    {"wayland", linux_::createWayland},
};
std::span<const BackendRow> backendTable = kBuiltinBackends;

// Other threads read the descriptor while the UI thread may be creating it.
std::atomic_ref<std::int32_t> wakeDescriptor() {
    return std::atomic_ref<std::int32_t>(input.wakeFd);
}

// UI thread only, so no two threads can race to create (and leak) it.
void ensureWakeFd() {
    if (wakeDescriptor().load(std::memory_order_acquire) >= 0) return;
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd >= 0) wakeDescriptor().store(fd, std::memory_order_release);
}

bool read8(int fd, std::uint64_t& value) {
    return fd >= 0 && read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// Steps after the poll (and all of a poll without waiting): the wake drain,
// the backend's events, one key repeat. What the backend marks dirty is told
// apart from a wake, whose frame the shell may hold back.
void handlePending() {
    std::uint64_t count = 0;
    const bool woken = read8(input.wakeFd, count);
    if (backend) {
        const bool wasDirty = input.dirty;
        input.dirty = false;
        backend->dispatch();
        int timer = backend->repeatTimerFd();
        if (timer >= 0 && read8(timer, count) && count != 0) backend->onRepeatTimer();
        if (input.dirty) input.windowChanged = true;
        input.dirty = input.dirty || wasDirty;
    }
    if (woken) input.dirty = true;
}

}  // namespace

int pollTimeoutMs(double timeoutSeconds) {
    if (!(timeoutSeconds >= 0)) return -1;
    double ms = std::fmin(3600000.0, timeoutSeconds * 1000.0 + 1.0);
    return static_cast<int>(ms);
}

void waitEvents(double timeoutSeconds) {
    int timeout = pollTimeoutMs(timeoutSeconds);
    ensureWakeFd();
    pollfd fds[3] = {};
    nfds_t count = 0;
    fds[count++] = {input.wakeFd, POLLIN, 0};
    int connection = -1;
    bool hadBackend = backend != nullptr;
    if (hadBackend) {
        backend->prepareWait();
        connection = static_cast<int>(count);
        fds[count++] = {backend->fd(), POLLIN, 0};
        int timer = backend->repeatTimerFd();
        if (timer >= 0) fds[count++] = {timer, POLLIN, 0};
    }
    int ready = poll(fds, count, timeout);
    if (hadBackend && backend) {
        bool readable = ready > 0 && (fds[connection].revents & POLLIN) != 0;
        backend->finishWait(readable);
    }
    handlePending();
}

void pollEvents() {
    handlePending();
}

void createWakeDescriptor() {
    ensureWakeFd();
}

void wake() {
    int fd = wakeDescriptor().load(std::memory_order_acquire);
    if (fd < 0) return;
    std::uint64_t one = 1;
    // Non-blocking: a full counter already means a pending wake.
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

std::vector<std::string> candidateOrder(const char* video, const char* waylandDisplay) {
    if (video && std::strcmp(video, "x11") == 0) return {"x11"};
    if (video && std::strcmp(video, "wayland") == 0) return {"wayland"};
    if (waylandDisplay && *waylandDisplay) return {"wayland", "x11"};
    return {"x11", "wayland"};
}

void setBackendTableForTests(std::span<const BackendRow> rows) {
    backendTable = rows.empty() ? std::span<const BackendRow>(kBuiltinBackends) : rows;
}

bool openWindow(const char* title, std::int32_t width, std::int32_t height, std::int32_t minWidth,
                std::int32_t minHeight, std::string& error) {
    now();  // takes the clock origin
    ensureWakeFd();
    input.preferDark = true;
    refreshTheme();
    std::string errors;
    for (const std::string& id :
         candidateOrder(std::getenv("PCT_LAUNCHER_VIDEO"), std::getenv("WAYLAND_DISPLAY"))) {
        for (const BackendRow& row : backendTable) {
            if (id != row.id) continue;
            std::unique_ptr<linux_::Backend> candidate = row.create();
            std::string message;
            if (candidate->open(title, width, height, minWidth, minHeight, message)) {
                backend = std::move(candidate);
                return true;
            }
            candidate->close();
            if (!errors.empty()) errors += "; ";
            errors += message;
        }
    }
    error = "could not open a window (" + errors + ")";
    return false;
}

// --- forwarders ---

void showWindow() {
    if (backend) backend->show();
}

void closeWindow() {
    if (!backend) return;
    backend->close();
    backend.reset();
}

const SurfaceTarget* surfaceTarget() {
    return backend ? backend->surfaceTarget() : nullptr;
}

void minimizeWindow() {
    if (backend) backend->minimize();
}

void toggleMaximize() {
    if (backend) backend->toggleMaximize();
}

void activateWindow() {
    if (backend) backend->activate();
}

bool canActivateWindow() {
    return backend && backend->canActivate();
}

std::string parentWindowHandle() {
    return backend ? backend->parentWindowHandle() : std::string();
}

}  // namespace platform
