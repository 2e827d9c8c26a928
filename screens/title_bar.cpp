// The title bar: logo, title and version, the four sheet tabs, the window
// buttons, and the frame regions the platform uses for dragging and the
// window menu. Every width is the smaller of what is wanted and what is
// left, so a narrow window collapses the left end instead of overlapping.
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/palette.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

namespace screens {

struct TitleTab {
    const char* label;  // English; also the widget id
    std::uint32_t icon;
    int sheet;
};

// Laid out from the right: on screen they read Game, Saves, Settings, Help.
constexpr TitleTab titleTabs[] = {
    {.label = "Help", .icon = text::icon::Help, .sheet = Sheet::Help},
    {.label = "Settings", .icon = text::icon::Settings, .sheet = Sheet::Settings},
    {.label = "Saves", .icon = text::icon::Save, .sheet = Sheet::Saves},
    {.label = "Game", .icon = text::icon::GameController, .sheet = Sheet::GameSettings},
};

namespace {

using text::FontRole;

constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                             std::uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}

constexpr std::uint32_t kInk = rgba(7, 8, 13);
constexpr std::uint32_t kGold = rgba(246, 166, 35);
constexpr std::uint32_t kRed = rgba(184, 20, 30);
constexpr std::uint32_t kCloseHover = rgba(196, 43, 28);
constexpr std::uint32_t kWhite = rgba(255, 255, 255);

constexpr std::uint32_t kIconClose = text::icon::WindowClose;
constexpr std::uint32_t kIconMinimize = text::icon::Minimize;
constexpr std::uint32_t kIconMaximize = text::icon::Maximize;
constexpr std::uint32_t kIconRestore = text::icon::Restore;

// The regions handed to the window each frame, kept between frames only so
// that the list keeps its storage.
platform::FrameRegions frameRegions;

platform::FrameRect frameRect(Vec2 pos, Vec2 size) {
    return {.x = pos.x, .y = pos.y, .width = size.x, .height = size.y};
}

void disc(std::uint32_t colour, float cx, float cy, float radius) {
    gfx::fillCircle(colour, cx, cy, radius);
}

// A gold-ringed red badge with a dark crest on it.
void drawLogo(float cx, float cy, float s) {
    const float r = 8 * s;
    disc(kInk, cx, cy, 9 * s);
    disc(kGold, cx, cy, r);
    disc(kInk, cx, cy, 0.84f * r);
    disc(kRed, cx, cy, 0.8f * r);
    const auto at = [&](float dx, float dy) { return Vec2{cx + dx * r, cy + dy * r}; };
    gfx::fillQuad({at(-0.38f, 0.32f), at(-0.29f, -0.2f), at(0.29f, -0.2f), at(0.38f, 0.32f)}, kInk);
    gfx::fillQuad({at(-0.29f, -0.2f), at(-0.12f, -0.3f), at(0, -0.22f), at(0, -0.2f)}, kInk);
    gfx::fillQuad({at(0, -0.2f), at(0, -0.22f), at(0.12f, -0.3f), at(0.29f, -0.2f)}, kInk);
    const float corner = 0.12f * r;
    gfx::fillRect(kInk, at(-0.66f, 0.28f), {1.32f * r, 0.2f * r}, {corner, corner, corner, corner});
}

// The bar's controls from the right edge inwards: the window buttons, the
// divider and the tabs (in table order), each taking the smaller of what it
// wants and what is left.
struct TitleLayout {
    gfx::Box close, maximize, minimize;
    float dividerX = 0;
    gfx::Box tabs[std::size(titleTabs)];
};

TitleLayout layoutTitleBar(float x, float y, float w, float s, float height) {
    TitleLayout l;
    float right = w;
    const auto place = [&](float wanted) {
        const float bw = std::min(right, wanted);
        right -= bw;
        return gfx::Box{{x + right, y}, {bw, height}};
    };
    l.close = place(46 * s);
    l.maximize = place(46 * s);
    l.minimize = place(46 * s);
    right -= std::min(right, 10 * s);
    l.dividerX = x + right;
    right -= std::min(right, 10 * s);
    for (std::size_t i = 0; i < std::size(titleTabs); ++i) {
        const float labelWidth =
            text::measureTranslated(FontRole::Body, titleTabs[i].label, ui::style.smallSize * s);
        l.tabs[i] = place(labelWidth + 46 * s);
        right -= std::min(right, 4 * s);
    }
    return l;
}

// One tab in its rectangle.
void drawTab(const TitleTab& tab, const gfx::Box& box, float s) {
    const ui::Palette& p = ui::palette;
    const float size = ui::style.smallSize * s;
    const float tabX = box.position.x, y = box.position.y;
    const float tabW = box.size.x, height = box.size.y;
    const float cy = y + 22 * s;
    const ui::Interaction in =
        ui::interact(ui::idOf(tab.label), true, true, box.position, box.size);
    ui::WidgetState& st = *in.state;
    const float target = nav.sheet == tab.sheet ? 1.0f : 0.0f;
    if (st.fresh)
        st.value = target;
    else
        ui::smoothTo(st.value, target, 16);

    const float r = 8 * s;
    gfx::fillRect(ui::withAlpha(p.tint, 0.06f * st.hover + 0.09f * st.value), {tabX, y + 7 * s},
                  {tabW, height - 14 * s}, {r, r, r, r});
    const std::uint32_t lifted = ui::mixColor(p.text2, p.text, std::clamp(st.hover, 0.0f, 1.0f));
    const std::uint32_t colour = ui::mixColor(lifted, p.text, std::clamp(st.value, 0.0f, 1.0f));
    text::drawGlyphCentered(FontRole::Symbol, colour, tab.icon, size, tabX + 19 * s, cy);
    ui::textInBox(FontRole::Body, colour, tab.label, ui::Align::Left, size, {tabX + 32 * s, y},
                  {std::max(0.0f, tabW - 38 * s), height});
    if (tab.sheet == Sheet::Settings && nav.app &&
        launcher::isTrue(nav.app->updateCheck["newer"])) {
        disc(p.background, tabX + 25 * s, cy - 6 * s, 3.5f * s);
        disc(p.accent, tabX + 25 * s, cy - 6 * s, 2.5f * s);
    }
    if (st.focus > 0.01f) {
        const float ring = 9 * s;
        gfx::strokeRect(ui::withAlpha(p.accent, std::clamp(0.85f * st.focus, 0.0f, 1.0f)),
                        {tabX - 2 * s, y + 5 * s}, {tabW + 4 * s, height - 10 * s}, 2 * s,
                        {ring, ring, ring, ring});
    }
    if (in.clicked) {
        if (nav.sheet == tab.sheet)
            nav.sheet = Sheet::None;
        else
            openSheet(tab.sheet);
    }
}

// A line of the bar in a box `width` wide, cut with an ellipsis; nothing
// when not even the ellipsis fits, so the line never passes the box.
void barLine(FontRole role, std::uint32_t colour, std::string_view text, float size, Vec2 pos,
             float width, float height) {
    if (width < text::measure(role, "\xE2\x80\xA6", size)) return;
    ui::textInBox(role, colour, text, ui::Align::Left, size, pos, {width, height});
}

}  // namespace

