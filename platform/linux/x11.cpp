// The X11 backend: one undecorated top-level window through Xlib, placed on
// the primary monitor through XRandR, cursors from the Xcursor theme, desktop
// settings from XSETTINGS, file drops through Xdnd 5, and window moves,
// resizes, maximize and activation handed to the window manager through EWMH
// client messages. Everything it learns goes through the input sinks.
//
// Xlib's default handlers end the process on any protocol error and on a lost
// connection. Here a protocol error is logged and ignored (a drag source or a
// settings manager may vanish at any moment), and a lost connection is logged
// once, marks the display lost and stops every further call on it.
// The project's headers first: Xlib's X.h defines CursorShape as a macro.
#include "platform/linux/backend.h"
#include "platform/linux/cursor_names.h"
#include "platform/linux/x11_internal.h"
#include "platform/sysutil.h"
#include "platform/unique_fd.h"
#include "platform/window_icon.h"
#include "platform/window_internal.h"
// clang-format off
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#undef CursorShape
#undef min  // Xlibint.h's macros
#undef max
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform::linux_ {

namespace {

enum AtomId {
    WM_DELETE_WINDOW,
    WM_PROTOCOLS,
    NET_WM_PING,
    NET_WM_NAME,
    UTF8_STRING,
    NET_WM_PID,
    NET_WM_WINDOW_TYPE,
    NET_WM_WINDOW_TYPE_NORMAL,
    MOTIF_WM_HINTS,
    NET_WM_STATE,
    NET_WM_STATE_MAXIMIZED_VERT,
    NET_WM_STATE_MAXIMIZED_HORZ,
    NET_WM_STATE_HIDDEN,
    NET_WM_MOVERESIZE,
    NET_ACTIVE_WINDOW,
    XdndAware,
    XdndEnter,
    XdndPosition,
    XdndStatus,
    XdndLeave,
    XdndDrop,
    XdndFinished,
    XdndSelection,
    XdndActionCopy,
    TEXT_URI_LIST,
    PCT_DROP,
    XSETTINGS_S,
    XSETTINGS_SETTINGS,
    kAtomCount
};

constexpr const char* kAtomNames[kAtomCount - 1] = {
    "WM_DELETE_WINDOW",
    "WM_PROTOCOLS",
    "_NET_WM_PING",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_MOTIF_WM_HINTS",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_MOVERESIZE",
    "_NET_ACTIVE_WINDOW",
    "XdndAware",
    "XdndEnter",
    "XdndPosition",
    "XdndStatus",
    "XdndLeave",
    "XdndDrop",
    "XdndFinished",
    "XdndSelection",
    "XdndActionCopy",
    "text/uri-list",
    "PCT_DROP",
    // _XSETTINGS_S<screen> is built at run time.
};
constexpr const char* kXSettingsSettings = "_XSETTINGS_SETTINGS";

// _NET_WM_MOVERESIZE directions by FrameHit (Client and Caption: a move).
constexpr long kMoveResizeDirection[] = {8, 8, 1, 5, 7, 3, 0, 2, 6, 4};
constexpr long kMoveDirection = 8;

// What the XSETTINGS manager's window is watched for: its end and changes.
constexpr long kSettingsOwnerMask = StructureNotifyMask | PropertyChangeMask;

// Events one dispatch pass handles at most; the rest wait for the next.
constexpr int kMaxEventsPerPass = 1024;

// Pings Xlib's queue holds at most. Xlib reads everything the connection
// holds into its queue, whose memory is never given back: past this, a ping
// takes no place in it. Pings are answered once a pass, the newest of them (a
// window manager waits for the answer to its latest ping).
constexpr int kMaxQueuedPings = 8 * kMaxEventsPerPass;

// The largest property read: 4 MiB (in 32-bit units).
constexpr long kMaxPropertyUnits = 1048576;

// Each kind of error (code and request) is logged at most once a second: a
// client that floods the launcher with messages about windows that do not
// exist must not flood the log too.
bool errorLogDue(int code, int request) {
    struct Kind {
        int code, request;
        double last;
    };
    static Kind kinds[32];
    static std::size_t used = 0;
    const double t = now();
    Kind* kind = nullptr;
    for (std::size_t i = 0; i < used && !kind; ++i)
        if (kinds[i].code == code && kinds[i].request == request) kind = &kinds[i];
    if (!kind) {
        kind = &kinds[used < std::size(kinds) ? used++ : std::size(kinds) - 1];
        *kind = {code, request, t - 2};
    }
    if (t - kind->last < 1) return false;
    kind->last = t;
    return true;
}

int logXError(Display* display, XErrorEvent* event) {
    if (!errorLogDue(event->error_code, event->request_code)) return 0;
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X11: ignored error: %s (request %d, resource 0x%lx)\n", text,
                 event->request_code, event->resourceid);
    return 0;
}

// Whether a server listens at the address and gives its whole answer to a
// connection setup (a refusal counts) within the time. XOpenDisplay waits
// without a deadline: a server that accepted the connection and never
// answers, or stops inside its answer, would hold it for ever.
enum class Probe { Answered, Silent, Unreachable };

// A connected socket, or none; a TCP connect waits until the deadline.
UniqueFd connectTo(const DisplayAddress& address, double deadline) {
    if (address.local) {
        // The abstract name first, then the file, as libxcb tries them.
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(address.number);
        for (bool abstract : {true, false}) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.data(), path.size());
            const auto length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
            UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            if (fd && connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), length) == 0) return fd;
        }
        return {};
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(6000 + address.number);
    if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &list) != 0) return {};
    UniqueFd found;
    for (addrinfo* a = list; a && !found; a = a->ai_next) {
        UniqueFd fd(
            socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd) continue;
        if (connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) continue;
            pollfd p{fd.get(), POLLOUT, 0};
            const double left = deadline - now();
            int soError = 0;
            socklen_t size = sizeof soError;
            if (left <= 0 || poll(&p, 1, static_cast<int>(std::ceil(left * 1000))) <= 0 ||
                getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &size) != 0 || soError != 0)
                continue;
        }
        found = std::move(fd);
    }
    freeaddrinfo(list);
    return found;
}

