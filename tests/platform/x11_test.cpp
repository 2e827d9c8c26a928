// The X11 backend against a real X server: each test starts its own Xvfb,
// opens the launcher's window through openWindow, drives input with XTEST and
// reads properties back with its own connection. The window manager, the
// XSETTINGS manager and the drag source are the stand-ins of x11_standin.
#include "fixtures/x11_harness.h"
#include "platform/linux/backend.h"
#include "platform/surface_target.h"
#include "platform/window.h"
#include "platform/window_icon.h"
#include "platform/window_internal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// After everything else: X.h defines CursorShape, None and Bool as macros.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
// clang-format on
#undef CursorShape

namespace platform {
namespace {

using x11test::Peer;
using x11test::pumpUntil;
using x11test::Xvfb;

class X11Test : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        setenv("PCT_LAUNCHER_VIDEO", "x11", 1);
        unsetenv("PCT_LAUNCHER_SCALE");
        unsetenv("WAYLAND_DISPLAY");
        resetWindowStateForTests();
        xvfb = std::make_unique<Xvfb>();
        ASSERT_FALSE(xvfb->display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        peer = XOpenDisplay(xvfb->display().c_str());
        ASSERT_NE(peer, nullptr);
        root = DefaultRootWindow(peer);
    }
    void TearDown() override {
        closeWindow();
        if (peer) XCloseDisplay(peer);
        xvfb.reset();
        resetWindowStateForTests();
        unsetenv("DISPLAY");
    }

    // Opens and shows the window, and waits until the server shows it.
    void openShown(const char* title = "HBT Launcher") {
        std::string error;
        ASSERT_TRUE(openWindow(title, 1100, 700, 800, 500, error)) << error;
        showWindow();
        ASSERT_TRUE(pumpUntil([&] { return viewable(); }, pumpFn()));
    }
    bool viewable() {
        XWindowAttributes a{};
        return XGetWindowAttributes(peer, win(), &a) && a.map_state == IsViewable;
    }
    Window win() const { return static_cast<Window>(surfaceTarget()->window); }
    static void pump() { waitEvents(0.005); }
    static std::function<void()> pumpFn() {
        return [] { pump(); };
    }
    bool until(const std::function<bool()>& done) { return pumpUntil(done, pumpFn()); }

    // A property of the launcher's window, as 32-bit values or bytes.
    std::vector<long> longs(const char* name, Atom type = AnyPropertyType) {
        std::vector<long> out;
        unsigned char* data = property(name, type, 32);
        if (data) out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count_);
        if (data) XFree(data);
        return out;
    }
    std::string bytes(const char* name) {
        std::string out;
        unsigned char* data = property(name, AnyPropertyType, 8);
        if (data) out.assign(reinterpret_cast<char*>(data), count_);
        if (data) XFree(data);
        return out;
    }
    unsigned char* property(const char* name, Atom type, int wantFormat) {
        Atom got;
        int format = 0;
        unsigned long after;
        unsigned char* data = nullptr;
        count_ = 0;
        if (XGetWindowProperty(peer, win(), XInternAtom(peer, name, False), 0, 1 << 20, False, type,
                               &got, &format, &count_, &after, &data) != Success ||
            format != wantFormat) {
            if (data) XFree(data);
            return nullptr;
        }
        return data;
    }

    // XTEST input at window coordinates.
    void moveTo(int x, int y) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(peer, win(), root, x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(peer, DefaultScreen(peer), rx, ry, CurrentTime);
        XFlush(peer);
    }
    void button(unsigned b, bool down) {
        XTestFakeButtonEvent(peer, b, down, CurrentTime);
        XFlush(peer);
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(peer, XKeysymToKeycode(peer, sym), down, CurrentTime);
        XFlush(peer);
    }
    void setRootResources(const char* text) {
        XChangeProperty(peer, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text),
                        static_cast<int>(std::strlen(text)));
        XSync(peer, False);
    }
    // A client message of format 32 from the test's own connection.
    void send(Window to, const char* type, std::vector<long> data) {
        XClientMessageEvent m{};
        m.type = ClientMessage;
        m.window = to;
        m.message_type = XInternAtom(peer, type, False);
        m.format = 32;
        for (std::size_t i = 0; i < data.size() && i < 5; ++i) m.data.l[i] = data[i];
        XSendEvent(peer, to, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
        XFlush(peer);
    }
    std::vector<std::string> standin(std::vector<std::string> args) {
        args.insert(args.begin(), HBT_X11_STANDIN);
        return args;
    }
    std::string windowHex() {
        char text[32];
        std::snprintf(text, sizeof text, "%lx", win());
        return text;
    }

    std::unique_ptr<Xvfb> xvfb;
    Display* peer = nullptr;
    Window root = 0;
    unsigned long count_ = 0;
};

