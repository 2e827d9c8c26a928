// The backdrop scene behind every screen, the home art and the card
// illustrations of cards without a photo (backdrop_cards.cpp draws those).
#include "gfx/draw_list.h"
#include "gfx/image_load.h"
#include "i18n/i18n.h"
#include "launcher/app.h"
#include "platform/fileio.h"
#include "platform/window.h"
#include "screens/backdrop_internal.h"
#include "screens/nav.h"
#include "screens/screens_internal.h"
#include "screens/status.h"
#include "text/layout.h"
#include "ui/palette.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace screens {

namespace {

using gfx::QuadCorners;
using gfx::Vec2;

// Single precision is enough here: the value only turns a time and a period into a cosine's angle.
constexpr float kPi = 3.14159265f;

// Pictures by slot, filled once by loadArt and handed out by homeArt. A slot without a usable
// picture stays invalid, which callers see as a null pointer. `loaded` means that loading was
// tried, not that anything was found.
struct ArtTable {
    gfx::Image images[5];
    bool loaded = false;
};
ArtTable art;

struct CardRow {
    Vec2 corners[4];  // fractions of the window: top-left, top-right, bottom-right, bottom-left
    std::uint32_t accent;
    // Only for a file picture: where it is centred, and its slow zoom.
    Vec2 focus;
    // Seconds for one zoom in and out, with the phase in radians. Different periods and phases
    // keep the three cards from moving in step.
    float period;
    float phase;
};

// The row number is also the number given to drawCardPicture, and it pairs with Cover1 to Cover3
// in drawCollage, so reordering rows moves pictures to other cards.
const CardRow kCards[3] = {
    {.corners = {{0.505f, 0.135f}, {0.705f, 0.115f}, {0.668f, 0.8f}, {0.505f, 0.8f}},
     .accent = scene::red,
     .focus = {0.57f, 0.36f},
     .period = 31,
     .phase = 0},
    {.corners = {{0.725f, 0.112f}, {0.975f, 0.135f}, {0.975f, 0.445f}, {0.708f, 0.475f}},
     .accent = scene::amber,
     .focus = {0.46f, 0.45f},
     .period = 27,
     .phase = 1.7f},
    {.corners = {{0.704f, 0.505f}, {0.975f, 0.475f}, {0.975f, 0.8f}, {0.686f, 0.8f}},
     .accent = scene::blue,
     .focus = {0.5f, 0.58f},
     .period = 35,
     .phase = 3.4f},
};

// The index is the slot in `art.images`, so the order here must match ArtSlot.
const char* const kArtStems[4] = {"cover-1", "cover-2", "cover-3", "logo"};
// In order of preference: the first extension whose file exists is taken, and the later ones are
// not tried even if that file fails to load.
const char* const kArtExtensions[3] = {".jpg", ".png", ".jpeg"};

constexpr int kHudSizeLimit = 1024;
constexpr float kHudGain = 1.8f;

// A newline is left out because parseHudIndex cuts out a single line before it splits words.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next blank-separated word of `rest`, which it leaves after the word.
std::string_view nextWord(std::string_view& rest) {
    // From "  12 34" it returns "12" and leaves " 34". When only blanks remain the result is empty
    // and so is `rest`, so calling again at the end of a line is harmless.
    std::size_t i = 0;
    while (i < rest.size() && isBlank(rest[i])) ++i;
    std::size_t end = i;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const std::string_view word = rest.substr(i, end - i);
    rest.remove_prefix(end);
    return word;
}

// A whole word of decimal digits with an optional sign, within int.
bool parseInt(std::string_view word, int& out) {
    // std::from_chars accepts a minus sign but not a plus, so the plus is taken off first.
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    if (word.empty()) return false;
    const char* end = word.data() + word.size();
    const auto [at, ec] = std::from_chars(word.data(), end, out);
    // Both tests are needed: "12x" converts without an error but stops at the x, and a number too
    // large for int reports an error although every digit was read.
    return ec == std::errc() && at == end;
}

// The picture is read from hud_pack itself: a name with a slash, "." or ".."
// would reach other files.
bool plainFileName(std::string_view name) {
    // The length 2 is given explicitly so that the NUL after the slash is searched for too; as a
    // plain C string the set would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

void loadArt(const launcher::App& app) {
    // Set before any file is touched, so that missing or broken pictures are not looked for again
    // on every frame.
    art.loaded = true;
    const fs::path folder = app.installDir / "launcher" / "art";
    for (int slot = 0; slot < 4; ++slot) {
        for (const char* extension : kArtExtensions) {
            const fs::path path = folder / (std::string(kArtStems[slot]) + extension);
            std::error_code ec;
            // With the error code a failed lookup throws nothing and counts as "does not exist",
            // which moves on to the next extension.
            if (!fs::exists(fs::status(path, ec))) continue;
            art.images[slot] = gfx::loadImage(path);
            break;
        }
    }
    const fs::path pack = launcher::App::dataDir() / "hud_pack";
    std::string index, error;
    // Without a readable index only the HUD slot stays empty; the covers and the logo are already
    // in place.
    if (platform::readRegularFile(pack / "index.txt", index, error) != platform::ReadStatus::Ok)
        return;
    HudEntry entry;
    if (!parseHudIndex(index, entry)) return;
    art.images[ArtSlot::HudSprite] = gfx::loadRawImage(pack / entry.file, entry.width, entry.height,
                                                       kHudSizeLimit, true, kHudGain);
}

// NaN gives 0, because it fails the first comparison.
float clamp01(float v) {
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

Vec2 boundsLow(const QuadCorners& q) {
    return {std::min({q[0].x, q[1].x, q[2].x, q[3].x}), std::min({q[0].y, q[1].y, q[2].y, q[3].y})};
}

Vec2 boundsHigh(const QuadCorners& q) {
    return {std::max({q[0].x, q[1].x, q[2].x, q[3].x}), std::max({q[0].y, q[1].y, q[2].y, q[3].y})};
}

// The corners pushed `by` outward from their mean, for the card's frame.
QuadCorners widened(const QuadCorners& q, float by) {
    const Vec2 mean{(q[0].x + q[1].x + q[2].x + q[3].x) / 4,
                    (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
    QuadCorners out = q;
    for (Vec2& p : out) {
        const float dx = p.x - mean.x, dy = p.y - mean.y;
        // The lower bound of one pixel avoids a division by zero for a corner on the mean.
        // Otherwise a corner moves by exactly `by`: one at (30, 40) from the mean has length 50
        // and with `by` 5 moves (3, 4).
        const float length = std::max(std::sqrt(dx * dx + dy * dy), 1.0f);
        p = {p.x + dx / length * by, p.y + dy / length * by};
    }
    return out;
}

void drawCaption(Vec2 region, Vec2 regionSize, bool photo, float s) {
    const float f = 15 * s;
    const std::string caption = i18n::translate("HARBOR BAY, 1998");
    const float tw = text::measure(text::FontRole::Brand, caption, f);
    const float lx = region.x + 10 * s;
    // Over a photo the label sits at the bottom left, ending 12 scaled pixels above the region's
    // edge; over a drawn picture it sits at the top left. At scale 1 the cream plate is 21.75
    // high, and the ink plate below it shows 2.5 on each side as a border.
    const float ly = photo ? region.y + regionSize.y - 1.45f * f - 12 * s : region.y + 10 * s;
    gfx::fillRect(scene::ink, {lx - 2.5f * s, ly - 2.5f * s}, {tw + 21 * s, 1.45f * f + 5 * s}, {});
    gfx::fillRect(scene::cream, {lx, ly}, {tw + 16 * s, 1.45f * f}, {});
    text::draw(text::FontRole::Brand, scene::ink, caption, f, lx + 8 * s, ly + 1.08f * f, 0);
}

QuadCorners cardQuad(int card, float w, float h) {
    QuadCorners q;
    for (int k = 0; k < 4; ++k)
        q[k] = {kCards[card].corners[k].x * w, kCards[card].corners[k].y * h};
    return q;
}

// Used for drawing and by collageLeft, so the reported edge follows the drawn frame.
QuadCorners cardFrame(const QuadCorners& quad, float s) {
    return widened(quad, 6.3f * s);
}

// Painted back to front: dots, then each card's shadow, ink frame and accent, then the photos, the
// drawn pictures and the caption. The frames are computed before the dots because drawDotField
// leaves out discs that they will hide.
void drawCollage(float w, float h, float s, float t) {
    const float m = std::min(w, h);
    const ui::Palette& p = ui::palette;

    QuadCorners quads[3], frames[3];
    for (int i = 0; i < 3; ++i) {
        quads[i] = cardQuad(i, w, h);
        frames[i] = cardFrame(quads[i], s);
    }

    const Vec2 fieldAt{0.47f * w, 0.06f * h}, fieldSize{0.53f * w, 0.8f * h};
    // The field's rows and columns start a step outside its rectangle, so the clip is what gives
    // it a straight edge.
    gfx::pushClip(fieldAt, fieldSize);
    drawDotField({.position = fieldAt,
                  .size = fieldSize,
                  .step = 14 * s,
                  .centre = {0.78f * w, 0.4f * h},
                  .falloff = 0.75f * m,
                  .largest = 5.5f * s,
                  .pulse = std::sin(0.4f * t),
                  .colour = ui::withAlphaByte(p.backdropGlow, 140),
                  .coveredBy = frames},
                 s);
    gfx::popClip();

    for (int i = 0; i < 3; ++i) {
        const Vec2 lo = boundsLow(quads[i]), hi = boundsHigh(quads[i]);
        gfx::drawShadow(ui::withAlphaByte(scene::ink, 140), {lo.x + 6 * s, lo.y + 10 * s},
                        {hi.x - lo.x, hi.y - lo.y}, 14 * s, 4 * s);
        gfx::fillQuad(frames[i], scene::ink);
        gfx::fillQuad(quads[i], kCards[i].accent);
    }

    const gfx::Image* photos[3] = {homeArt(ArtSlot::Cover1), homeArt(ArtSlot::Cover2),
                                   homeArt(ArtSlot::Cover3)};
    for (int i = 0; i < 3; ++i) {
        if (!photos[i]) continue;
        const QuadCorners& q = quads[i];
        const Vec2 lo = boundsLow(q), hi = boundsHigh(q);
        // Swings from 0 to 1 and back once per period, so the zoom runs between 1.02 and 1.09. The
        // first card, with period 31 and phase 0, is at its largest at 15.5 seconds.
        const float b = 0.5f - 0.5f * std::cos(2 * kPi * t / kCards[i].period + kCards[i].phase);
        gfx::drawImageCover(*photos[i], &q, lo, {hi.x - lo.x, hi.y - lo.y}, kCards[i].focus.x,
                            kCards[i].focus.y, 1.02f + 0.07f * b, 1);
    }

    Vec2 regions[3], regionSizes[3];
    for (int i = 0; i < 3; ++i) {
        const QuadCorners& q = quads[i];
        // The upright rectangle inside the slanted card: the inner one of the two corners on each
        // side. In a 1000 x 1000 window the second card gives left 725, right 975, top 135 and
        // bottom 445, hence 250 x 310. It relies on the corner order given in CardRow.
        const float left = std::max(q[0].x, q[3].x), right = std::min(q[1].x, q[2].x);
        const float top = std::max(q[0].y, q[1].y), bottom = std::min(q[2].y, q[3].y);
        regions[i] = {left, top};
        regionSizes[i] = {right - left, bottom - top};
        if (!photos[i]) drawCardPicture(i, regions[i], regionSizes[i], s, t);
    }
    drawCaption(regions[0], regionSizes[0], photos[0] != nullptr, s);
}

}  // namespace

// A fixed mixing of bits: the same input gives the same result on every frame, so scenery placed
// by it does not flicker. The result fits in 24 bits, which a float holds exactly.
std::uint32_t sceneHash(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    return (v & 0xFFFFFFu) ^ (v >> 16);
}

float sceneUnit(std::uint32_t v) {
    // Divides by 2^24, so the result is at least 0 and stays below 1.
    return float(sceneHash(v)) * (1.0f / 16777216.0f);
}

// Seconds for all motion of the scene. With motion off, or a time that is not finite, it stands
// still at 20. The remainder is taken in double, before the narrowing, so a long run does not make
// the steps coarse; the HUD picture's 60-second cycle divides 3600 and passes the wrap without a
// jump.
float sceneClock() {
    if (!(ui::ctx.motion > 0)) return 20;
    const double t = std::fmod(ui::ctx.now + nav.clockOffset, 3600.0);
    return std::isfinite(t) ? float(t) : 20;
}

namespace {

// A convex quad's edges as lines with unit normals pointing inwards.
struct Edges {
    Vec2 point[4], normal[4];
};

Edges inwardEdges(const QuadCorners& q) {
    const Vec2 mean{(q[0].x + q[1].x + q[2].x + q[3].x) / 4,
                    (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
    Edges e{};
    for (int i = 0; i < 4; ++i) {
        const Vec2 a = q[i], b = q[(i + 1) % 4];
        // Two equal corners would divide by zero. With the bound their normal becomes zero, and
        // covers() then finds every disc uncovered, so the discs are drawn.
        const float length = std::max(std::hypot(b.x - a.x, b.y - a.y), 1e-6f);
        Vec2 n{(a.y - b.y) / length, (b.x - a.x) / length};
        // Turning each normal toward the mean makes the result independent of whether the corners
        // run clockwise or not.
        if (n.x * (mean.x - a.x) + n.y * (mean.y - a.y) < 0) n = {-n.x, -n.y};
        e.point[i] = a;
        e.normal[i] = n;
    }
    return e;
}

// The disc lies inside by a pixel more than its radius, clear of the
// quad's smoothed edge.
bool covers(const Edges& e, float x, float y, float r) {
    for (int i = 0; i < 4; ++i) {
        // The left side is the signed distance from the edge, positive inside. For a convex quad,
        // being far enough inside all four edges means being inside the quad.
        if (e.normal[i].x * (x - e.point[i].x) + e.normal[i].y * (y - e.point[i].y) < r + 1)
            return false;
    }
    return true;
}

}  // namespace

// Draws staggered rows of discs that shrink with distance from the centre. Rows, then columns, are
// narrowed to the circle where discs are large enough and to the current clip, so the cost follows
// what is visible and not the field's size.
void drawDotField(const DotField& f, float s) {
    const float d = f.step;
    // A pulse from -1 to 1 becomes a factor from 0.85 to 1.
    const float pulse = 0.85f + 0.15f * (0.5f + 0.5f * f.pulse);
    const float largest = f.largest * pulse;
    const float smallest = 0.6f * s;
    // Written as negated comparisons so that NaN is refused too. A step of zero would keep the row
    // loop from ever reaching the bottom.
    if (!(d > 0) || !(smallest > 0) || !(largest > smallest) || !(f.falloff > 0)) return;
    // Discs bigger than the smallest drawn lie within `reach` of the centre.
    const float reach = f.falloff * (1 - smallest / largest);
    const gfx::Box clip = gfx::clipRect();
    const float cx0 = clip.position.x, cx1 = cx0 + clip.size.x;
    const float cy0 = clip.position.y, cy1 = cy0 + clip.size.y;
    if (!(cx1 > cx0) || !(cy1 > cy0)) return;
    const float top = f.position.y, bottom = top + f.size.y + d;
    const float left = f.position.x - d, right = f.position.x + f.size.x + d;
    const float inv = 1 / f.falloff;
    const std::uint32_t colour = gfx::withOpacity(f.colour);
    // Under a translucent collage the covered discs show through.
    Edges covering[4];
    // Quads past the fourth are not used for hiding; discs under them are simply drawn and painted
    // over.
    std::size_t coverings = 0;
    if (gfx::drawList.opacity >= 1) {
        for (const QuadCorners& q : f.coveredBy)
            if (coverings < std::size(covering)) covering[coverings++] = inwardEdges(q);
    }
    for (int k = 0;; ++k) {
        // Computed from k rather than added up, so rounding errors do not build up down the field.
        const float y = top - d + float(k) * d;
        if (!(y < bottom)) break;
        const float dy = y - f.centre.y;
        // The last test also keeps the square root for the chord below from getting a negative
        // number.
        if (y + largest <= cy0 || y - largest >= cy1 || std::fabs(dy) >= reach) continue;
        // The first row, k = 0, lies a whole step above: an odd row.
        const float x0 = left + ((k & 1) == 0 ? d / 2 : 0);
        const float chord = std::sqrt(reach * reach - dy * dy);
        const float lo = std::max(f.centre.x - chord, cx0 - largest);
        const float hi = std::min({f.centre.x + chord, cx1 + largest, right});
        // Jumps to the column at or just before `lo`: with lo 105, x0 30 and step 14 it starts at
        // j = 5, x = 100. The bound of 0 keeps it from starting left of the field.
        for (int j = std::max(0, int(std::floor((lo - x0) / d)));; ++j) {
            const float x = x0 + float(j) * d;
            if (!(x < hi)) break;
            const float dx = x - f.centre.x;
            // Falls off linearly: at half the falloff distance the radius is half the largest.
            const float r = clamp01(1 - std::sqrt(dx * dx + dy * dy) * inv) * largest;
            if (r <= smallest || x + r <= cx0 || x - r >= cx1 || y + r <= cy0 || y - r >= cy1)
                continue;
            // Only a disc clear of the clip's smoothed edge: there both it
            // and the quad over it are drawn in part.
            bool hidden = false;
            if (x - r > cx0 + 1 && x + r < cx1 - 1 && y - r > cy0 + 1 && y + r < cy1 - 1) {
                for (std::size_t q = 0; q < coverings && !hidden; ++q)
                    hidden = covers(covering[q], x, y, r);
            }
            if (hidden) continue;
            // gfx::fillCircle's instance, built here: the fields are most of
            // the scene's instances.
            gfx::Instance* disc =
                gfx::addInstance(gfx::InstanceKind::Rect, {x - r, y - r}, {2 * r, 2 * r}, 1);
            if (!disc) continue;
            // A corner radius of half the side turns the square into a disc.
            disc->radii[0] = disc->radii[1] = disc->radii[2] = disc->radii[3] = r;
            disc->color0 = disc->color1 = colour;
        }
    }
}

// Finds the first line containing hudEntryId and reads four integers, a word that is skipped, and
// a file name. The third and fourth integers are width and height, but the first two must parse as
// well. `entry` is written only on success.
bool parseHudIndex(std::string_view index, HudEntry& entry) {
    const std::size_t at = index.find(hudEntryId);
    if (at == std::string_view::npos) return false;
    const std::size_t begin = index.rfind('\n', at);
    const std::size_t lineStart = begin == std::string_view::npos ? 0 : begin + 1;
    // On a last line without a newline, find gives npos; the count is then still larger than what
    // remains, and substr stops at the end.
    std::string_view line = index.substr(lineStart, index.find('\n', at) - lineStart);
    int numbers[4] = {};
    for (int& n : numbers)
        if (!parseInt(nextWord(line), n)) return false;
    nextWord(line);
    const std::string_view file = nextWord(line);
    if (!plainFileName(file)) return false;
    entry = {.width = numbers[2], .height = numbers[3], .file = std::string(file)};
    return true;
}

void resetHomeArt() {
    // Also clears `loaded`, so the next homeArt call reads the files again. Pointers from homeArt
    // point into this table and must not be kept across a reset.
    art = ArtTable{};
}

// Loads every picture on the first call that has an app. Before that it returns null without
// marking the table loaded, so a later call still tries.
const gfx::Image* homeArt(int slot) {
    if (slot < 0 || slot > ArtSlot::HudSprite) return nullptr;
    if (!art.loaded) {
        if (!nav.app) return nullptr;
        loadArt(*nav.app);
    }
    return art.images[slot].valid ? &art.images[slot] : nullptr;
}

namespace {

// How far, in blurs, a shadow of this alpha reaches before it adds less than
// half a colour step: beyond z the Gaussian's tail Q(z) times the alpha is
// below 0.5 / 255. At most 3, the reach the renderer gives every shadow.
float glowReach(float alpha) {
    const auto tail = [](float z) { return 0.5f * std::erfc(z / std::sqrt(2.0f)); };
    const float least = 0.5f / 255;
    // The negated form sends a NaN alpha to the full reach of 3.
    if (!(alpha * tail(3) < least)) return 3;
    // Bisection: `hi` stays on the side too faint to see, so returning it errs outward by a tiny
    // amount. An alpha of 0.12 gives about 2.14 blurs, and alpha 0 shrinks to nearly nothing.
    float lo = 0, hi = 3;
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) / 2;
        (alpha * tail(mid) < least ? hi : lo) = mid;
    }
    return hi;
}

// A glow: a shadow box whose blur spans much of the window. It is clipped
// where it fades below half a colour step, so the pixels beyond, most of a
// faint glow's quad, are never shaded.
void drawGlow(std::uint32_t colour, Vec2 position, Vec2 size, float blur, float radius) {
    // Measured with the current group opacity included, since that decides how far the glow stays
    // visible; the shadow itself is given the unchanged colour.
    const float alpha = float(gfx::withOpacity(colour) >> 24) / 255;
    const float reach = glowReach(alpha) * std::max(blur, 0.5f);
    gfx::pushClip({position.x - reach, position.y - reach},
                  {size.x + 2 * reach, size.y + 2 * reach});
    gfx::drawShadow(colour, position, size, blur, radius);
    gfx::popClip();
}

}  // namespace

float collageLeft(ui::Vec2 size, float scale) {
    // Relative to the window area, without the origin that drawBackdrop adds or the slide of its
    // entrance.
    return boundsLow(cardFrame(cardQuad(0, size.x, size.y), scale)).x;
}

void drawBackdrop(bool animate, ui::Vec2 origin, ui::Vec2 size, float homeBlend) {
    const float w = size.x, h = size.y, m = std::min(w, h);
    const float s = ui::ctx.scale;
    const float t = sceneClock();
    const ui::Palette& p = ui::palette;
    gfx::pushOffset(origin.x, origin.y);

    // Painted first, as the ground for everything after it. The HUD picture follows only in the
    // dark theme, then the two glows and the collage.
    gfx::fillGradient(p.backdropTop, p.background, 0, {0, 0}, {w, h}, {});
    if (const gfx::Image* hud = homeArt(ArtSlot::HudSprite); hud && nav.app && isDark(*nav.app)) {
        // Over 60 seconds the focus drifts from 0.45 to 0.55 across and back, while the zoom goes
        // from 1.06 to 1.10.
        const float b = 0.5f - 0.5f * std::cos(2 * kPi * t / 60);
        gfx::drawImageCover(*hud, nullptr, {0, 0}, {w, h}, 0.45f + 0.1f * b, 0.45f,
                            1.06f + 0.04f * b, 0.92f);
    }
    // From 0.05 away from home to 0.12 on it, which the rounding below turns into alpha bytes 13
    // and 31.
    const float glow = clamp01(0.05f + 0.07f * homeBlend);
    drawGlow(ui::withAlphaByte(p.accent, std::uint32_t(glow * 255 + 0.5f)), {0.55f * w, 0.05f * h},
             {0.5f * w, 0.7f * h}, 0.22f * m, 0.2f * m);
    drawGlow(ui::withAlphaByte(p.backdropGlow, 89), {-0.2f * w, 0.65f * h}, {0.55f * w, 0.5f * h},
             0.25f * m, 0.2f * m);

    if (homeBlend > 0.01f && s > 0) {
        const float c = clamp01(homeBlend);
        gfx::pushOpacity(homeBlend);
        // Slides up into place, slowing toward the end: 24 scaled pixels low at the start, 3 at
        // half blend, 0 when complete.
        gfx::pushOffset(0, 24 * s * (1 - c) * (1 - c) * (1 - c));
        drawCollage(w, h, s, t);
        gfx::popOffset();
        gfx::popOpacity();
        // Asks for the next frame only while the collage shows and moves: 30 per second with
        // focus, 15 without, to save work in the background.
        if (animate && ui::ctx.motion > 0)
            ui::requestWakeAt(ui::ctx.now + (platform::input.focused ? 1.0 / 30 : 1.0 / 15));
    }
    gfx::popOffset();
}

}  // namespace screens
