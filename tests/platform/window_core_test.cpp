// The input record's sinks, the frame hit test, the frame buttons and the
// cursor choice, against a backend that records what it is asked to do.
#include "platform/window.h"
#include "platform/window_internal.h"
#include "tests/platform/fake_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using testing::FakeBackend;

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetWindowStateForTests();
        input.width = 800;
        input.height = 600;
    }
    void TearDown() override { resetWindowStateForTests(); }

    FakeBackend& openFake() {
        auto fake = std::make_unique<FakeBackend>();
        FakeBackend& ref = *fake;
        backend = std::move(fake);
        return ref;
    }
};

struct HitCase {
    float scale;
    bool maximized;
    float x, y;
    FrameHit want;
};

TEST_F(CoreTest, HitTestBorderBands) {
    const HitCase cases[] = {
        // scale 1: top band 3, the others 6
        {.scale = 1, .maximized = false, .x = 400, .y = 2, .want = FrameHit::Top},
        {.scale = 1, .maximized = false, .x = 400, .y = 3, .want = FrameHit::Caption},
        {.scale = 1, .maximized = false, .x = 5, .y = 300, .want = FrameHit::Left},
        {.scale = 1, .maximized = false, .x = 6, .y = 300, .want = FrameHit::Client},
        {.scale = 1, .maximized = false, .x = 794, .y = 300, .want = FrameHit::Right},
        {.scale = 1, .maximized = false, .x = 400, .y = 594, .want = FrameHit::Bottom},
        {.scale = 1, .maximized = false, .x = 400, .y = 593, .want = FrameHit::Client},
        // corners use the band of their vertical edge
        {.scale = 1, .maximized = false, .x = 2, .y = 2, .want = FrameHit::TopLeft},
        {.scale = 1, .maximized = false, .x = 2, .y = 4, .want = FrameHit::Left},
        {.scale = 1, .maximized = false, .x = 797, .y = 1, .want = FrameHit::TopRight},
        {.scale = 1, .maximized = false, .x = 2, .y = 597, .want = FrameHit::BottomLeft},
        {.scale = 1, .maximized = false, .x = 797, .y = 597, .want = FrameHit::BottomRight},
        // scale 2: 6 and 12
        {.scale = 2, .maximized = false, .x = 400, .y = 5, .want = FrameHit::Top},
        {.scale = 2, .maximized = false, .x = 400, .y = 6, .want = FrameHit::Caption},
        {.scale = 2, .maximized = false, .x = 11, .y = 300, .want = FrameHit::Left},
        // scale 1.25: side roundf(7.5) = 8, top 4
        {.scale = 1.25f, .maximized = false, .x = 7, .y = 300, .want = FrameHit::Left},
        {.scale = 1.25f, .maximized = false, .x = 8, .y = 300, .want = FrameHit::Client},
        {.scale = 1.25f, .maximized = false, .x = 400, .y = 3, .want = FrameHit::Top},
        {.scale = 1.25f, .maximized = false, .x = 400, .y = 4, .want = FrameHit::Caption},
        // maximized: no edges
        {.scale = 1, .maximized = true, .x = 0, .y = 0, .want = FrameHit::Caption},
        {.scale = 1, .maximized = true, .x = 0, .y = 599, .want = FrameHit::Client},
    };
    FrameRegions regions;
    regions.caption = {0, 0, 800, 40};
    setFrameRegions(regions);
    for (const HitCase& c : cases) {
        input.scale = c.scale;
        input.maximized = c.maximized;
        EXPECT_EQ(hitTest(c.x, c.y), c.want)
            << "scale " << c.scale << " max " << c.maximized << " at " << c.x << "," << c.y;
    }
}