TEST_F(X11Test, WindowPropertiesAndScale) {
    setRootResources("Xft.dpi:\t144\nXft.antialias:\t1\n");
    openShown("HBT Launcher \xe2\x9c\x93");
    EXPECT_EQ(input.scale, 1.5f);
    EXPECT_EQ(input.width, 1650);
    EXPECT_EQ(input.height, 1050);
    EXPECT_GT(input.refreshRate, 1.0f);
    EXPECT_EQ(bytes("WM_CLASS"), std::string("HBTLauncher\0HBTLauncher\0", 24));
    EXPECT_EQ(bytes("WM_NAME"), "HBT Launcher \xe2\x9c\x93");
    EXPECT_EQ(bytes("_NET_WM_NAME"), "HBT Launcher \xe2\x9c\x93");
    EXPECT_EQ(longs("_NET_WM_PID"), (std::vector<long>{getpid()}));
    std::vector<long> icon = longs("_NET_WM_ICON", XA_CARDINAL);
    ASSERT_EQ(icon.size(), 21510u);
    EXPECT_EQ(icon[0], 32);
    EXPECT_EQ(icon[2 + 32 * 32], 64);
    EXPECT_EQ(icon[4 + 32 * 32 + 64 * 64], 128);
    std::span<const std::uint32_t> picture = windowIcon();
    EXPECT_TRUE(std::equal(icon.begin(), icon.end(), picture.begin(), [](long a, std::uint32_t b) {
        return static_cast<std::uint32_t>(a) == b;
    }));
    EXPECT_EQ(longs("_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 0, 0, 0}));
    EXPECT_EQ(longs("XdndAware"), (std::vector<long>{5}));
    EXPECT_EQ(longs("_NET_WM_WINDOW_TYPE"), (std::vector<long>{static_cast<long>(XInternAtom(
                                                peer, "_NET_WM_WINDOW_TYPE_NORMAL", False))}));
    std::vector<long> protocols = longs("WM_PROTOCOLS");
    EXPECT_EQ(protocols,
              (std::vector<long>{static_cast<long>(XInternAtom(peer, "WM_DELETE_WINDOW", False)),
                                 static_cast<long>(XInternAtom(peer, "_NET_WM_PING", False))}));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(peer, win(), &hints, &supplied));
    EXPECT_EQ(hints.min_width, 1200);
    EXPECT_EQ(hints.min_height, 750);
    EXPECT_TRUE(hints.flags & PMinSize);
    const SurfaceTarget* target = surfaceTarget();
    EXPECT_EQ(target->kind, SurfaceTarget::Xlib);
    EXPECT_NE(target->display, nullptr);
    EXPECT_EQ(parentWindowHandle(), "x11:" + windowHex());
    XWindowAttributes a{};
    XGetWindowAttributes(peer, win(), &a);
    EXPECT_EQ(a.x, (1920 - 1650) / 2);
    EXPECT_EQ(a.y, (1080 - 1050) / 2);
}

TEST_F(X11Test, ScaleVariableOverridesDpi) {
    setRootResources("Xft.dpi: 144\n");
    setenv("PCT_LAUNCHER_SCALE", "2", 1);
    openShown();
    EXPECT_EQ(input.scale, 2.0f);
    EXPECT_EQ(input.width, 1920);  // clamped to the screen
    EXPECT_EQ(input.height, 1080);
    unsetenv("PCT_LAUNCHER_SCALE");
}

TEST_F(X11Test, MinimumSizeStaysInsideThePlacementArea) {
    setenv("PCT_LAUNCHER_SCALE", "2", 1);
    std::string error;
    ASSERT_TRUE(openWindow("t", 1100, 700, 920, 600, error)) << error;
    unsetenv("PCT_LAUNCHER_SCALE");
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(peer, win(), &hints, &supplied));
    EXPECT_EQ(hints.width, 1920);
    EXPECT_EQ(hints.height, 1080);
    EXPECT_EQ(hints.min_width, 1840);
    EXPECT_EQ(hints.min_height, 1080);  // 1200 at scale 2: clamped like the size
}

// The cursor the pointer shows over the window, as pixels.
std::vector<unsigned long> cursorPixels(Display* display) {
    std::vector<unsigned long> out;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        out.assign(image->pixels, image->pixels + image->width * image->height);
        out.push_back(image->width);
        out.push_back(image->xhot);
        XFree(image);
    }
    return out;
}