// Reads exactly `size` bytes before the deadline: Answered, Silent when the
// time ran out first, Unreachable when the connection ended or failed.
Probe readAll(int fd, unsigned char* data, std::size_t size, double deadline) {
    std::size_t got = 0;
    while (got < size) {
        const double left = deadline - now();
        pollfd p{fd, POLLIN, 0};
        const int ready = left > 0 ? poll(&p, 1, static_cast<int>(std::ceil(left * 1000))) : 0;
        if (ready == 0) return Probe::Silent;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Probe::Unreachable;
        }
        const ssize_t n = recv(fd, data + got, size - got, 0);
        if (n == 0) return Probe::Unreachable;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Probe::Unreachable;
        }
        got += static_cast<std::size_t>(n);
    }
    return Probe::Answered;
}

// The probe's connection is handed back in `connection` when the server
// answered. It must stay open until the launcher's own connection is made:
// a server that resets when its last client leaves (a plain Xvfb, a kiosk's
// xinit) would otherwise reset as the probe closes and drop the connection
// being made.
Probe probeDisplay(const DisplayAddress& address, double seconds, UniqueFd& connection) {
    const double deadline = now() + seconds;
    UniqueFd fd = connectTo(address, deadline);
    if (!fd) return Probe::Unreachable;
    // Little-endian setup for protocol 11.0 without authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (send(fd.get(), setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup))
        return Probe::Unreachable;
    // Every answer (failed, authenticate, success) is 8 bytes, the last two
    // the length of the rest in 4-byte units, then the rest.
    unsigned char head[8];
    Probe answer = readAll(fd.get(), head, sizeof head, deadline);
    if (answer != Probe::Answered) return answer;
    std::size_t rest = 4 * (std::size_t(head[6]) | std::size_t(head[7]) << 8);
    std::vector<unsigned char> body(rest);
    answer = readAll(fd.get(), body.data(), body.size(), deadline);
    if (answer == Probe::Answered) connection = std::move(fd);
    return answer;
}

// Silent: Xlib calls it on every use of the dead connection (twice within one
// XPending); the backend's exit handler logs the loss once.
int ignoreIoError(Display*) {
    return 0;
}

// The backend each open display belongs to, for Xlib's conversion hooks,
// which are given only the display.
struct DisplayOwner {
    Display* display = nullptr;
    void* backend = nullptr;
};
std::mutex ownersLock;
DisplayOwner owners[8];

bool setOwner(Display* display, void* backend) {
    std::lock_guard lock(ownersLock);
    for (DisplayOwner& o : owners)
        if (o.display == display || !o.display) {
            o = {display, backend};
            return true;
        }
    return false;
}

void clearOwner(Display* display) {
    std::lock_guard lock(ownersLock);
    for (DisplayOwner& o : owners)
        if (o.display == display) o = {};
}

