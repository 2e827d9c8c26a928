/*
 * Drives whole UI frames without a real window and lets tests look up what was drawn. A test sets
 * fields of platform::input, runs one or more frames, then queries the widget log and the text
 * log, which drawing fills while they are switched on. Those logs, the input, the UI context and
 * the navigation state are globals, so the fixtures reset them at setup and again at teardown.
 * Lookups report a missing or ambiguous match as a non-fatal test failure and still return a
 * record. The demo port fixture adds a disc image, environment variables and child processes,
 * which it waits for before dropping its task.
 */
#include "tests/screens/screen_world.h"

#include "fixtures/font_world.h"
#include "fixtures/iso_writer.h"
#include "gfx/draw_list.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/setup.h"
#include "ui/palette.h"
#include "ui/scroll.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace screentest {

namespace {

// A fixed step keeps animation and timing repeatable whatever the machine's speed; 60 frames
// advance the clock by about one second.
constexpr float kStep = 1.0f / 60.0f;
constexpr std::size_t kLabelsShown = 40;

// What the last endFrame reported; the world's frame reads and clears it.
const char* unbalanced = nullptr;

bool matches(const ui::ItemRecord& r, std::string_view label) {
    return r.label == label || ui::visibleLabel(r.label) == label;
}

// The label is joined outside the fixed buffer, so a long one is not cut by snprintf's limit.
std::string describe(const ui::ItemRecord& r) {
    char where[160];
    std::snprintf(where, sizeof where, " (id %016llx at %.0f,%.0f size %.0fx%.0f%s%s)",
                  static_cast<unsigned long long>(r.id), r.box.position.x, r.box.position.y,
                  r.box.size.x, r.box.size.y, r.enabled ? "" : ", disabled",
                  r.focused ? ", focused" : "");
    return "\"" + printable(r.label) + "\"" + where;
}

}  // namespace

// Works byte by byte, so a newline becomes \x0A and a two-byte UTF-8 letter becomes two escapes.
// Backslash is escaped too, so a literal backslash can't be mistaken for the start of an escape.
std::string printable(std::string_view text) {
    std::string out;
    // Unsigned matters: as a negative char, a byte of 0x80 or more would be sign-extended and
    // print as more than two hex digits.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out;
}

World::World() {
    ready_ = folder.make();
    platform::input = platform::InputState{};
    platform::input.width = static_cast<std::int32_t>(kWidth);
    platform::input.height = static_cast<std::int32_t>(kHeight);
    ui::resetContext();
    ui::palette = ui::darkPalette;
    // Only the pointer is kept, so the stack name must stay valid until frame() has reported it.
    ui::frameGuardHandler = [](const char* stack) { unbalanced = stack; };
    ui::itemLog = ui::ItemLog{};
    ui::itemLog.on = true;
    screens::resetScreenMemory();
    screens::resetNavigation(app, {});
}

World::~World() {
    text::textLog = text::TextLog{};
    screens::nav = screens::NavState{};
    screens::resetScreenMemory();
    ui::itemLog = ui::ItemLog{};
    ui::frameGuardHandler = nullptr;
    ui::resetContext();
    platform::input = platform::InputState{};
}

// The fonts are static, so the first call loads them and later worlds in the same process share
// them.
void World::useFonts() {
    static std::unique_ptr<fontworld::FontWorld> fonts;
    if (fonts) return;
    fonts = std::make_unique<fontworld::FontWorld>(std::initializer_list<const char*>{
        fontworld::interRegular, fontworld::interSemiBold, fontworld::dejavuSansMono,
        fontworld::dejavuSans, fontworld::dejavuSansBold});
    ASSERT_TRUE(fonts->start()) << fonts->error;
}

void World::frame(const std::function<void()>& screen) {
    text::textLog.on = true;
    // Clearing here means text(), drew() and icons() see only the latest frame.
    text::textLog.runs.clear();
    gfx::beginDrawList(static_cast<float>(platform::input.width),
                       static_cast<float>(platform::input.height));
    ui::beginFrame(kStep, now);
    if (screen)
        screen();
    else
        screens::drawUi(app);
    // Cleared just before endFrame so that a report from an earlier frame can't be blamed on this
    // one.
    unbalanced = nullptr;
    ui::endFrame();
    if (unbalanced)
        ADD_FAILURE() << "frame " << frameNumber << " left the " << unbalanced
                      << " stack unbalanced";
    gfx::endDrawList();
    // Runs after drawing, so the screen has seen this frame's presses; clickAt relies on it, as it
    // never lowers buttonPressed or buttonReleased itself.
    platform::clearFrameInput();
    now += kStep;
    // The counter already names the next frame once this returns, which is why the lookup messages
    // print frameNumber - 1.
    ++frameNumber;
}