TEST_F(X11Test, TheWindowHasTheDefaultCursorFromTheStart) {
    openShown();
    moveTo(300, 200);
    ASSERT_TRUE(until([] { return input.mouseInside; }));
    const std::vector<unsigned long> shown = cursorPixels(peer);
    ASSERT_FALSE(shown.empty());
    // The shape asked for explicitly looks the same.
    backend->setCursor(CursorShape::Pointer);
    backend->setCursor(CursorShape::Default);
    XSync(peer, False);
    EXPECT_EQ(cursorPixels(peer), shown);
}

TEST_F(X11Test, PointerButtonsWheelAndKeys) {
    openShown();
    moveTo(300, 200);
    ASSERT_TRUE(
        until([] { return input.mouseInside && input.mouseX == 300 && input.mouseY == 200; }));
    clearFrameInput();  // a frame saw the pointer arrive: the press is the next frame's
    button(1, true);
    ASSERT_TRUE(until([] { return input.down(MouseButton::Left); }));
    EXPECT_TRUE(input.pressed(MouseButton::Left));
    button(1, false);
    ASSERT_TRUE(until([] { return input.released(MouseButton::Left); }));
    button(3, true);
    button(3, false);
    ASSERT_TRUE(until([] { return input.released(MouseButton::Right); }));
    clearFrameInput();
    button(4, true);
    button(4, false);
    button(4, true);
    button(4, false);
    button(5, true);
    button(5, false);
    key(XK_c, true);  // a marker behind the wheel
    key(XK_c, false);
    ASSERT_TRUE(until([] { return input.pressed(KeyCode::C); }));
    EXPECT_EQ(input.scroll, 1.0f);
    key(XK_Control_L, true);
    key(XK_a, true);
    ASSERT_TRUE(until([] { return input.pressed(KeyCode::A); }));
    EXPECT_TRUE(input.ctrl);  // Control is in the key event's state
    key(XK_a, false);
    key(XK_Control_L, false);
    key(XK_F10, true);
    key(XK_F10, false);
    ASSERT_TRUE(until([] { return input.pressed(KeyCode::F10); }));
    // Out of the window onto the root: the pointer leaves.
    XTestFakeMotionEvent(peer, DefaultScreen(peer), 2, 2, CurrentTime);
    XFlush(peer);
    ASSERT_TRUE(until([] { return !input.mouseInside; }));
    EXPECT_EQ(input.mouseX, kPointerOutside);
    // A size change from outside (no window manager here) reaches the record.
    XResizeWindow(peer, win(), 900, 640);
    XFlush(peer);
    ASSERT_TRUE(until([] { return input.width == 900 && input.height == 640; }));
    // Every cursor shape loads (theme, core name or the font fallback).
    for (int s = 0; s < kCursorShapeCount; ++s) backend->setCursor(static_cast<CursorShape>(s));
    pump();
    XWindowAttributes a{};
    EXPECT_TRUE(XGetWindowAttributes(peer, win(), &a));
}

