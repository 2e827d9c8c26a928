#include "screens/pieces.h"

#include "platform/window.h"
#include "screens/nav.h"
#include "ui/core.h"
#include "ui/page.h"
#include "ui/palette.h"

#include <algorithm>

namespace screens {

namespace {

// The row's top for a button of this height: centred on the row.
float rowTop(const ButtonRow& row, float height) {
    return row.y + row.h / 2 - height / 2;
}

}  // namespace

gfx::Box placeRight(ButtonRow& row, float natural, float height, float gap) {
    const float width = std::min(natural, row.w);
    const gfx::Box box{{row.x + row.w - width, rowTop(row, height)}, {width, height}};
    row.w -= width;
    row.w -= std::min(row.w, gap);
    return box;
}

gfx::Box placeLeft(ButtonRow& row, float natural, float height, float gap) {
    const float width = std::min(natural, row.w);
    const gfx::Box box{{row.x, rowTop(row, height)}, {width, height}};
    const float step = width + std::min(row.w - width, gap);
    row.x += step;
    row.w -= step;
    return box;
}

bool enterPressesDefault() {
    return platform::input.pressed(platform::KeyCode::Enter) && !ui::ctx.focusVisible &&
           ui::ctx.disabledDepth == 0 && ui::ctx.layer >= ui::ctx.topLayer;
}

double entranceBase(int root) {
    return nav.root == root ? nav.rootChangedAt : ui::ctx.animClock;
}

float entrance(double base, double delay) {
    return ui::appearAmount(base, delay);
}

void beginEntrance(double base, double delay, float rise) {
    ui::beginAppearAt(base, delay, rise);
}

void endEntrance() {
    ui::endAppear();
}

std::string_view cutForDrawing(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Back off continuation bytes so the cut never splits a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return text.substr(0, end);
}

void hairline(float x, float y, float width, float alpha) {
    gfx::fillRect(ui::withAlpha(ui::palette.tint, alpha), {x, y}, {width, 1}, {});
}

}  // namespace screens