void resetTitleBar() {
    frameRegions = platform::FrameRegions{};
}

float drawTitleBar(Vec2 origin, Vec2 size) {
    const ui::Palette& p = ui::palette;
    const float s = ui::ctx.scale;
    const float x = origin.x, y = origin.y, w = std::max(0.0f, size.x);
    const float H = 44 * s;
    const float cy = y + 22 * s;
    const bool focused = platform::input.focused;
    ui::pushLayer(2, false);

    hairline(x, y + H - 1, w, 0.04f);

    const float inset = std::min(w, 16 * s);
    drawLogo(x + inset + 9 * s, cy, s);

    // The title and the version stop short of the leftmost tab, however
    // narrow the window.
    const TitleLayout layout = layoutTitleBar(x, y, w, s, H);
    const float titleX = x + inset + std::min(w - inset, 28 * s);
    const float room =
        std::max(0.0f, layout.tabs[std::size(titleTabs) - 1].position.x - 8 * s - titleX);
    const float titleSize = 12.5f * s;
    const float titleWidth =
        text::measureTranslated(FontRole::Strong, "Harbor Bay Tales", titleSize);
    barLine(FontRole::Strong, focused ? p.text : p.text2, "Harbor Bay Tales", titleSize,
            {titleX, y}, std::min(titleWidth + 2 * s, room), H);
    const std::string version = "PC port  ·  " + (nav.app ? nav.app->version : std::string());
    const float versionX = titleX + titleWidth + 8 * s;
    barLine(FontRole::Body, p.text3, version, titleSize, {versionX, y},
            std::min(200 * s, titleX + room - versionX), H);

    if (windowButton("#close", kIconClose, true, layout.close.position, layout.close.size)) {
        if (nav.app)
            requestQuit(*nav.app);
        else
            nav.quit = true;
    }
    if (windowButton("#max", platform::input.maximized ? kIconRestore : kIconMaximize, false,
                     layout.maximize.position, layout.maximize.size))
        platform::toggleMaximize();
    if (windowButton("#min", kIconMinimize, false, layout.minimize.position, layout.minimize.size))
        platform::minimizeWindow();

    gfx::fillRect(ui::withAlpha(p.tint, 0.08f), {layout.dividerX, y + 14 * s}, {1, H - 28 * s}, {});

    platform::FrameRegions& regions = frameRegions;
    regions.caption = frameRect({x, y}, {w, H});
    regions.exclude = frameRect(layout.maximize.position, layout.maximize.size);
    regions.excludeList.clear();
    regions.excludeList.push_back(frameRect(layout.close.position, layout.close.size));
    regions.excludeList.push_back(frameRect(layout.minimize.position, layout.minimize.size));
    for (std::size_t i = 0; i < std::size(titleTabs); ++i) {
        drawTab(titleTabs[i], layout.tabs[i], s);
        regions.excludeList.push_back(frameRect(layout.tabs[i].position, layout.tabs[i].size));
    }
    ui::popLayer();
    platform::setFrameRegions(regions);
    return H;
}

bool windowButton(std::string_view label, std::uint32_t icon, bool isClose, Vec2 pos, Vec2 size) {
    const ui::Palette& p = ui::palette;
    const ui::Interaction in = ui::interact(ui::idOf(label), false, true, pos, size);
    const float h = in.state->hover, pr = in.state->press;
    const float m = std::clamp(h, 0.0f, 1.0f);
    const std::uint32_t fill =
        isClose ? ui::withAlpha(kCloseHover, std::clamp(h * (1 - 0.25f * pr), 0.0f, 1.0f))
                : ui::withAlpha(p.tint, 0.07f * h + 0.05f * pr);
    gfx::fillRect(fill, pos, size, {});
    std::uint32_t colour = p.text3;
    if (platform::input.focused) colour = ui::mixColor(p.text2, isClose ? kWhite : p.text, m);
    text::drawGlyphCentered(FontRole::Symbol, colour, icon, 10 * ui::ctx.scale, pos.x + size.x / 2,
                            pos.y + size.y / 2);
    return in.clicked;
}

}  // namespace screens