TEST_F(X11Test, AKeyKeepsTheModifiersOfItsEventAndEveryKeyOfTheGamesTableArrives) {
    openShown();
    moveTo(300, 200);
    ASSERT_TRUE(until([] { return input.mouseInside; }));
    clearFrameInput();
    // Ctrl+L and then a plain key, all before the frame.
    key(XK_Control_L, true);
    key(XK_l, true);
    key(XK_l, false);
    key(XK_Control_L, false);
    key(XK_x, true);
    key(XK_x, false);
    ASSERT_TRUE(until([] { return input.pressed(KeyCode::X); }));
    EXPECT_TRUE(input.pressed(KeyCode::L, kModControl));
    EXPECT_FALSE(input.pressed(KeyCode::X, kModControl));
    // Shift+Tab arrives as ISO_Left_Tab with Shift.
    clearFrameInput();
    key(XK_Shift_L, true);
    key(XK_Tab, true);
    key(XK_Tab, false);
    key(XK_Shift_L, false);
    ASSERT_TRUE(until([] { return input.pressed(KeyCode::Tab); }));
    EXPECT_TRUE(input.pressed(KeyCode::Tab, kModShift));

    // The keys the game's table names beyond letters, digits and the named
    // keys; the keypad's 1 by its digit with Num Lock off and on.
    const std::pair<KeySym, KeyCode> keys[] = {
        {XK_semicolon, KeyCode::Semicolon},
        {XK_equal, KeyCode::Equals},
        {XK_comma, KeyCode::Comma},
        {XK_minus, KeyCode::Minus},
        {XK_period, KeyCode::Period},
        {XK_slash, KeyCode::Slash},
        {XK_grave, KeyCode::Grave},
        {XK_bracketleft, KeyCode::LeftBracket},
        {XK_backslash, KeyCode::Backslash},
        {XK_bracketright, KeyCode::RightBracket},
        {XK_apostrophe, KeyCode::Apostrophe},
        {XK_Caps_Lock, KeyCode::CapsLock},
        {XK_Caps_Lock, KeyCode::CapsLock},
        {XK_KP_Multiply, KeyCode::Multiply},
        {XK_KP_Add, KeyCode::Add},
        {XK_KP_Subtract, KeyCode::Subtract},
        {XK_KP_Divide, KeyCode::Divide},
        {XK_KP_Decimal, KeyCode::Decimal},
        {XK_KP_0, KeyCode::Numpad0},
        {XK_KP_1, KeyCode::Numpad1},
        {XK_KP_8, KeyCode::Numpad8},
        {XK_Num_Lock, KeyCode(-1)},
        {XK_KP_1, KeyCode::Numpad1},
        {XK_KP_9, KeyCode::Numpad9},
        {XK_Num_Lock, KeyCode(-1)},
    };
    for (const auto& [sym, code] : keys) {
        clearFrameInput();
        key(sym, true);
        key(sym, false);
        key(XK_c, true);  // a marker behind it
        key(XK_c, false);
        ASSERT_TRUE(until([] { return input.pressed(KeyCode::C); })) << XKeysymToString(sym);
        if (code == KeyCode(-1)) continue;  // Num Lock itself reports nothing
        EXPECT_TRUE(input.pressed(code)) << XKeysymToString(sym);
        EXPECT_FALSE(input.pressed(KeyCode::End) || input.pressed(KeyCode::Up) ||
                     input.pressed(KeyCode::PageUp))
            << XKeysymToString(sym);
    }
}

TEST_F(X11Test, HeldKeyRepeatsIntoLaterFrames) {
    openShown();
    moveTo(300, 200);
    key(XK_b, true);
    ASSERT_TRUE(until([] { return input.pressed(KeyCode::B); }));
    clearFrameInput();
    // The server's auto-repeat: a new press in a later frame.
    EXPECT_TRUE(until([] { return input.pressed(KeyCode::B); }));
    key(XK_b, false);
}

TEST_F(X11Test, WindowManagerMessages) {
    Peer wm(standin({"wm"}));
    ASSERT_EQ(wm.readLine(pumpFn()), "READY");
    openShown();
    FrameRegions regions;
    regions.caption = {0, 0, static_cast<float>(input.width), 40};
    setFrameRegions(regions);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(peer, win(), root, 400, 20, &rx, &ry, &child);

    // A left press on the caption: a move from the press's root position,
    // not reported to the UI.
    moveTo(400, 20);
    button(1, true);
    std::string move = wm.waitFor("MOVERESIZE", pumpFn());
    EXPECT_EQ(move, "MOVERESIZE " + std::to_string(rx) + " " + std::to_string(ry) + " 8 1 1");
    button(1, false);
    pump();
    EXPECT_FALSE(input.pressed(MouseButton::Left));
    EXPECT_FALSE(input.down(MouseButton::Left));

    // The bottom-right corner: a resize, direction 4.
    moveTo(input.width - 2, input.height - 2);
    button(1, true);
    EXPECT_NE(wm.waitFor("MOVERESIZE", pumpFn()).find(" 4 1 1"), std::string::npos);
    button(1, false);

    toggleMaximize();
    EXPECT_EQ(wm.waitFor("STATE", pumpFn()), "STATE 2 maximized 1");
    ASSERT_TRUE(until([] { return input.maximized; }));

    EXPECT_TRUE(canActivateWindow());  // the window manager raises it on request
    minimizeWindow();
    EXPECT_EQ(wm.waitFor("CHANGE_STATE", pumpFn()), "CHANGE_STATE 3");
    ASSERT_TRUE(until([] { return input.suspended; }));

    activateWindow();  // suspended: mapped and raised first
    EXPECT_EQ(wm.waitFor("MAPREQUEST", pumpFn()), "MAPREQUEST");
    EXPECT_EQ(wm.waitFor("ACTIVE", pumpFn()), "ACTIVE 1");
    ASSERT_TRUE(until([] { return !input.suspended; }));

    wm.send("ping " + windowHex() + " 4242");
    EXPECT_EQ(wm.waitFor("PONG", pumpFn()), "PONG 4242 root");

    wm.send("close " + windowHex());
    ASSERT_TRUE(until([] { return input.closeRequested; }));
}

