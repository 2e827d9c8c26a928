// libFuzzer target for text layout: any bytes, valid UTF-8 or not, measure,
// draw, cut and wrap without a crash, and the results keep their promises.
// The fonts come from the tests' private font world of DejaVu faces.
#include "fixtures/font_world.h"
#include "gfx/draw_list.h"
#include "text/fonts.h"
#include "text/glyph_cache.h"
#include "text/layout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Lines and the text they came from: every line's bytes appear in the text in
// order, so nothing is invented and nothing is reordered.
bool linesFollowText(const std::vector<std::string>& lines, std::string_view t) {
    std::size_t at = 0;
    for (const std::string& l : lines) {
        const std::size_t found = t.find(l, at);
        if (found == std::string_view::npos) return false;
        at = found + l.size();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fw = fontworld;
    static fw::FontWorld world{fw::dejavuSans, fw::dejavuSansBold, fw::dejavuSansMono,
                               fw::dejavuSerif};
    check(world.start());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto role = static_cast<text::FontRole>(data[0] % text::fontRoleCount);
    const float px = 1.0f + static_cast<float>(data[1] % 64);
    const float width = static_cast<float>(data[2]) - 8.0f;
    const std::string_view t(reinterpret_cast<const char*>(data + 3), size - 3);

    std::size_t pos = 0;
    while (pos < t.size()) {
        const std::size_t before = pos;
        text::decodeUtf8(t.size(), t.data(), pos);
        check(pos > before && pos <= t.size());
    }

    const float w = text::measure(role, t, px);
    check(std::isfinite(w));
    gfx::beginDrawList(800, 600);
    const float end = text::draw(role, 0xFFFFFFFFu, t, px, 3.25f, 20, 0);
    check(std::fabs(end - (3.25f + w)) <= 0.01f + 1e-4f * std::fabs(w));
    for (const gfx::Instance& in : gfx::drawList.main) check(in.kind == gfx::InstanceKind::Glyph);

    const std::string cut = text::ellipsize(role, t, px, width);
    check(cut == t || cut.size() <= t.size() + 3);
    const std::vector<std::string> lines = text::wrap(role, t, px, width);
    check(!lines.empty());
    check(linesFollowText(lines, t));
    text::resetAtlasIfNeeded();
    return 0;
}
