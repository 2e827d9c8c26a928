// The sheet overlay: the scrim, the panel sliding in from the right, its
// header and the scroll area the sheet kinds' bodies draw in.
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "text/fonts.h"
#include "text/icons.h"
#include "text/layout.h"
#include "ui/palette.h"
#include "ui/scroll.h"
#include "ui/style.h"

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

// Ties a sheet kind to its header texts and to the function that draws its body. The body gets the
// app, an origin and a size, and returns the y at which its content ended.
struct SheetRow {
    int sheet;
    const char* title;
    const char* subtitle;
    SheetBody body;
};

// Kinds 1 to 5, in order.
constexpr SheetRow kSheets[] = {
    {.sheet = Sheet::Saves,
     .title = "Saves",
     .subtitle = "Back up and restore your memory card.",
     .body = savesSheet},
    {.sheet = Sheet::Settings,
     .title = "Settings",
     .subtitle = "The launcher's own options. The game's are under Game.",
     .body = settingsSheet},
    {.sheet = Sheet::Help,
     .title = "Help",
     .subtitle = "When something goes wrong, the logs say why.",
     .body = helpSheet},
    {.sheet = Sheet::BuildFolder,
     .title = "Build folder",
     .subtitle = "Where the game is built.",
     .body = buildFolderSheet},
    {.sheet = Sheet::GameSettings,
     .title = "Game settings",
     .subtitle = "The game's own settings. What you change here is used the next time the game "
                 "starts.",
     .body = gameSettingsSheet},
};

// Returns null for a kind without a row; drawSheet then draws empty header texts and no body.
const SheetRow* sheetRow(int sheet) {
    for (const SheetRow& row : kSheets)
        if (row.sheet == sheet) return &row;
    return nullptr;
}

// The panel's share of the window and its widest, by whether the kind is
// the game settings.
struct PanelWidth {
    // The factor is a share of the window's width, while the maximum is in unscaled units that
    // sheetPanelWidth multiplies by the UI scale.
    float factor;
    float maximum;
};
constexpr PanelWidth kPanelWidths[2] = {{.factor = 0.90f, .maximum = 480},
                                        {.factor = 0.94f, .maximum = 680}};

constexpr float kStiffness = 340, kDamping = 0.88f;

// The game settings' footer band with the help of the setting last pointed at.
float drawFooter(float x, float width, float textW, float windowH) {
    const float s = ui::ctx.scale;
    const float h = 92 * s;
    const float top = windowH - h;
    gfx::fillRect(ui::mixColor(ui::palette.surface1, ui::palette.background, 0.6f), {x, top},
                  {width, h}, {});
    hairline(x, top, width, 0.06f);
    // Empty while no setting has been pointed at; the band then shows a hint in a dimmer colour,
    // so its height stays the same.
    const std::string help = hoveredSettingHelp();
    const bool none = help.empty();
    ui::paragraph(text::FontRole::Body, none ? ui::palette.text3 : ui::palette.text2,
                  none ? std::string_view("Point at a setting to read what it does.")
                       : std::string_view(help),
                  ui::style.smallSize * s, {x + 32 * s, top + 14 * s}, textW,
                  ui::style.tightLineFactor);
    // The caller takes this height off the scroll area, so that the body ends above the band.
    return h;
}

}  // namespace

// At scale 1 a window 1000 wide gives min(900, 480) = 480 for an ordinary sheet and min(940, 680)
// = 680 for the game settings; at 500 wide the share wins, with 450 and 470.
float sheetPanelWidth(int sheet, float windowWidth) {
    const PanelWidth& row = kPanelWidths[sheet == Sheet::GameSettings ? 1 : 0];
    return std::max(0.0f, std::min(row.factor * windowWidth, row.maximum * ui::ctx.scale));
}