TEST_F(X11Test, XSettingsAtOpenOnChangeAndWhenTheManagerGoes) {
    Peer manager(standin({"xsettings"}));
    ASSERT_EQ(manager.readLine(pumpFn()), "READY");
    manager.send("set big Adwaita-dark 320 0");
    ASSERT_EQ(manager.readLine(pumpFn()), "SET");
    input.preferDark = false;
    openShown();
    EXPECT_TRUE(input.preferDark);
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.32f);
    EXPECT_TRUE(input.reduceMotion);

    manager.send("set little Adwaita 400 1");
    ASSERT_EQ(manager.readLine(pumpFn()), "SET");
    ASSERT_TRUE(until([] { return !input.preferDark; }));
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.4f);
    EXPECT_FALSE(input.reduceMotion);

    // Malformed: a count of a million with its only setting cut short, and a
    // string whose length runs far past the end.
    manager.send("raw 000000000700000040420f00000004004e65742f01000000");
    manager.send("raw 0100000000000007ffffffff010000044e65742f000000017fffffff41414141");
    ASSERT_EQ(manager.readLine(pumpFn()), "SET");
    ASSERT_EQ(manager.readLine(pumpFn()), "SET");
    pump();
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.4f);

    manager.send("as-string set big Adwaita-dark 900 0");  // the wrong type: ignored
    ASSERT_EQ(manager.readLine(pumpFn()), "SET");
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_FALSE(input.preferDark);
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.4f);

    manager.send("vanish");
    manager.stop();
    for (int i = 0; i < 20; ++i) pump();
    moveTo(100, 100);
    EXPECT_TRUE(until([] { return input.mouseX == 100; }));  // still working
}

class X11DropTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        char tmpl[] = "/tmp/hbt-x11drop-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        X11Test::TearDown();
    }
    std::unique_ptr<Peer> drag(const std::string& mode, const std::string& text) {
        std::filesystem::path file = dir / ("drop-" + mode);
        std::ofstream(file, std::ios::binary) << text;
        auto source = std::make_unique<Peer>(standin({"xdnd", windowHex(), mode, file.string()}));
        EXPECT_EQ(source->readLine(pumpFn()), "READY");
        return source;
    }
    std::filesystem::path dir;
};

TEST_F(X11DropTest, UriListDropArrives) {
    openShown();
    for (const char* mode : {"uri", "many", "stranger"}) {
        clearFrameInput();
        auto source = drag(mode, "file:///tmp/a%20b.iso\r\nfile:///c.iso\n");
        EXPECT_EQ(source->waitFor("STATUS", pumpFn()), "STATUS 1 copy") << mode;
        EXPECT_TRUE(input.dragOver) << mode;
        EXPECT_TRUE(input.droppedFiles.empty()) << mode;  // the stranger's drop is ignored
        for (int i = 0; i < 20; ++i) pump();              // time for a wrongly taken drop to show
        source->send("drop");
        // Exactly one status and our own drop's data: the stranger's
        // messages changed nothing.
        std::vector<std::string> lines;
        for (std::string line; (line = source->readLine(pumpFn())).rfind("FINISHED", 0) != 0;) {
            ASSERT_FALSE(line.empty()) << mode;
            lines.push_back(line);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"SENT"})) << mode;
        EXPECT_FALSE(input.dragOver);
        EXPECT_EQ(input.droppedFiles,
                  (std::vector<std::filesystem::path>{"/tmp/a b.iso", "/c.iso"}))
            << mode;
    }
}

TEST_F(X11DropTest, DragWithoutUriListIsRefusedAndTheFlagResetsOnEnter) {
    openShown();
    auto first = drag("uri", "file:///x\n");
    EXPECT_EQ(first->waitFor("STATUS", pumpFn()), "STATUS 1 copy");
    first->send("enter-other");  // a new enter forgets the earlier offer
    EXPECT_EQ(first->waitFor("STATUS", pumpFn()), "STATUS 0 none");
    first->send("leave");
    ASSERT_TRUE(until([] { return !input.dragOver; }));
    first->stop();
    auto second = drag("other", "file:///x\n");
    EXPECT_EQ(second->waitFor("STATUS", pumpFn()), "STATUS 0 none");
    EXPECT_FALSE(input.dragOver);
    second->send("drop");
    EXPECT_EQ(second->waitFor("FINISHED", pumpFn()), "FINISHED 0 none");
    EXPECT_TRUE(input.droppedFiles.empty());
}

