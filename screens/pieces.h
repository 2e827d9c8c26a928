// Pieces several screens draw alike: the button row filled from its right
// (or left) end, the default-button rule, the entrance curve and the
// hairline. A piece only one screen uses stays in that screen's file.
//
// Lengths are window pixels: callers scale design lengths by ui::ctx.scale.
// UI thread only; nothing here fails.
#pragma once

#include "gfx/draw_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace launcher {
class App;
}

namespace screens {

// The free part of a button row; it shrinks as buttons are placed.
struct ButtonRow {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// A button of width min(natural, w) and the given height, centred on the
// row's height, at the right end of the free width; the free width then
// loses the button and a gap of min(gap, what is left).
gfx::Box placeRight(ButtonRow& row, float natural, float height, float gap);
// The same from the left end: x moves past the button and the gap.
gfx::Box placeLeft(ButtonRow& row, float natural, float height, float gap);

// Enter also presses the screen's highlighted button: Enter went down this
// frame, no keyboard focus ring shows (Enter belongs to the focused widget
// then), no disabled region is open and the current input layer is the top.
bool enterPressesDefault();

// The base time of a screen's entrance (ui::beginAppearAt): the last root
// change while `root` is the root screen, else the current animation time
// (nothing of a screen drawn as the outgoing root shows).
double entranceBase(int root);

// The text in capitals: a to z and the accented small letters of Latin-1
// (é to É, ñ to Ñ); everything else, the division sign and ÿ among them,
// unchanged. Headings and card titles are short English or Spanish texts.
std::string upperCaseLatin(std::string_view text);

// At most the first `limit` bytes of the text, cut at a character boundary:
// outside texts (a script's error, a report message) can be any length, and
// wrapping one runs over all of it every frame.
std::string_view cutForDrawing(std::string_view text, std::size_t limit = 4096);

// A tinted notice across size's width at (origin x, y): an icon (a cross for
// the palette's danger colour, else an exclamation mark), the title and the
// wrapped body (English, translated when drawn; may be empty). Moves y below
// it and a gap.
void noticeBox(float& y, std::uint32_t colour, std::string_view title, std::string_view body,
               gfx::Vec2 origin, gfx::Vec2 size);
// The notice for a PC check that ended without a report: the check's error
// and "Check again" (disabled while a check runs). Moves y below both.
void checkFailedBox(launcher::App& app, float& y, gfx::Vec2 origin, gfx::Vec2 size);

// A separator one window pixel high at every scale, `width` wide, in the
// palette's tint at alpha x `alpha`.
void hairline(float x, float y, float width, float alpha);

}  // namespace screens
