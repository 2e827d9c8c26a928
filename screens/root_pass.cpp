// The root UI pass: the one place that calls every screen, in drawing order
// (backdrop, title bar, the outgoing root during a cross-fade, the root,
// the sheet, the dialogs, the toasts).
#include "launcher/app.h"
#include "platform/window.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "ui/palette.h"

#include <algorithm>

namespace screens {

namespace {

using RootBody = void (*)(Vec2 origin, Vec2 size);

struct RootRow {
    int root;
    RootBody draw;
};

// The root screens the pass draws in the content area below the title bar.
constexpr RootRow kRootScreens[] = {
    {.root = Root::Setup, .draw = drawSetup},
    {.root = Root::Home, .draw = drawHome},
    {.root = Root::Task, .draw = drawTaskScreen},
};

void drawRoot(int root, Vec2 origin, Vec2 size) {
    for (const RootRow& row : kRootScreens)
        if (row.root == root) row.draw(origin, size);
}

}  // namespace

void drawUi(launcher::App& app) {
    nav.app = &app;
    ui::palette = isDark(app) ? ui::darkPalette : ui::lightPalette;
    restoreAfterGame(app);

    const Vec2 window{static_cast<float>(platform::input.width),
                      static_cast<float>(platform::input.height)};
    if (forcedRoot == Root::Gallery) {
        drawBackdrop(false, {}, window, 0);
        const float top = std::min(window.y, drawTitleBar({}, window));
        drawGallery({0, top}, {window.x, window.y - top});
        drawToasts({}, window);
        return;
    }
    drawBackdrop(!app.gameRunning, {}, window, nav.homeBlend);
    const float top = std::min(window.y, drawTitleBar({}, window));
    drawRoot(nav.root, {0, top}, {window.x, window.y - top});
    drawSheet({}, window);
    drawDialogs({}, window);
    drawToasts({}, window);
}

void restoreAfterGame(const launcher::App& app) {
    if (nav.wasPlaying && !app.gameRunning && nav.minimizedForGame) {
        platform::activateWindow();
        nav.minimizedForGame = false;
    }
    nav.wasPlaying = app.gameRunning;
}

}  // namespace screens