TEST_F(X11DropTest, RefusedConversionEndsTheDropEmpty) {
    openShown();
    auto source = drag("refuse", "file:///x\n");
    EXPECT_EQ(source->waitFor("STATUS", pumpFn()), "STATUS 1 copy");
    source->send("drop");
    EXPECT_EQ(source->waitFor("REFUSED", pumpFn()), "REFUSED");
    EXPECT_EQ(source->waitFor("FINISHED", pumpFn()), "FINISHED 0 none");
    EXPECT_FALSE(input.dragOver);
    EXPECT_TRUE(input.droppedFiles.empty());
}

TEST_F(X11DropTest, SourceThatVanishesMidDragClearsTheHighlight) {
    openShown();
    auto source = drag("vanish", "file:///x\n");
    EXPECT_EQ(source->waitFor("STATUS", pumpFn()), "STATUS 1 copy");
    ASSERT_TRUE(until([] { return !input.dragOver; }));
    moveTo(50, 60);
    EXPECT_TRUE(until([] { return input.mouseX == 50; }));
}

// Xdnd messages that name the launcher's own window or the root as their
// source change no event selection: the window keeps its mask (pointer,
// exposure), and the root gets none from the launcher.
TEST_F(X11Test, XdndMessagesNamingOurWindowOrTheRootAreIgnored) {
    openShown();
    XWindowAttributes before{};
    ASSERT_TRUE(XGetWindowAttributes(peer, win(), &before));
    const long uri = static_cast<long>(XInternAtom(peer, "text/uri-list", False));
    for (Window source : {win(), root}) {
        send(win(), "XdndEnter", {static_cast<long>(source), 5L << 24, uri, 0, 0});
        send(win(), "XdndPosition", {static_cast<long>(source), 0, (10L << 16) | 10, 0, 0});
    }
    send(win(), "XdndLeave", {static_cast<long>(win())});
    for (int i = 0; i < 20; ++i) pump();
    EXPECT_FALSE(input.dragOver);
    XWindowAttributes after{}, rootAttributes{};
    ASSERT_TRUE(XGetWindowAttributes(peer, win(), &after));
    EXPECT_EQ(after.all_event_masks, before.all_event_masks);
    ASSERT_TRUE(XGetWindowAttributes(peer, root, &rootAttributes));
    EXPECT_EQ(rootAttributes.all_event_masks & StructureNotifyMask, 0);
    moveTo(120, 130);
    EXPECT_TRUE(until([] { return input.mouseX == 120 && input.mouseY == 130; }));
}

// Another client fills the drop property and sends a SelectionNotify that
// no conversion of the launcher asked for: no drop, whether or not a drag is
// under way.
TEST_F(X11DropTest, ASelectionNotifyNobodyAskedForIsNoDrop) {
    openShown();
    auto forge = [&] {
        const std::string list = "file:///forged.iso\n";
        XChangeProperty(peer, win(), XInternAtom(peer, "PCT_DROP", False),
                        XInternAtom(peer, "text/uri-list", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()),
                        static_cast<int>(list.size()));
        XSelectionEvent e{};
        e.type = SelectionNotify;
        e.requestor = win();
        e.selection = XInternAtom(peer, "XdndSelection", False);
        e.target = XInternAtom(peer, "text/uri-list", False);
        e.property = XInternAtom(peer, "PCT_DROP", False);
        e.time = CurrentTime;
        XSendEvent(peer, win(), False, NoEventMask, reinterpret_cast<XEvent*>(&e));
        XFlush(peer);
        for (int i = 0; i < 20; ++i) pump();
    };
    forge();
    EXPECT_TRUE(input.droppedFiles.empty());
    auto source = drag("uri", "file:///real.iso\n");
    EXPECT_EQ(source->waitFor("STATUS", pumpFn()), "STATUS 1 copy");
    forge();
    EXPECT_TRUE(input.droppedFiles.empty());
    EXPECT_TRUE(input.dragOver);
    source->send("drop");
    EXPECT_EQ(source->waitFor("FINISHED", pumpFn()), "FINISHED 1 copy");
    EXPECT_EQ(input.droppedFiles, (std::vector<std::filesystem::path>{"/real.iso"}));
}

// A list that names no local file takes nothing, and the source hears so.
TEST_F(X11DropTest, AListWithoutALocalFileIsNotAccepted) {
    openShown();
    auto source = drag("uri", "https://example.com/a.iso\nfile://elsewhere.example/b.iso\n");
    EXPECT_EQ(source->waitFor("STATUS", pumpFn()), "STATUS 1 copy");
    source->send("drop");
    EXPECT_EQ(source->waitFor("FINISHED", pumpFn()), "FINISHED 0 none");
    EXPECT_TRUE(input.droppedFiles.empty());
    EXPECT_FALSE(input.dragOver);
}