void* ownerOf(Display* display) {
    std::lock_guard lock(ownersLock);
    for (const DisplayOwner& o : owners)
        if (o.display == display) return o.backend;
    return nullptr;
}

class X11 final : public Backend {
public:
    ~X11() override = default;

    const char* name() const override { return "X11"; }
    bool open(const char* title, std::int32_t width, std::int32_t height, std::int32_t minWidth,
              std::int32_t minHeight, std::string& error) override;
    void show() override;
    void close() override;
    const SurfaceTarget* surfaceTarget() const override { return &target_; }
    int fd() const override { return live() ? ConnectionNumber(display_) : -1; }
    void prepareWait() override {
        if (!live()) return;
        answerPings();  // one may have come in with a reply
        XFlush(display_);
    }
    void finishWait(bool) override {}
    void dispatch() override;
    int repeatTimerFd() const override { return -1; }  // the server repeats keys
    void onRepeatTimer() override {}
    void setCursor(CursorShape shape) override;
    void beginMove() override { moveResize(kMoveDirection); }
    void beginResize(FrameHit edge) override {
        int e = static_cast<int>(edge);
        if (e >= 2 && e <= 9) moveResize(kMoveResizeDirection[e]);
    }
    void showWindowMenu(float, float) override {}
    void minimize() override;
    void toggleMaximize() override;
    void activate() override;
    bool canActivate() const override { return true; }
    std::string parentWindowHandle() const override {
        char text[32];
        std::snprintf(text, sizeof text, "x11:%lx", window_);
        return window_ ? text : "";
    }

private:
    bool live() const { return display_ && !lost_; }
    static void connectionLost(Display*, void* self) {
        X11& x11 = *static_cast<X11*>(self);
        if (x11.lost_) return;
        x11.lost_ = true;
        std::fprintf(stderr, "X11: the connection to the display was lost\n");
        onDisplayLost();
    }
    static Bool convertClientMessage(Display* display, XEvent* event, xEvent* wire);
    bool isPing(const XClientMessageEvent& message) const;
    void answerPing(const XClientMessageEvent& ping);
    void answerPings();
    void handle(XEvent& event);
    void handleClientMessage(const XClientMessageEvent& message);
    void readXSettings();
    void readWindowState();
    void dropArrived(const XSelectionEvent& event);
    void finishDrop(bool accepted);
    long sourceMask(long mask) const;
    void releaseSource();  // the drag source's events are no longer wanted
    void forgetDrag();     // no source, nothing accepted or asked for
    XClientMessageEvent message(Window about, Atom type, const long (&data)[5]) const;
    void sendToRoot(Atom type, long d0, long d1, long d2, long d3, long d4);
    void sendToSource(Atom type, long d1, long d2, long d3, long d4);
    void moveResize(long direction);
    Area placementArea();
    float refreshRate();

    Display* display_ = nullptr;
    bool lost_ = false;
    // Xlib's own conversion of client messages, which the launcher's wraps.
    Bool (*convertClientMessage_)(Display*, XEvent*, xEvent*) = nullptr;
    int queuedPings_ = 0;
    // Pings not answered yet: the newest one handled in this pass, and the
    // newest one that found the queue full (newer than any in the queue).
    struct WaitingPing {
        bool waiting = false;
        XClientMessageEvent ping{};
    };
    WaitingPing handledPing_, overflowPing_;
    int screen_ = 0;
    Window root_ = 0, window_ = 0;
    Window settingsOwner_ = 0;
    Atom atoms_[kAtomCount] = {};
    SurfaceTarget target_;
    Cursor cursors_[kCursorShapeCount] = {};
    RRMode mode_ = 0;
    bool mapped_ = false;
    int pressRootX_ = 0, pressRootY_ = 0;
    Time lastInputTime_ = CurrentTime;
    // The current drag: its source, protocol version and whether it offers a
    // URI list.
    Window dragSource_ = 0;
    int dragVersion_ = 0;
    bool dragAccepted_ = false;
    // The drop's conversion was asked for, with this time, and not answered.
    bool conversionPending_ = false;
    Time conversionTime_ = CurrentTime;
    // The source's XdndTypeList was read, and whether it names a URI list.
    bool typeListRead_ = false, typeListHasUri_ = false;
};