TEST_F(CoreTest, HitTestRegions) {
    FrameRegions regions;
    regions.caption = {0, 0, 800, 40};
    regions.exclude = {700, 0, 100, 40};
    regions.excludeList = {{100, 10, 50, 20}, {200, 10, 50, 20}};
    setFrameRegions(regions);
    EXPECT_EQ(hitTest(400, 20), FrameHit::Caption);
    EXPECT_EQ(hitTest(750, 20), FrameHit::Client);  // in both exclude and caption
    EXPECT_EQ(hitTest(220, 20), FrameHit::Client);
    EXPECT_EQ(hitTest(160, 20), FrameHit::Caption);
    EXPECT_EQ(hitTest(400, 40), FrameHit::Client);  // right and bottom edges are outside
    setFrameRegions(FrameRegions{});
    EXPECT_EQ(hitTest(400, 20), FrameHit::Client);  // empty caption
}

TEST_F(CoreTest, PointerOverFrameLeavesClientOnce) {
    FrameRegions regions;
    regions.caption = {0, 0, 800, 40};
    setFrameRegions(regions);
    onPointerMove(300, 300);
    EXPECT_TRUE(input.mouseInside);
    EXPECT_EQ(input.mouseX, 300);
    input.dirty = false;
    onPointerMove(300, 20);
    EXPECT_FALSE(input.mouseInside);
    EXPECT_EQ(input.mouseX, kPointerOutside);
    EXPECT_TRUE(input.dirty);
    input.dirty = false;
    onPointerMove(310, 20);
    EXPECT_FALSE(input.dirty);
}

TEST_F(CoreTest, DragFromClientKeepsReportingOverFrame) {
    FrameRegions regions;
    regions.caption = {0, 0, 800, 40};
    setFrameRegions(regions);
    onButton(MouseButton::Left, true, 300, 300);
    onPointerMove(300, 20);
    EXPECT_TRUE(input.mouseInside);
    EXPECT_EQ(input.mouseY, 20);
    onPointerMove(-50, 900);
    EXPECT_EQ(input.mouseX, -50);
}

TEST_F(CoreTest, ButtonEdges) {
    onButton(MouseButton::Right, true, 100, 100);
    EXPECT_TRUE(input.pressed(MouseButton::Right));
    EXPECT_TRUE(input.down(MouseButton::Right));
    clearFrameInput();
    onButton(MouseButton::Right, true, 100, 100);  // held: no second edge
    EXPECT_FALSE(input.pressed(MouseButton::Right));
    onButton(MouseButton::Right, false, 100, 100);
    EXPECT_TRUE(input.released(MouseButton::Right));
    clearFrameInput();
    onButton(MouseButton::Right, false, 100, 100);  // not held: no edge
    EXPECT_FALSE(input.released(MouseButton::Right));
}

TEST_F(CoreTest, KeyTable) {
    // From Caps Lock (0xFFE5) on: Caps Lock, the keypad's digits and
    // operators, the punctuation keys; then keys near them that are none of
    // the table's: Num Lock, KP_Equal, shifted punctuation, Scroll Lock,
    // Pause, Print.
    const std::pair<std::uint32_t, int> cases[] = {
        {0x20, 32},    {0x30, 48},    {0x39, 57},    {0x41, 65},    {0x61, 65},    {0x7A, 90},
        {0xFF08, 8},   {0xFE20, 9},   {0xFF8D, 13},  {0xFF1B, 27},  {0xFF9A, 33},  {0xFF9B, 34},
        {0xFF9C, 35},  {0xFF95, 36},  {0xFF51, 37},  {0xFF99, 40},  {0xFF63, 45},  {0xFFFF, 46},
        {0xFFBE, 112}, {0xFFC9, 123}, {0xFFE2, 16},  {0xFFE4, 17},  {0xFE03, 18},  {0xFFEA, 18},
        {0xFF9E, -1},  {0xFF9F, -1},  {0xFFCA, -1},  {0x10000, -1}, {0xFFE5, 20},  {0xFFB0, 96},
        {0xFFB9, 105}, {0xFFAA, 106}, {0xFFAB, 107}, {0xFFAD, 109}, {0xFFAE, 110}, {0xFFAC, 110},
        {0xFFAF, 111}, {0x3B, 186},   {0x3D, 187},   {0x2C, 188},   {0x2D, 189},   {0x2E, 190},
        {0x2F, 191},   {0x60, 192},   {0x5B, 219},   {0x5C, 220},   {0x5D, 221},   {0x27, 222},
        {0xFF7F, -1},  {0xFFBD, -1},  {0x3A, -1},    {0x22, -1},    {0x7B, -1},    {0xFF14, -1},
        {0xFF13, -1},  {0xFF61, -1},
    };
    for (auto [keysym, code] : cases) EXPECT_EQ(keyCodeFor(keysym), code) << std::hex << keysym;
}