void World::frames(int n, const std::function<void()>& screen) {
    for (int i = 0; i < n; ++i) frame(screen);
}

ui::ItemRecord World::item(std::string_view label) const {
    // A label written whole ("Restart") names that widget even when another
    // shows the same text under an id of its own ("Restart##done").
    bool exact = false;
    for (const ui::ItemRecord& r : ui::itemLog.items) exact = exact || r.label == label;
    const ui::ItemRecord* first = nullptr;
    std::size_t count = 0;
    for (const ui::ItemRecord& r : ui::itemLog.items) {
        if (exact ? r.label != label : !matches(r, label)) continue;
        if (!first) first = &r;
        ++count;
    }
    // With records dropped, a single match doesn't prove the label unique, so that fails as well.
    const std::size_t dropped = ui::itemLog.dropped;
    if (!first) {
        ADD_FAILURE() << "no widget labelled \"" << printable(label) << "\" in frame "
                      << frameNumber - 1 << "; it drew " << labelsDrawn();
        return {};
    }
    if (count > 1 || dropped > 0) {
        ADD_FAILURE() << count << " widgets recorded with the label \"" << printable(label) << "\""
                      << (dropped ? " and " + std::to_string(dropped) +
                                        " more widgets past the record limit"
                                  : std::string())
                      << "; the first is " << describe(*first);
    }
    return *first;
}

bool World::click(std::string_view label, const std::function<void()>& screen) {
    return clickAt(item(label), 0, screen);
}

bool World::clickAt(const ui::ItemRecord& target, int button, const std::function<void()>& screen) {
    // Id 0 means no target. item() has already reported the failed lookup, so no second failure is
    // added.
    if (target.id == 0) return false;
    if (!target.enabled) {
        ADD_FAILURE() << "cannot click " << describe(target);
        return false;
    }
    // Aims at the centre: a box at 10,20 sized 100x30 is clicked at 60,35.
    pointAt(target.box.position.x + target.box.size.x / 2,
            target.box.position.y + target.box.size.y / 2);
    frame(screen);  // the pointer arrives; hover is seen one frame later
    // Press and release get a frame each, so with the hover frame one click advances the world by
    // three frames.
    platform::input.buttonDown[button] = true;
    platform::input.buttonPressed[button] = true;
    frame(screen);
    platform::input.buttonDown[button] = false;
    platform::input.buttonReleased[button] = true;
    frame(screen);
    return true;
}

// The draw callback must run the frame itself, since this only sets the scale and then reads the
// log. Two sizes give eight draws, two at each scale.
void World::expectNoNegativeBoxAtAnyScale(std::initializer_list<ui::Vec2> sizes,
                                          const std::function<void(ui::Vec2)>& draw) {
    for (float scale : {0.5f, 1.0f, 2.0f, 8.0f}) {
        for (ui::Vec2 size : sizes) {
            ui::ctx.scale = scale;
            draw(size);
            for (const ui::ItemRecord& r : ui::itemLog.items) {
                EXPECT_GE(r.box.size.x, 0) << r.label << " at scale " << scale;
                EXPECT_GE(r.box.size.y, 0) << r.label << " at scale " << scale;
            }
        }
    }
    ui::ctx.scale = 1;
}

// Only changes the input; nothing reacts until the next frame. The same holds for press().
void World::pointAt(float x, float y) {
    platform::input.mouseInside = true;
    platform::input.mouseX = x;
    platform::input.mouseY = y;
}

void World::press(platform::KeyCode key, std::uint8_t mods) {
    platform::input.keyPressed[static_cast<int>(key)] = true;
    // Modifiers are OR-ed in, so two presses of one key before a frame combine theirs.
    platform::input.keyMods[static_cast<int>(key)] |= mods;
}