bool X11::open(const char* title, std::int32_t width, std::int32_t height, std::int32_t minWidth,
               std::int32_t minHeight, std::string& error) {
    XSetErrorHandler(logXError);
    XSetIOErrorHandler(ignoreIoError);
    DisplayAddress address;
    UniqueFd probe;
    if (parseDisplayName(std::getenv("DISPLAY"), address) &&
        probeDisplay(address, kAnswerSeconds, probe) == Probe::Silent) {
        error = "the X display does not answer";
        return false;
    }
    display_ = XOpenDisplay(nullptr);
    probe.reset();
    if (!display_) {
        error = "no X display";
        return false;
    }
    XSetIOErrorExitHandler(display_, connectionLost, this);
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    screen_ = DefaultScreen(display_);
    root_ = RootWindow(display_, screen_);

    std::string settingsSelection = "_XSETTINGS_S" + std::to_string(screen_);
    const char* names[kAtomCount];
    std::memcpy(names, kAtomNames, sizeof kAtomNames);
    names[XSETTINGS_S] = settingsSelection.c_str();
    names[XSETTINGS_SETTINGS] = kXSettingsSettings;
    XInternAtoms(display_, const_cast<char**>(names), kAtomCount, False, atoms_);
    if (setOwner(display_, this))
        convertClientMessage_ = XESetWireToEvent(display_, ClientMessage, convertClientMessage);

    XrmInitialize();
    double dpi = 0;
    if (const char* resources = XResourceManagerString(display_)) {
        XrmDatabase db = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
            std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
            dpi = parseDpi(text.c_str());
        }
        if (db) XrmDestroyDatabase(db);
    }
    float scale = x11Scale(std::getenv("PCT_LAUNCHER_SCALE"), dpi);
    input.scale = scale;

    readXSettings();

    Area place = placeWindow(placementArea(), width, height, scale);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            EnterWindowMask | LeaveWindowMask | PointerMotionMask | ExposureMask |
                            StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    window_ = XCreateWindow(display_, root_, place.x, place.y, static_cast<unsigned>(place.width),
                            static_cast<unsigned>(place.height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask, &attributes);
    if (!window_) {
        error = "XCreateWindow failed";
        return false;
    }

    XClassHint classHint{const_cast<char*>("HBTLauncher"), const_cast<char*>("HBTLauncher")};
    XSetClassHint(display_, window_, &classHint);
    XStoreName(display_, window_, title);
    XChangeProperty(display_, window_, atoms_[NET_WM_NAME], atoms_[UTF8_STRING], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    Atom protocols[] = {atoms_[WM_DELETE_WINDOW], atoms_[NET_WM_PING]};
    XSetWMProtocols(display_, window_, protocols, 2);
    long pid = getpid();
    XChangeProperty(display_, window_, atoms_[NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // Format 32 properties travel as longs in Xlib's memory.
    std::span<const std::uint32_t> icon = windowIcon();
    std::vector<long> iconLongs(icon.begin(), icon.end());
    Atom iconAtom = XInternAtom(display_, "_NET_WM_ICON", False);
    XChangeProperty(display_, window_, iconAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(iconLongs.data()),
                    static_cast<int>(iconLongs.size()));
    long type = static_cast<long>(atoms_[NET_WM_WINDOW_TYPE_NORMAL]);
    XChangeProperty(display_, window_, atoms_[NET_WM_WINDOW_TYPE], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    long motif[5] = {2, 0, 0, 0, 0};  // decorations given, and none
    XChangeProperty(display_, window_, atoms_[MOTIF_WM_HINTS], atoms_[MOTIF_WM_HINTS], 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    XSizeHints sizeHints{};
    sizeHints.flags = PPosition | PSize | PMinSize;
    sizeHints.x = place.x;
    sizeHints.y = place.y;
    sizeHints.width = place.width;
    sizeHints.height = place.height;
    // Never above the created size: a window manager would grow the window
    // past the placement area to honour it.
    sizeHints.min_width = scaledSize(minWidth, scale, place.width);
    sizeHints.min_height = scaledSize(minHeight, scale, place.height);
    XSetWMNormalHints(display_, window_, &sizeHints);
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(display_, window_, &wmHints);
    long xdndVersion = 5;
    XChangeProperty(display_, window_, atoms_[XdndAware], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&xdndVersion), 1);

    // Without one of its own the window shows the root's cursor until the
    // first change of shape.
    setCursor(CursorShape::Default);

    target_ = SurfaceTarget{SurfaceTarget::Xlib, display_, nullptr, window_};
    input.width = place.width;
    input.height = place.height;
    input.refreshRate = refreshRate();
    return true;
}

Area X11::placementArea() {
    Area screen{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display_, &eventBase, &errorBase)) return screen;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(display_, root_);
    if (!res) return screen;
    Area area = screen;
    // A connected output with a readable CRTC: its rectangle and mode.
    auto crtcArea = [&](RROutput output, Area& out) {
        XRROutputInfo* info = XRRGetOutputInfo(display_, res, output);
        bool found = false;
        if (info && info->connection == RR_Connected && info->crtc) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, res, info->crtc)) {
                out = {crtc->x, crtc->y, static_cast<std::int32_t>(crtc->width),
                       static_cast<std::int32_t>(crtc->height)};
                mode_ = crtc->mode;
                found = true;
                XRRFreeCrtcInfo(crtc);
            }
        }
        if (info) XRRFreeOutputInfo(info);
        return found;
    };
    if (res->noutput > 0) {
        RROutput primary = XRRGetOutputPrimary(display_, root_);
        if (primary) {
            if (!crtcArea(primary, area)) area = screen;
        } else {
            for (int i = 0; i < res->noutput; ++i)
                if (crtcArea(res->outputs[i], area)) break;
        }
    }
    XRRFreeScreenResources(res);
    return area;
}