TEST_F(CoreTest, AKeypadKeyIsNamedByItsDigitWhateverNumLockSays) {
    struct Case {
        std::uint32_t first, second, named;
    };
    const Case cases[] = {
        {0xFF9E, 0xFFB0, 0xFFB0},  // KP_Insert / KP_0
        {0xFF9C, 0xFFB1, 0xFFB1},  // KP_End / KP_1
        {0xFF97, 0xFFB8, 0xFFB8},  // KP_Up / KP_8
        {0xFF9A, 0xFFB9, 0xFFB9},  // KP_Prior / KP_9
        {0xFF9F, 0xFFAE, 0xFFAE},  // KP_Delete / KP_Decimal
        {0xFF9F, 0xFFAC, 0xFFAC},  // KP_Delete / KP_Separator (a comma layout)
        {0xFFAB, 0xFFAB, 0xFFAB},  // KP_Add on both levels
        {0xFF8D, 0xFF8D, 0xFF8D},  // KP_Enter
        {0x61, 0x41, 0x61},        // a / A: the first level
        {0x31, 0x21, 0x31},        // 1 / !
        {0x3B, 0x3A, 0x3B},        // ; / :
        {0xFF52, 0, 0xFF52},       // Up has one level
        {0, 0xFFB1, 0xFFB1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keySymOfKey(c.first, c.second), c.named)
            << std::hex << c.first << " " << c.second;
}

TEST_F(CoreTest, AKeyPressKeepsTheModifiersOfItsOwnEvent) {
    // Ctrl+L, Shift+Tab and Ctrl+Shift+F11 let go before the frame is drawn.
    onModifiers(true, false);
    onKey(0x6C, true);
    onKey(0x6C, false);
    onModifiers(false, true);
    onKey(0xFE20, true);
    onModifiers(true, true);
    onKey(0xFFC8, true);
    onModifiers(false, false);
    onKey(0x61, true);  // a plain key after them
    EXPECT_TRUE(input.pressed(KeyCode::L, kModControl));
    EXPECT_FALSE(input.pressed(KeyCode::L, kModShift));
    EXPECT_TRUE(input.pressed(KeyCode::Tab, kModShift));
    EXPECT_FALSE(input.pressed(KeyCode::Tab, kModControl));
    EXPECT_TRUE(input.pressed(KeyCode::F11, kModControl | kModShift));
    EXPECT_TRUE(input.pressed(KeyCode::A));
    EXPECT_FALSE(input.pressed(KeyCode::A, kModControl));
    EXPECT_FALSE(input.pressed(KeyCode::B, 0));  // not pressed at all
    // A modifier pressed after the key does not reach back to it.
    clearFrameInput();
    onKey(0x6C, true);
    onModifiers(true, false);
    EXPECT_FALSE(input.pressed(KeyCode::L, kModControl));
    // Twice in one frame: the modifiers of either press count, and the frame
    // clears them with the press.
    onKey(0x6C, true);
    EXPECT_TRUE(input.pressed(KeyCode::L, kModControl));
    clearFrameInput();
    onModifiers(false, false);
    onKey(0x6C, true);
    EXPECT_FALSE(input.pressed(KeyCode::L, kModControl));
}

TEST_F(CoreTest, KeysSetPressedOnlyOnPress) {
    input.dirty = false;
    onKey(0x61, false);
    EXPECT_FALSE(input.pressed(KeyCode::A));
    EXPECT_TRUE(input.dirty);
    onKey(0x61, true);
    onKey(0xFFC7, true);
    EXPECT_TRUE(input.pressed(KeyCode::A));
    EXPECT_TRUE(input.pressed(KeyCode::F10));
    clearFrameInput();
    EXPECT_FALSE(input.pressed(KeyCode::A));
    onKey(0x61, true);  // a repeat sets it again in the next frame
    EXPECT_TRUE(input.pressed(KeyCode::A));
}

struct DropCase {
    const char* text;
    std::vector<std::string> want;
};

TEST_F(CoreTest, UriList) {
    const DropCase cases[] = {
        {"file:///home/a/My%20Disc.iso\r\n", {"/home/a/My Disc.iso"}},
        {"file://localhost/x/y.iso\n", {"/x/y.iso"}},
        {"file://LocalHost/x\n", {"/x"}},
        {"file://thismachine/x/y.iso", {"/x/y.iso"}},
        {"file://elsewhere/x/y.iso\n", {}},  // another machine's file
        {"file://host-without-slash\n", {}},
        {"# comment\nfile:///a\n", {"/a"}},
        {"file:///a%2", {"/a%2"}},
        {"file:///a%zz%4", {"/a%zz%4"}},
        {"file:///a%2fb%2F", {"/a/b/"}},
        {"file:///a%00b\nfile:///c", {"/c"}},  // no NUL inside a path
        {"http://x/y\nfile:/a\nfile://\n\n", {}},
        {"file:///\xff\xfe.iso", {"/\xff\xfe.iso"}},  // bytes, not UTF-8
    };
    for (const DropCase& c : cases) {
        std::vector<std::filesystem::path> got = parseUriList(c.text, "thismachine");
        std::vector<std::string> gotText;
        for (auto& p : got) gotText.push_back(p.string());
        EXPECT_EQ(gotText, c.want) << c.text;
    }
    // NUL bytes, spaces and carriage returns at a line's end are trimmed.
    std::string withNul("file:///a \0\r\nfile:///b", 22);
    auto got = parseUriList(withNul, "");
    EXPECT_EQ(got, (std::vector<std::filesystem::path>{"/a", "/b"}));
    // Inside a line a NUL byte refuses the line, as "%00" does.
    EXPECT_TRUE(parseUriList(std::string("file:///a\0b/c\n", 14), "").empty());
}

TEST_F(CoreTest, DropAppendsAndClearsDrag) {
    onDragEnter();
    EXPECT_TRUE(input.dragOver);
    onDrop("file:///one\nfile:///two\n");
    EXPECT_FALSE(input.dragOver);
    ASSERT_EQ(input.droppedFiles.size(), 2u);
    EXPECT_EQ(input.droppedFiles[1], "/two");
    clearFrameInput();
    EXPECT_TRUE(input.droppedFiles.empty());
}

TEST_F(CoreTest, ScaleAndFocus) {
    input.dirty = false;
    onScale(0);
    onScale(-2);
    onScale(1.0f);
    EXPECT_FALSE(input.dirty);
    EXPECT_EQ(input.scale, 1.0f);
    onScale(1.5f);
    EXPECT_EQ(input.scale, 1.5f);
    EXPECT_TRUE(input.dirty);
    onButton(MouseButton::Left, true, 100, 100);
    onModifiers(true, false);
    onFocus(false);
    EXPECT_FALSE(input.focused);
    EXPECT_FALSE(input.down(MouseButton::Left));
    EXPECT_TRUE(input.ctrl);  // modifiers keep their value
}

TEST_F(CoreTest, LiveResizeRedrawRunsOnceAndNeverNested) {
    static int calls;
    calls = 0;
    setRedrawCallback([] {
        ++calls;
        onResize(10, 10, false);  // reported while drawing: no nested call
    });
    onResize(640, 480, false);
    EXPECT_EQ(calls, 0);  // only while a modal loop asks for it
    liveResizeRedraw = true;
    onResize(641, 480, false);
    EXPECT_EQ(calls, 1);
    input.suspended = true;
    onResize(642, 480, true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(input.maximized);
}

// --- frame buttons on the recording backend ---

class FrameTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        FrameRegions regions;
        regions.caption = {0, 0, 800, 40};
        regions.exclude = {700, 0, 100, 40};
        setFrameRegions(regions);
    }
};