// A window id that no longer exists.
Window deadWindow(Display* display) {
    Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, w);
    XSync(display, False);
    return w;
}

// Enters from sources that do not exist, each with a type list to read:
// every one is refused, and the errors they cause are logged once a second
// per kind, not once each.
TEST_F(X11Test, AFloodOfEntersFromDeadSourcesLogsEachKindOfErrorRarely) {
    openShown();
    const Window dead[2] = {deadWindow(peer), deadWindow(peer)};
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3000; ++i)
        send(win(), "XdndEnter", {static_cast<long>(dead[i % 2]), (5L << 24) | 1, 0, 0, 0});
    XSync(peer, False);
    key(XK_c, true);  // a marker behind the flood
    key(XK_c, false);
    EXPECT_TRUE(until([] { return input.pressed(KeyCode::C); }));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(input.dragOver);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.find("ignored error", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_GT(lines, 0u);
    EXPECT_LT(lines, 30u) << log.substr(0, 2000);
}

// Errors the launcher's connection got, by request code, counted on the
// way to its own handler.
int (*launcherHandler)(Display*, XErrorEvent*) = nullptr;
int errorsByRequest[256];
int countError(Display* display, XErrorEvent* event) {
    ++errorsByRequest[event->request_code];
    return launcherHandler ? launcherHandler(display, event) : 0;
}

// However often one source enters, its type list is read (a round trip)
// and its input selected once: here each would be a BadWindow error.
TEST_F(X11Test, RepeatedEntersFromOneSourceReadItsTypeListOnce) {
    openShown();
    std::fill(std::begin(errorsByRequest), std::end(errorsByRequest), 0);
    launcherHandler = XSetErrorHandler(countError);
    const Window dead = deadWindow(peer);
    for (int i = 0; i < 500; ++i)
        send(win(), "XdndEnter", {static_cast<long>(dead), (5L << 24) | 1, 0, 0, 0});
    XSync(peer, False);
    key(XK_c, true);  // a marker behind them
    key(XK_c, false);
    EXPECT_TRUE(until([] { return input.pressed(KeyCode::C); }));
    XSync(static_cast<Display*>(surfaceTarget()->display), False);
    XSetErrorHandler(launcherHandler);
    EXPECT_EQ(errorsByRequest[20], 1);  // GetProperty
    EXPECT_EQ(errorsByRequest[2], 1);   // ChangeWindowAttributes (the input selection)
    EXPECT_FALSE(input.dragOver);
}

// One dispatch pass handles a bounded number of events; the wait comes back
// at once for the rest instead of sleeping on what Xlib already queued.
TEST_F(X11Test, ADispatchPassIsBounded) {
    openShown();
    const long ping = static_cast<long>(XInternAtom(peer, "_NET_WM_PING", False));
    for (int i = 0; i < 5000; ++i) send(win(), "WM_PROTOCOLS", {ping, i, static_cast<long>(win())});
    XSync(peer, False);
    key(XK_c, true);  // a marker behind the flood
    key(XK_c, false);
    XSync(peer, False);
    // A round trip on the launcher's connection reads all of it into Xlib's
    // queue, where the poll on the connection cannot see it.
    XSync(static_cast<Display*>(surfaceTarget()->display), False);
    clearFrameInput();
    backend->dispatch();
    EXPECT_FALSE(input.pressed(KeyCode::C));
    for (int i = 0; i < 50 && !input.pressed(KeyCode::C); ++i) waitEvents(60);
    EXPECT_TRUE(input.pressed(KeyCode::C));
}

// This process's memory in KiB: now (VmRSS) or at its peak (VmHWM).
long memoryKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// Four million pings from another client, all waiting in the server before
// the launcher reads any: Xlib's queue keeps only so many of them, and one
// answer a pass makes no round trip read the rest, so the launcher's memory
// stays near where it was, at its peak and after.
TEST_F(X11Test, AFloodOfPingsKeepsMemoryBounded) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer holds freed memory back";
#endif
    openShown();
    pump();
    const long before = memoryKiB("VmRSS:");
    Peer flood(standin({"pings", windowHex(), "4000000"}));
    EXPECT_EQ(flood.readLine({}, 120), "SENT");
    key(XK_c, true);  // a marker behind the flood
    key(XK_c, false);
    EXPECT_TRUE(pumpUntil([] { return input.pressed(KeyCode::C); }, pumpFn(), 600));
    const long peak = memoryKiB("VmHWM:"), after = memoryKiB("VmRSS:");
    EXPECT_LT(peak - before, 32 * 1024) << "before " << before << " KiB, peak " << peak;
    EXPECT_LT(after - before, 16 * 1024) << "before " << before << " KiB, after " << after;
}