float X11::refreshRate() {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(display_, root_);
    if (!res) return 60.0f;
    float rate = 60.0f;
    for (int i = 0; i < res->nmode; ++i) {
        const XRRModeInfo& m = res->modes[i];
        if (mode_ && m.id == mode_) rate = refreshRateOf(m.dotClock, m.hTotal, m.vTotal);
    }
    XRRFreeScreenResources(res);
    return rate;
}

void X11::show() {
    if (!live()) return;
    XMapRaised(display_, window_);
    XFlush(display_);
    mapped_ = true;
}

void X11::close() {
    if (!display_) return;
    if (!lost_) {
        for (Cursor& c : cursors_)
            if (c) XFreeCursor(display_, c);
        if (window_) XDestroyWindow(display_, window_);
    } else {
        // XCloseDisplay would still free the default GCs and sync on the dead
        // connection. Marked as closing it skips those requests, and with them
        // the client-side work that goes along: the extensions' close hooks,
        // the default GCs' memory and the discarding of queued events.
        display_->flags = display_->flags | XlibDisplayClosing;
        for (_XExtension* ext = display_->ext_procs; ext; ext = ext->next)
            if (ext->close_display) ext->close_display(display_, &ext->codes);
        for (int i = 0; i < display_->nscreens; ++i) {
            GC& gc = display_->screens[i].default_gc;
            if (!gc) continue;
            _XFreeExtData(gc->ext_data);
            Xfree(gc);
            gc = nullptr;
        }
        _XFreeEventCookies(display_);
        if (display_->head) {  // the free list goes with the display
            display_->tail->next = display_->qfree;
            display_->qfree = display_->head;
            display_->head = display_->tail = nullptr;
            display_->qlen = 0;
        }
    }
    XCloseDisplay(display_);
    clearOwner(display_);
    display_ = nullptr;
    convertClientMessage_ = nullptr;
    queuedPings_ = 0;
    handledPing_ = overflowPing_ = {};
    window_ = 0;
    for (Cursor& c : cursors_) c = 0;
}

void X11::dispatch() {
    // Bounded, so a client that floods the launcher with messages cannot
    // keep one pass (and the replies it reads into Xlib's queue) going.
    int handled = 0;
    while (live() && handled < kMaxEventsPerPass && XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
        ++handled;
    }
    if (!live()) return;
    answerPings();
    XFlush(display_);
    // What is already queued would not wake the poll on the connection.
    if (XEventsQueued(display_, QueuedAlready) > 0) wake();
}

// Xlib's conversion of a client message on its way into the queue. A ping
// that finds the queue holding its share of pings is kept aside instead, as
// the newest one, so a flood of pings cannot grow the queue. Nothing here may
// make requests: Xlib is in the middle of reading.
Bool X11::convertClientMessage(Display* display, XEvent* event, xEvent* wire) {
    auto* self = static_cast<X11*>(ownerOf(display));
    if (!self || !self->convertClientMessage_) return False;
    if (!self->convertClientMessage_(display, event, wire)) return False;
    if (!self->isPing(event->xclient)) return True;
    if (self->queuedPings_ < kMaxQueuedPings) {
        ++self->queuedPings_;
        return True;
    }
    self->overflowPing_ = {true, event->xclient};
    return False;
}