TEST_F(FrameTest, NoBackendMeansNoFrame) {
    EXPECT_FALSE(onFrameButton(MouseButton::Left, 400, 20));
}

TEST_F(FrameTest, CaptionClicksMoveDoubleMaximizesThirdMovesAgain) {
    FakeBackend& fake = openFake();
    input.doubleClickTime = 100;  // every click here is "quick"
    EXPECT_TRUE(onFrameButton(MouseButton::Left, 400, 20));
    EXPECT_TRUE(onFrameButton(MouseButton::Left, 400, 20));
    EXPECT_TRUE(onFrameButton(MouseButton::Left, 400, 20));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"move", "maximize", "move"}));
}

TEST_F(FrameTest, SlowSecondClickMovesAgain) {
    FakeBackend& fake = openFake();
    input.doubleClickTime = 0;
    onFrameButton(MouseButton::Left, 400, 20);
    onFrameButton(MouseButton::Left, 400, 20);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"move", "move"}));
}

TEST_F(FrameTest, PressesOnTheFrame) {
    FakeBackend& fake = openFake();
    EXPECT_TRUE(onFrameButton(MouseButton::Right, 400, 20));
    EXPECT_TRUE(onFrameButton(MouseButton::Left, 1, 1));       // top-left corner
    EXPECT_TRUE(onFrameButton(MouseButton::Left, 799, 300));   // right edge
    EXPECT_TRUE(onFrameButton(MouseButton::Right, 799, 300));  // consumed, nothing
    EXPECT_TRUE(onFrameButton(MouseButton::Middle, 400, 20));  // consumed, nothing
    EXPECT_FALSE(onFrameButton(MouseButton::Left, 750, 20));   // a title-bar button
    EXPECT_FALSE(onFrameButton(MouseButton::Left, 400, 300));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"menu", "resize 6", "resize 5"}));
    EXPECT_EQ(input.lastCaptionClick, -1.0);
}

TEST_F(FrameTest, CursorFollowsFrameAndRequest) {
    FakeBackend& fake = openFake();
    onPointerMove(400, 300);  // Default already applied: nothing sent
    EXPECT_TRUE(fake.cursors.empty());
    onPointerMove(799, 300);
    setCursor(CursorShape::Text);  // over the edge the resize cursor stays
    onPointerMove(798, 300);
    onPointerMove(400, 300);
    setCursor(CursorShape::ResizeN);  // any other request is Default in the client
    EXPECT_EQ(fake.cursors, (std::vector<CursorShape>{CursorShape::ResizeE, CursorShape::Text,
                                                      CursorShape::Default}));
    fake.cursors.clear();
    onPointerLeave();
    onPointerMove(400, 300);  // after a leave Default is applied again
    EXPECT_EQ(fake.cursors, (std::vector<CursorShape>{CursorShape::Default}));
    fake.cursors.clear();
    onPointerLeave();
    setCursor(CursorShape::Pointer);  // pointer away: nothing applied
    EXPECT_TRUE(fake.cursors.empty());
}

}  // namespace
}  // namespace platform