// Pings past what the queue keeps are not lost: the newest of a flood is
// answered, and so is the window manager's next ping.
TEST_F(X11Test, TheNewestPingOfAFloodIsAnswered) {
    Peer wm(standin({"wm"}));
    ASSERT_EQ(wm.readLine(pumpFn()), "READY");
    openShown();
    Peer flood(standin({"pings", windowHex(), "30000"}));
    EXPECT_EQ(flood.readLine({}, 120), "SENT");
    EXPECT_EQ(wm.waitFor("PONG 29999 ", pumpFn(), 120), "PONG 29999 root");
    wm.send("ping " + windowHex() + " 4242");
    EXPECT_EQ(wm.waitFor("PONG 4242 ", pumpFn()), "PONG 4242 root");
}

TEST_F(X11DropTest, DropOverTheCapKeepsWholeLinesOnly) {
    openShown();
    // 6 MiB of entries: the read stops at 4 MiB, inside some entry.
    std::string text;
    int n = 0;
    while (text.size() < 6u * 1024 * 1024)
        text += "file:///big/entry-" + std::to_string(n++) + "-" + std::string(200, 'x') + "\n";
    auto source = drag("uri", text);
    EXPECT_EQ(source->waitFor("STATUS", pumpFn()), "STATUS 1 copy");
    source->send("drop");
    EXPECT_EQ(source->waitFor("FINISHED", pumpFn(), 30), "FINISHED 1 copy");
    ASSERT_FALSE(input.droppedFiles.empty());
    EXPECT_LT(input.droppedFiles.size(), static_cast<std::size_t>(n));
    std::string last = input.droppedFiles.back().string();
    EXPECT_EQ(last.substr(last.size() - 200), std::string(200, 'x'));  // not cut short
}

// An X server that accepts the connection and never gives its whole
// answer (nothing at all, or one byte of it): the open gives up instead of
// waiting for ever.
TEST(X11Silent, AServerThatNeverAnswersWhollyIsGivenUp) {
    for (const auto mode :
         {x11test::SilentXServer::Mode::Never, x11test::SilentXServer::Mode::OneByte}) {
        SCOPED_TRACE(static_cast<int>(mode));
        x11test::SilentXServer server(mode);
        ASSERT_FALSE(server.display().empty()) << "no free port";
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        setenv("DISPLAY", server.display().c_str(), 1);
        setenv("PCT_LAUNCHER_VIDEO", "x11", 1);
        resetWindowStateForTests();
        std::string error;
        EXPECT_FALSE(openWindow("t", 1100, 700, 800, 500, error));
        EXPECT_EQ(error, "could not open a window (the X display does not answer)");
        EXPECT_EQ(backend, nullptr);
        EXPECT_EQ(server.accepted(), 1);
    }
    unsetenv("DISPLAY");
    unsetenv("PCT_LAUNCHER_VIDEO");
}

// A server that resets when its last client leaves, with no other client:
// the probe of the display must not be that last client, or the server
// resets under the connection being made. Ten opens in a row, as ten starts.
TEST(X11Reset, AServerThatResetsWithItsLastClientOpensEveryTime) {
    Xvfb xvfb("640x480x24", true);
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("PCT_LAUNCHER_VIDEO", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        resetWindowStateForTests();
        std::string error;
        EXPECT_TRUE(openWindow("t", 640, 480, 320, 240, error)) << error;
        closeWindow();
    }
    resetWindowStateForTests();
    unsetenv("DISPLAY");
    unsetenv("PCT_LAUNCHER_VIDEO");
}

TEST_F(X11Test, LostDisplayIsReportedAndTheWaitGoesOn) {
    openShown();
    XCloseDisplay(peer);
    peer = nullptr;
    xvfb->kill();
    ASSERT_TRUE(until([] { return input.displayLost; }));
    EXPECT_FALSE(input.closeRequested);
    EXPECT_EQ(backend->fd(), -1);
    waitEvents(0.01);  // no descriptor of a dead connection in the poll
    toggleMaximize();
    minimizeWindow();
    activateWindow();
    closeWindow();
    EXPECT_EQ(backend, nullptr);
}

}  // namespace
}  // namespace platform