bool X11::isPing(const XClientMessageEvent& m) const {
    return m.format == 32 && m.message_type == atoms_[WM_PROTOCOLS] &&
           static_cast<Atom>(m.data.l[0]) == atoms_[NET_WM_PING];
}

void X11::answerPing(const XClientMessageEvent& ping) {
    XClientMessageEvent reply = ping;
    reply.window = root_;
    XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
               reinterpret_cast<XEvent*>(&reply));
}

void X11::answerPings() {
    for (WaitingPing* w : {&handledPing_, &overflowPing_}) {
        if (!w->waiting) continue;
        w->waiting = false;
        answerPing(w->ping);
    }
}

void X11::handle(XEvent& event) {
    switch (event.type) {
    case KeyPress:
    case KeyRelease: {
        XKeyEvent& key = event.xkey;
        lastInputTime_ = key.time;
        onModifiers(key.state & ControlMask, key.state & ShiftMask);
        onKey(keySymOfKey(static_cast<std::uint32_t>(XLookupKeysym(&key, 0)),
                          static_cast<std::uint32_t>(XLookupKeysym(&key, 1))),
              event.type == KeyPress);
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        XButtonEvent& b = event.xbutton;
        lastInputTime_ = b.time;
        onModifiers(b.state & ControlMask, b.state & ShiftMask);
        float x = static_cast<float>(b.x), y = static_cast<float>(b.y);
        bool press = event.type == ButtonPress;
        if (b.button == Button4 || b.button == Button5) {
            if (press) onScroll(b.button == Button4 ? 1.0f : -1.0f);
            break;
        }
        MouseButton button;
        if (b.button == Button1)
            button = MouseButton::Left;
        else if (b.button == Button2)
            button = MouseButton::Middle;
        else if (b.button == Button3)
            button = MouseButton::Right;
        else
            break;
        if (press) {
            pressRootX_ = b.x_root;
            pressRootY_ = b.y_root;
            if (onFrameButton(button, x, y)) break;
        }
        onButton(button, press, x, y);
        break;
    }
    case MotionNotify:
        onPointerMove(static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y));
        break;
    case EnterNotify:
        onPointerMove(static_cast<float>(event.xcrossing.x), static_cast<float>(event.xcrossing.y));
        break;
    case LeaveNotify:
        if (event.xcrossing.mode == NotifyNormal) onPointerLeave();
        break;
    case FocusIn: onFocus(true); break;
    case FocusOut: onFocus(false); break;
    case Expose: requestRedraw(); break;
    case DestroyNotify:
        if (settingsOwner_ && event.xdestroywindow.window == settingsOwner_) settingsOwner_ = 0;
        if (dragSource_ && event.xdestroywindow.window == dragSource_) {
            // The source died mid-drag: nothing more will come from it.
            forgetDrag();
        }
        break;
    case UnmapNotify:
        if (event.xunmap.window == window_ && mapped_) onSuspended(true);
        break;
    case MapNotify:
        if (event.xmap.window == window_) onSuspended(false);
        break;
    case ConfigureNotify: {
        const XConfigureEvent& c = event.xconfigure;
        if (c.window == window_ && (c.width != input.width || c.height != input.height))
            onResize(c.width, c.height, input.maximized);
        break;
    }
    case PropertyNotify: {
        const XPropertyEvent& p = event.xproperty;
        if (p.window == window_ && p.atom == atoms_[NET_WM_STATE]) readWindowState();
        if (settingsOwner_ && p.window == settingsOwner_ && p.atom == atoms_[XSETTINGS_SETTINGS])
            readXSettings();
        break;
    }
    case SelectionNotify: {
        // Only the answer to the conversion asked for the current drop: any
        // client may send a SelectionNotify and fill the property first.
        const XSelectionEvent& e = event.xselection;
        if (conversionPending_ && dragSource_ && e.requestor == window_ &&
            e.selection == atoms_[XdndSelection] && e.target == atoms_[TEXT_URI_LIST] &&
            e.time == conversionTime_)
            dropArrived(e);
        break;
    }
    case ClientMessage: handleClientMessage(event.xclient); break;
    default: break;
    }
}