void drawSheet(Vec2 origin, Vec2 size) {
    // Keeps the last open kind while the panel slides out, when nav.sheet is already None but the
    // old content must still be drawn.
    if (nav.sheet != Sheet::None) nav.sheetDrawn = nav.sheet;
    ui::Spring& spring = nav.sheetSpring;
    // Fresh widget state gets a new spring, so the position and speed of an earlier showing do not
    // carry over.
    if (ui::widgetState(ui::idOf("#sheet")).fresh) spring = {.initialised = true};
    ui::springTo(spring, nav.sheet != Sheet::None ? 1.0f : 0.0f, kStiffness, kDamping);
    // Both tests are needed: a sheet just opened also has its spring near 0 and must go on to
    // draw. Returning here comes before the layers are pushed, so there is nothing to undo.
    if (spring.x <= 0.002f && nav.sheet == Sheet::None) {
        nav.sheetDrawn = Sheet::None;
        return;
    }

    const float s = ui::ctx.scale;
    const float W = std::max(0.0f, size.x), H = std::max(0.0f, size.y);
    const float T = std::min(H, 44 * s);
    // Kept within 0 to 1 because it serves both as an opacity and as the share of the panel that
    // has slid in.
    const float o = std::clamp(spring.x, 0.0f, 1.0f);
    const gfx::Layer layer = gfx::setLayer(gfx::Layer::Overlay);
    ui::pushLayer(2, nav.sheet != Sheet::None);

    const Vec2 area{origin.x, origin.y + T}, areaSize{W, H - T};
    if (areaSize.x > 0 && areaSize.y > 0) {
        gfx::fillRect(ui::withAlpha(ui::palette.scrim, o), area, areaSize, {});
        // Only while open: a closing sheet leaves the screen below its input.
        if (ui::interact(ui::idOf("#scrim"), false, nav.sheet != Sheet::None, area, areaSize)
                .clicked)
            nav.sheet = Sheet::None;
    }

    const float P = sheetPanelWidth(nav.sheetDrawn, W);
    // With the origin at 0, W 1000 and P 480, the left edge goes from 1000 (o = 0) over 760 (o =
    // 0.5) to 520 (o = 1).
    const float X = origin.x + W - o * P;
    const Vec2 panel{X, area.y}, panelSize{P, areaSize.y};
    ui::blockHover(panel, panelSize);
    gfx::drawShadow(ui::withAlpha(ui::palette.shadow, 0.8f * o), {X - 6 * s, area.y}, panelSize,
                    24 * s, 0);
    gfx::drawRect(ui::palette.surface1,
                  ui::mixColor(ui::palette.surface1, ui::palette.background, 0.5f),
                  ui::withAlpha(ui::palette.tint, 0.06f), 0, panel, panelSize, {14 * s, 0, 0, 0},
                  ui::integerScale());

    const SheetRow* row = sheetRow(nav.sheetDrawn);
    const float w = std::max(0.0f, P - 64 * s);
    text::drawTranslated(text::FontRole::Strong, ui::palette.text, row ? row->title : "", 24 * s,
                         X + 32 * s,
                         area.y + 26 * s + text::metrics(text::FontRole::Strong, 24 * s).ascent, 0);
    if (ui::iconButton("#closesheet", text::icon::WindowClose, "Close (Esc)", true,
                       {X + P - 56 * s, area.y + 24 * s}, {34 * s, 34 * s}, 12 * s))
        nav.sheet = Sheet::None;
    ui::textInBox(text::FontRole::Body, ui::palette.text2, row ? row->subtitle : "",
                  ui::Align::Left, ui::style.smallSize * s, {X + 32 * s, area.y + 64 * s},
                  {w, 20 * s});

    const float footer =
        nav.sheetDrawn == Sheet::GameSettings ? drawFooter(X, P, w, origin.y + H) : 0;
    // The kind is part of the id, so each sheet scrolls on its own.
    const ui::Id scroll = ui::idOf("#sheet-scroll", nav.sheetDrawn);
    const float top = area.y + 100 * s;
    // Reopened, or switched to from another kind: where it was left.
    NavState::SheetScroll* kept =
        nav.sheetDrawn >= 0 && nav.sheetDrawn < int(nav.sheetScroll.size())
            ? &nav.sheetScroll[std::size_t(nav.sheetDrawn)]
            : nullptr;
    if (kept) ui::resumeScroll(scroll, kept->offset, kept->content);
    ui::beginScroll(scroll, false, {X, top}, {P, std::max(0.0f, origin.y + H - footer - top)});
    // The body starts up to 40 units right of its place and catches up as the panel arrives;
    // rounding keeps the shift on whole units.
    gfx::pushOffset(std::round(40 * s * (1 - o)), 0);
    float end = area.y + 104 * s;
    if (row && nav.app) end = row->body(*nav.app, {X + 32 * s, end}, {w, 0});
    gfx::popOffset();
    ui::endScroll(scroll, end + 24 * s);
    // The target is stored rather than a position on the way to it, so a sheet closed in
    // mid-scroll reopens where the scroll was heading.
    if (kept) {
        const ui::ScrollState& st = ui::scrollState(scroll);
        *kept = {.offset = st.target, .content = st.content};
    }
    // Undoes pushLayer and setLayer from above; a new early return between them would leave the
    // overlay layer on for whatever draws next.
    ui::popLayer();
    gfx::setLayer(layer);
}

}  // namespace screens