std::string World::labelsDrawn() const {
    const std::vector<ui::ItemRecord>& items = ui::itemLog.items;
    if (items.empty()) return "no widgets";
    std::string out = std::to_string(items.size()) + " widgets:";
    for (std::size_t i = 0; i < items.size() && i < kLabelsShown; ++i)
        out += " \"" + printable(items[i].label) + "\"";
    if (items.size() > kLabelsShown) out += " ...";
    if (ui::itemLog.dropped) out += " and " + std::to_string(ui::itemLog.dropped) + " unrecorded";
    return out;
}

text::TextRecord World::text(std::string_view shown) const {
    const text::TextRecord* first = nullptr;
    std::size_t count = 0;
    for (const text::TextRecord& r : text::textLog.runs) {
        // Icon runs are skipped and the whole string must match, so "Save" does not find "Save
        // as".
        if (r.icon != 0 || r.text != shown) continue;
        if (!first) first = &r;
        ++count;
    }
    if (!first) {
        ADD_FAILURE() << "no text \"" << printable(shown) << "\" in frame " << frameNumber - 1
                      << "; it drew " << textsDrawn();
        return {};
    }
    if (count > 1)
        ADD_FAILURE() << count << " runs read \"" << printable(shown) << "\" in frame "
                      << frameNumber - 1;
    return *first;
}

// Adds no failure, so it can also check that a text is absent.
bool World::drew(std::string_view shown) {
    for (const text::TextRecord& r : text::textLog.runs)
        if (r.icon == 0 && r.text == shown) return true;
    return false;
}

std::vector<text::TextRecord> World::icons(std::uint32_t codePoint) {
    std::vector<text::TextRecord> out;
    for (const text::TextRecord& r : text::textLog.runs)
        if (r.icon == codePoint) out.push_back(r);
    return out;
}

std::string World::textsDrawn() {
    std::string out;
    std::size_t n = 0;
    for (const text::TextRecord& r : text::textLog.runs) {
        if (r.icon != 0) continue;
        // Counting goes on past the limit: 45 texts give "45 texts:", the first 40 and an
        // ellipsis.
        if (++n <= kLabelsShown) out += " \"" + printable(r.text) + "\"";
    }
    if (n > kLabelsShown) out += " ...";
    return n == 0 ? "no text" : std::to_string(n) + " texts:" + out;
}

// The skip and assert macros return from this function only, so a caller with more setup to do
// must check for a skip or fatal failure first.
void DemoPortTest::setUpDemoPort(const std::filesystem::path& port) {
    if (testfiles::hostPython().empty()) GTEST_SKIP() << "no Python 3.8";
    ASSERT_TRUE(world.make(port));
    ASSERT_TRUE(testfiles::askNoFreeSpace(world.install));
    world.useHostPython();
    disc = world.root / "DEMO.iso";
    ASSERT_TRUE(isofix::writeImage(disc, isofix::layout(isofix::supportedDisc())));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::setenv("PCT_DEMO_BUILD_SECONDS", "0", 1);
    for (const char* name :
         {"PCT_DEMO_MODE", "PCT_DEMO_SCRIPT", "PCT_DEMO_GAME", "PCT_BUILD_DIR", "PCT_INSTALL_DIR"})
        ::unsetenv(name);
    ui::resetContext();
    ui::itemLog = ui::ItemLog{};
    ui::itemLog.on = true;
    ui::scrollStates.clear();
    platform::input = platform::InputState{};
    screens::resetScreenMemory();
    screens::resetNavigation(world.app, {});
}

// Call after setUpDemoPort, which sets world.root. PATH is replaced rather than extended, with bin
// first, so a program placed there wins over a system one of the same name.
void DemoPortTest::recordOnPath() {
    bin = world.root / "bin";
    rec = world.root / "rec";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(rec);
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv(stubs::kRecordVar, rec.c_str(), 1);
}

// GoogleTest runs this even when SetUp failed or skipped, hence the null checks. The task is
// cancelled, then its process is waited for, and only then is the task destroyed.
void DemoPortTest::TearDown() {
    launcher::App& app = world.app;
    if (app.game) app.game->wait();
    app.cancelTask();
    if (app.task && app.task->process) app.task->process->wait();
    app.task.reset();
    screens::nav = screens::NavState{};
    ui::itemLog = ui::ItemLog{};
    platform::input = platform::InputState{};
}

}  // namespace screentest