void X11::readWindowState() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool vert = false, horz = false, hidden = false;
    if (XGetWindowProperty(display_, window_, atoms_[NET_WM_STATE], 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const Atom* states = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            vert |= states[i] == atoms_[NET_WM_STATE_MAXIMIZED_VERT];
            horz |= states[i] == atoms_[NET_WM_STATE_MAXIMIZED_HORZ];
            hidden |= states[i] == atoms_[NET_WM_STATE_HIDDEN];
        }
    }
    if (data) XFree(data);
    onResize(input.width, input.height, vert && horz);
    if (mapped_) onSuspended(hidden);
}

void X11::readXSettings() {
    Window owner = XGetSelectionOwner(display_, atoms_[XSETTINGS_S]);
    if (!owner) return;
    settingsOwner_ = owner;
    XSelectInput(display_, owner, kSettingsOwnerMask);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, owner, atoms_[XSETTINGS_SETTINGS], 0, kMaxPropertyUnits, False,
                           atoms_[XSETTINGS_SETTINGS], &type, &format, &count, &after,
                           &data) == Success &&
        data && type == atoms_[XSETTINGS_SETTINGS] && format == 8)
        applyXSettings(data, count);
    if (data) XFree(data);
}

void X11::handleClientMessage(const XClientMessageEvent& m) {
    if (m.format != 32) return;
    const long* d = m.data.l;
    Atom kind = m.message_type;
    if (kind == atoms_[WM_PROTOCOLS]) {
        if (static_cast<Atom>(d[0]) == atoms_[WM_DELETE_WINDOW]) {
            onCloseRequest();
        } else if (static_cast<Atom>(d[0]) == atoms_[NET_WM_PING]) {
            // Answered after the pass, the newest of its pings only: each
            // answer is a request, and a flood of them would soon have Xlib
            // make a round trip of its own, reading every event the server
            // holds until its reply comes.
            if (queuedPings_ > 0) --queuedPings_;
            handledPing_ = {true, m};
        }
        return;
    }
    if (kind == atoms_[XdndEnter]) {
        const auto source = static_cast<Window>(d[0]);
        // Selecting input on the source replaces this connection's mask on
        // that window: never for the launcher's own window or the root.
        if (!source || source == window_ || source == root_) return;
        if (source != dragSource_) {
            if (dragSource_) releaseSource();
            dragSource_ = source;
            typeListRead_ = false;
            // Hear of the source's end, so a source that dies mid-drag does
            // not leave the drop highlight on.
            XSelectInput(display_, dragSource_, sourceMask(StructureNotifyMask));
        }
        dragVersion_ = static_cast<int>(static_cast<unsigned long>(d[1]) >> 24);
        dragAccepted_ = false;
        conversionPending_ = false;
        const Atom uriList = atoms_[TEXT_URI_LIST];
        if (d[1] & 1) {
            // A round trip: once per source, however often it enters.
            if (!typeListRead_) {
                typeListRead_ = true;
                typeListHasUri_ = false;
                Atom listType = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                Atom typeList = XInternAtom(display_, "XdndTypeList", False);
                if (XGetWindowProperty(display_, dragSource_, typeList, 0, 1024, False, XA_ATOM,
                                       &listType, &format, &count, &after, &data) == Success &&
                    listType == XA_ATOM && format == 32) {
                    const Atom* types = reinterpret_cast<const Atom*>(data);
                    for (unsigned long i = 0; i < count; ++i)
                        typeListHasUri_ |= types[i] == uriList;
                }
                if (data) XFree(data);
            }
            dragAccepted_ = typeListHasUri_;
        } else {
            for (int i = 2; i <= 4; ++i) dragAccepted_ |= static_cast<Atom>(d[i]) == uriList;
        }
        if (dragAccepted_) onDragEnter();
        return;
    }
    bool xdnd =
        kind == atoms_[XdndPosition] || kind == atoms_[XdndLeave] || kind == atoms_[XdndDrop];
    // Only the current source speaks for the drag.
    if (!xdnd || !dragSource_ || static_cast<Window>(d[0]) != dragSource_) return;
    if (kind == atoms_[XdndPosition]) {
        if (dragAccepted_) onDragMove();
        sendToSource(atoms_[XdndStatus], dragAccepted_ ? 1 : 0, 0, 0,
                     dragAccepted_ ? static_cast<long>(atoms_[XdndActionCopy]) : 0);
    } else if (kind == atoms_[XdndLeave]) {
        releaseSource();
        forgetDrag();
    } else if (dragAccepted_) {
        Time time = dragVersion_ > 0 ? static_cast<Time>(d[2]) : CurrentTime;
        // A stale answer must not be read as this drop's.
        XDeleteProperty(display_, window_, atoms_[PCT_DROP]);
        XConvertSelection(display_, atoms_[XdndSelection], atoms_[TEXT_URI_LIST], atoms_[PCT_DROP],
                          window_, time);
        conversionPending_ = true;
        conversionTime_ = time;
    } else {
        finishDrop(false);
    }
}

