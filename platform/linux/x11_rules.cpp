// The X11 backend's rules that need no connection.
#include "platform/linux/x11_internal.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::linux_ {

namespace {

// A decimal number that fills the whole text; NaN otherwise.
double parseNumber(const char* text) {
    // strtod stops at the first character it can't use, so the end pointer shows whether the whole
    // text was a number: "1.5 " gives 1.5, "96dpi" gives NaN. strtod also accepts "inf" and "nan",
    // which is why callers test with isfinite.
    if (!text || !*text) return NAN;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t' || *end == '\n')) ++end;
    return end && *end == '\0' ? v : NAN;
}

// Reads integers in the byte order that the first byte declares, where 1 means most significant
// byte first. The constructor reads data[0], so the block can't be empty. u32, u16 and text don't
// check bounds: call fits first. Text views point into the caller's block and last only as long as
// it does.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : d_(data), n_(size), big_(data[0] == 1) {}
    std::uint32_t u32(std::size_t p) const {
        std::uint32_t b0 = d_[p], b1 = d_[p + 1], b2 = d_[p + 2], b3 = d_[p + 3];
        return big_ ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
    }
    std::uint16_t u16(std::size_t p) const {
        return static_cast<std::uint16_t>(big_ ? (d_[p] << 8 | d_[p + 1])
                                               : (d_[p + 1] << 8 | d_[p]));
    }
    // Written as a subtraction because p + len could wrap. Testing p first keeps n_ - p from going
    // below zero.
    bool fits(std::size_t p, std::uint64_t len) const { return p <= n_ && len <= n_ - p; }
    std::string_view text(std::size_t p, std::size_t len) const {
        return {reinterpret_cast<const char*>(d_ + p), len};
    }

private:
    const std::uint8_t* d_;
    std::size_t n_;
    bool big_;
};

// Rounds up to a multiple of four: 5 becomes 8, 8 stays 8. In 64 bits the largest 32-bit length
// rounds up to 2^32 instead of wrapping to 0 and passing fits.
std::uint64_t pad4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t{3};
}

void applyInteger(std::string_view name, std::int32_t value) {
    if (name == "Gtk/EnableAnimations") input.reduceMotion = value == 0;
    // Milliseconds to seconds: 400 becomes 0.4. Zero or a negative value keeps the earlier
    // setting.
    if (name == "Net/DoubleClickTime" && value > 0) input.doubleClickTime = value / 1000.0f;
}

void applyString(std::string_view name, std::string_view value) {
    if (name == "Net/ThemeName" && !value.empty() && !themeFromPortal())
        input.preferDark = themeNameIsDark(value);
}

}  // namespace

double parseDpi(const char* value) {
    double v = parseNumber(value);
    return std::isfinite(v) ? v : 0;
}

float x11Scale(const char* scaleEnv, double dpi) {
    double forced = parseNumber(scaleEnv);
    // Only finite values: lroundf of a huge scale later is undefined.
    if (std::isfinite(forced) && forced > 0)
        return static_cast<float>(std::clamp(forced, 0.5, 4.0));
    // 144 dpi gives 1.5, while 30 dpi gives 0.3125 and is raised to 0.5. Zero, negative and NaN
    // fail the test and fall through to 1.
    if (dpi > 0) return static_cast<float>(std::clamp(dpi / 96.0, 0.5, 4.0));
    return 1.0f;
}

std::int32_t scaledSize(std::int32_t logical, float scale, std::int32_t room) {
    // Clamped while still a long, so no size can wrap.
    return static_cast<std::int32_t>(
        std::min<long>(room, std::lroundf(static_cast<float>(logical) * scale)));
}

Area placeWindow(Area area, std::int32_t width, std::int32_t height, float scale) {
    Area r;
    r.width = scaledSize(width, scale, area.width);
    r.height = scaledSize(height, scale, area.height);
    // scaledSize capped the width at the area's, so the offset is not negative. In an area at x
    // 1920 and 1920 wide, a 1200 wide window lands at 1920 + 360 = 2280.
    r.x = area.x + (area.width - r.width) / 2;
    r.y = area.y + (area.height - r.height) / 2;
    return r;
}

bool parseDisplayName(const char* name, DisplayAddress& out) {
    if (!name) return false;
    std::string_view text(name);
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || text.find_first_of("/[") != std::string_view::npos ||
        text.find(':') != colon)
        return false;
    std::string_view host = text.substr(0, colon), rest = text.substr(colon + 1);
    int number = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
        // Tested before the multiplication, so number stays at or below 999999 and can't overflow
        // an int.
        if (number > 99999) return false;
        number = number * 10 + (rest[digits] - '0');
    }
    // ":0.1" passes and the text after the dot is ignored; ":" and ":0x" fail. out is written only
    // below this point, so a false return leaves it untouched.
    if (digits == 0 || (digits < rest.size() && rest[digits] != '.')) return false;
    out.local = host.empty() || host == "unix";
    out.host = out.local ? std::string() : std::string(host);
    out.number = number;
    return true;
}

float refreshRateOf(std::uint64_t dotClock, std::uint32_t hTotal, std::uint32_t vTotal) {
    if (hTotal == 0 || vTotal == 0) return 60.0f;
    // The product is taken in double because two 32-bit totals can overflow. 148500000 / (2200 *
    // 1125) gives 60.
    double rate = static_cast<double>(dotClock) / (static_cast<double>(hTotal) * vTotal);
    return rate > 1 ? static_cast<float>(rate) : 60.0f;
}

void applyXSettings(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return;
    Reader r(data, size);
    std::uint32_t count = r.u32(8);
    if (size < 20 || count == 0) {
        input.dirty = true;
        return;
    }
    std::size_t p = 12;
    // At the top of each pass at least 8 bytes remain at p, first from the size test above, later
    // from the fits at the bottom. The type and name length can therefore be read unchecked. A
    // 13-byte name is padded to 16, which puts the value at p + 24.
    for (std::uint32_t done = 0;;) {
        std::uint8_t type = data[p];
        std::uint64_t nameLen = r.u16(p + 2);
        if (!r.fits(p, 8 + pad4(nameLen))) return;
        std::string_view name = r.text(p + 4, nameLen);
        std::size_t q = p + 8 + pad4(nameLen);
        if (type == 0) {
            if (!r.fits(q, 4)) return;
            applyInteger(name, static_cast<std::int32_t>(r.u32(q)));
            p = q + 4;
        } else if (type == 1) {
            if (!r.fits(q, 4)) return;
            std::uint64_t len = r.u32(q);
            if (!r.fits(q + 4, pad4(len))) return;
            applyString(name, r.text(q + 4, len));
            p = q + 4 + pad4(len);
        } else if (type == 2) {
            p = q + 8;  // a colour: nothing read from it
        } else {
            // The length of an unknown type isn't known, so the next record can't be found.
            // Settings already applied stay.
            return;
        }
        if (++done == count || !r.fits(p, 8)) {
            input.dirty = true;
            return;
        }
    }
}

}  // namespace platform::linux_