void X11::dropArrived(const XSelectionEvent& event) {
    std::string text;
    // Property None: the source refused the conversion; the drop is empty.
    if (event.property == atoms_[PCT_DROP]) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, atoms_[PCT_DROP], 0, kMaxPropertyUnits, True,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && format == 8) {
            text.assign(reinterpret_cast<const char*>(data), count);
            // Cut at the cap: keep only whole lines, never a truncated path.
            if (after > 0)
                text.erase(
                    text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
        }
        if (data) XFree(data);
        if (after > 0) XDeleteProperty(display_, window_, atoms_[PCT_DROP]);
    }
    // Accepted only when the list named a file the launcher took.
    const std::size_t before = input.droppedFiles.size();
    onDrop(text);
    finishDrop(input.droppedFiles.size() > before);
}

long X11::sourceMask(long mask) const {
    // The XSETTINGS manager may be the source too: keep hearing of it.
    return dragSource_ == settingsOwner_ ? mask | kSettingsOwnerMask : mask;
}

void X11::releaseSource() {
    XSelectInput(display_, dragSource_, sourceMask(NoEventMask));
}

void X11::finishDrop(bool accepted) {
    if (dragSource_) {
        sendToSource(atoms_[XdndFinished], accepted ? 1 : 0,
                     accepted ? static_cast<long>(atoms_[XdndActionCopy]) : 0, 0, 0);
        releaseSource();
    }
    forgetDrag();
}

void X11::forgetDrag() {
    dragSource_ = 0;
    typeListRead_ = false;
    dragAccepted_ = false;
    conversionPending_ = false;
    onDragLeave();
}

XClientMessageEvent X11::message(Window about, Atom type, const long (&data)[5]) const {
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.display = display_;
    m.window = about;
    m.message_type = type;
    m.format = 32;
    for (int i = 0; i < 5; ++i) m.data.l[i] = data[i];
    return m;
}

void X11::sendToSource(Atom type, long d1, long d2, long d3, long d4) {
    XClientMessageEvent m =
        message(dragSource_, type, {static_cast<long>(window_), d1, d2, d3, d4});
    XSendEvent(display_, dragSource_, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
}

void X11::sendToRoot(Atom type, long d0, long d1, long d2, long d3, long d4) {
    XClientMessageEvent m = message(window_, type, {d0, d1, d2, d3, d4});
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
               reinterpret_cast<XEvent*>(&m));
}

void X11::moveResize(long direction) {
    if (!live()) return;
    XUngrabPointer(display_, CurrentTime);
    sendToRoot(atoms_[NET_WM_MOVERESIZE], pressRootX_, pressRootY_, direction, 1, 1);
    XFlush(display_);
    releaseAll();
}

void X11::setCursor(CursorShape shape) {
    int s = static_cast<int>(shape);
    if (s < 0 || s >= kCursorShapeCount || !live()) return;
    Cursor& c = cursors_[s];
    if (!c) c = XcursorLibraryLoadCursor(display_, kCursorNames[s][0]);
    if (!c) c = XcursorLibraryLoadCursor(display_, kCursorNames[s][1]);
    if (!c) c = XCreateFontCursor(display_, XC_left_ptr);
    XDefineCursor(display_, window_, c);
    XFlush(display_);
}

void X11::minimize() {
    if (!live()) return;
    XIconifyWindow(display_, window_, screen_);
    XFlush(display_);
}

void X11::toggleMaximize() {
    if (!live()) return;
    sendToRoot(atoms_[NET_WM_STATE], 2, static_cast<long>(atoms_[NET_WM_STATE_MAXIMIZED_VERT]),
               static_cast<long>(atoms_[NET_WM_STATE_MAXIMIZED_HORZ]), 1, 0);
    XFlush(display_);
}

void X11::activate() {
    if (!live()) return;
    if (input.suspended) XMapRaised(display_, window_);
    sendToRoot(atoms_[NET_ACTIVE_WINDOW], 1, static_cast<long>(lastInputTime_), 0, 0, 0);
    XFlush(display_);
}

}  // namespace

std::unique_ptr<Backend> createX11() {
    return std::make_unique<X11>();
}

}  // namespace platform::linux_
