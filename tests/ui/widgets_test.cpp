// Text, buttons, choice controls and containers: the instances they emit and
// the state they keep, against the toolkit's golden values.
#include "text/icons.h"
#include "text/layout.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

#include <cmath>
#include <functional>
#include <string_view>

namespace {

using text::FontRole;
using uitest::Toolkit;

// Runs the text, button, choice and container widgets inside fixture frames and checks the
// instances they leave in the draw list, the values they return and the state kept in ui::ctx.
// Input is written before a frame, the widget call runs in it, and the helpers then read the main
// list, which the next frame starts over, so read a result before running another frame. Widget
// state is found again by id, so animation and click tests repeat the same call over many frames.
// Buttons and Choice build on this fixture, and the base fixture resets context, input and palette
// around each test.
class Widgets : public Toolkit {
protected:
    // The base SetUp has to be called by hand because this override replaces it. Fonts start with
    // the first test that asks and are then shared, so only that test pays for them.
    void SetUp() override {
        Toolkit::SetUp();
        useFonts();
    }
    // The glyph boxes' left edges of the last frame, in order.
    static std::vector<float> glyphXs() {
        // An instance's rect holds edges, not a size: index 0 is left, 1 top, 2 right and 3
        // bottom.
        std::vector<float> xs;
        for (const gfx::Instance& g : instancesOf(gfx::InstanceKind::Glyph))
            xs.push_back(g.rect[0]);
        return xs;
    }
};

TEST_F(Widgets, TextInBoxAlignsAndAnyOtherValueIsRight) {
    // Each call runs a frame of its own and returns a copy of the positions, so results for
    // several alignments can be held side by side.
    auto xsFor = [&](ui::Align align) {
        frame([&] {
            ui::textInBox(FontRole::Body, 0xFFFFFFFF, "Build", align, 14, {10, 10}, {300, 30});
        });
        return glyphXs();
    };
    const std::vector<float> left = xsFor(ui::Align::Left);
    const std::vector<float> right = xsFor(ui::Align::Right);
    const std::vector<float> centre = xsFor(ui::Align::Centre);
    ASSERT_EQ(left.size(), 5u);
    // 7 is cast in as a value the enum does not name; it has to give exactly the glyph positions
    // of Right.
    EXPECT_EQ(xsFor(static_cast<ui::Align>(7)), right);
    EXPECT_LT(left[0], centre[0]);
    EXPECT_LT(centre[0], right[0]);
    const float width = text::measure(FontRole::Body, "Build", 14);
    // Going from left to right alignment moves the text by the free space in the box, which is 300
    // less the measured width. One pixel of tolerance is allowed.
    EXPECT_NEAR(right[0] - left[0], 300 - width, 1.0f);
}

TEST_F(Widgets, TextInBoxCutsToTheBoxWidth) {
    const std::string_view longText = "A label that is much too long for its little box";
    frame([&] {
        ui::textInBox(FontRole::Body, 0xFFFFFFFF, longText, ui::Align::Left, 14, {0, 0}, {80, 20});
    });
    // The box starts at x 0, so its width of 80 is also its right edge. The 2 extra pixels let a
    // glyph's box reach slightly past that edge.
    for (const gfx::Instance& g : instancesOf(gfx::InstanceKind::Glyph))
        EXPECT_LE(g.rect[2], 80 + 2);
}

TEST_F(Widgets, ParagraphHeightIsLinesTimesTheLineHeight) {
    float drawn = 0;
    frame([&] {
        drawn =
            ui::paragraph(FontRole::Body, 0xFFFFFFFF, "one\ntwo\nthree", 14.5f, {0, 0}, 500, 1.45f);
    });
    EXPECT_EQ(drawn, 66);  // 3 x ceil(14.5 x 1.45)
    // 14.5 x 1.45 is 21.025, which rounds up to 22 for each line before the lines are multiplied.
    // Measuring and drawing must agree on the result, or space reserved with wrappedHeight would
    // not fit what paragraph draws.
    EXPECT_EQ(ui::wrappedHeight(FontRole::Body, "one\ntwo\nthree", 14.5f, 500, 1.45f), 66);
    EXPECT_EQ(ui::wrappedHeight(FontRole::Body, "", 14.5f, 500, 1.45f), 0);
    // Empty text counts as no lines rather than one blank line: the height is 0 and no instance is
    // emitted.
    frame([&] {
        drawn = ui::paragraph(FontRole::Body, 0xFFFFFFFF, "", 14.5f, {0, 0}, 500, 1.45f);
    });
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(gfx::drawList.main.empty());
}

TEST_F(Widgets, CapsLabelSpacesCharactersNotBytes) {
    frame([] {
        // The literal is split because B is also a hex digit: written together, \x89B would be
        // read as a single escape. The bytes C3 89 are one two-byte UTF-8 character.
        ui::capsLabel(0xFFFFFFFF,
                      "A\xC3\x89"
                      "B",
                      20, 0);
    });
    const std::vector<float> xs = glyphXs();
    ASSERT_EQ(xs.size(), 3u);  // three characters, not four bytes
    // B sits after both characters' advances plus two letter spacings.
    const float size = 11.5f;
    const float pen = 20 + text::measure(FontRole::Strong, "A", size) + 1.1f +
                      text::measure(FontRole::Strong, "\xC3\x89", size) + 1.1f;
    // B is drawn alone at the expected pen position with the same role and size, so both glyphs
    // get the same offset and rounding and the edges can be compared exactly.
    frame([&] { text::draw(FontRole::Strong, 0xFFFFFFFF, "B", size, pen, 20, 0); });
    ASSERT_EQ(glyphXs().size(), 1u);
    EXPECT_EQ(xs[2], glyphXs()[0]);
}

TEST_F(Widgets, ButtonWidths) {
    const float f = 14.5f;
    // The padding is 36 in total and the sum is rounded up. Text from ## on belongs to the id and
    // adds no width, so both suffixes below give the same result as plain "Close".
    const float close = std::ceil(text::measure(FontRole::Strong, "Close", f) + 36);
    EXPECT_EQ(ui::buttonWidth("Close##setup", 0, FontRole::Strong, ""), close);
    EXPECT_EQ(ui::buttonWidth("Close##done", 0, FontRole::Strong, ""), close);
    EXPECT_EQ(ui::buttonWidth("Close", text::icon::Settings, FontRole::Strong, ""),
              std::ceil(text::measure(FontRole::Strong, "Close", f) + 36 + f + 10));
    // A badge adds a gap of 10 plus its own width, which is its text at size 10.5 plus 14. That
    // width is rounded up by itself before the whole sum is rounded up again, so the nested ceil
    // matters.
    EXPECT_EQ(ui::buttonWidth("Close", 0, FontRole::Strong, "3"),
              std::ceil(text::measure(FontRole::Strong, "Close", f) + 36 + 10 +
                        std::ceil(text::measure(FontRole::Strong, "3", 10.5f) + 14)));
    // Scale applies to the font size and the padding alike: 14.5 becomes 29 and 36 becomes 72.
    // With an empty label only the 72 of padding is left.
    ui::ctx.scale = 2;
    EXPECT_EQ(ui::buttonWidth("Close", 0, FontRole::Strong, ""),
              std::ceil(text::measure(FontRole::Strong, "Close", 29) + 72));
    EXPECT_EQ(ui::buttonWidth("", 0, FontRole::Strong, ""), 72);
}

class Buttons : public Widgets {
protected:
    static constexpr ui::Vec2 kPos{100, 100}, kSize{160, 40};
    // Draws the button for one frame and returns whether that frame reported a click. The label,
    // and with it the id, stays the same, so hover, press and focus carry over from one call to
    // the next.
    bool draw(ui::ButtonStyle style = ui::ButtonStyle::Secondary, bool enabled = true,
              std::string_view badge = {}) {
        bool clicked = false;
        frame([&] {
            clicked =
                ui::button("Save##b", style, 0, enabled, FontRole::Strong, kPos, kSize, 0, badge);
        });
        return clicked;
    }
    static gfx::Instance background() {
        std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
        EXPECT_FALSE(rects.empty());
        // The background is the first Rect a button emits. If there is none, the check above
        // records the failure and a default instance is returned, because front() on an empty
        // vector is undefined.
        return rects.empty() ? gfx::Instance{} : rects.front();
    }
};

TEST_F(Buttons, IdleSecondaryButton) {
    draw();
    const gfx::Instance bg = background();
    EXPECT_FLOAT_EQ(bg.rect[0], 100);
    EXPECT_FLOAT_EQ(bg.rect[1], 100);
    EXPECT_FLOAT_EQ(bg.rect[2], 260);
    EXPECT_FLOAT_EQ(bg.rect[3], 140);
    EXPECT_FLOAT_EQ(bg.radii[0], 10);  // min(h / 2, 10s)
    EXPECT_EQ(bg.color0, ui::palette.surface3);
    EXPECT_EQ(bg.color1, ui::palette.surface3);
    EXPECT_EQ(bg.border_color, ui::withAlpha(ui::palette.tint, 0.07f));
    EXPECT_EQ(bg.params[0], 1.0f);
    // The label is centred as a whole: "Save" only, not the id suffix.
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph).size(), 4u);
}

TEST_F(Buttons, HoverLiftsAndPressShrinks) {
    pointAt(180, 120);
    // Sixty frames at 1/60 s give the hover animation a full second to settle, so exact values can
    // be checked afterwards.
    for (int i = 0; i < 60; ++i) draw();
    gfx::Instance bg = background();
    EXPECT_FLOAT_EQ(bg.rect[1], 99);  // 1s higher
    EXPECT_FLOAT_EQ(bg.rect[3], 139);
    EXPECT_EQ(bg.color0, ui::palette.surface4);
    leftDown();
    // leftDown marks the press for one frame but the button stays held, so the press animation can
    // run to its end here.
    for (int i = 0; i < 60; ++i) draw();
    bg = background();
    // Hovered and fully pressed: idle height, 2.5 % smaller about the centre.
    EXPECT_NEAR(bg.rect[2] - bg.rect[0], 160 * 0.975f, 1e-3);
    // The size becomes 156 x 39. A vertical centre of 120 shows that the press also takes back the
    // one pixel of hover lift.
    EXPECT_NEAR(bg.rect[3] - bg.rect[1], 40 * 0.975f, 1e-3);
    EXPECT_NEAR((bg.rect[1] + bg.rect[3]) / 2, 120, 1e-3);
    // The click is reported by the frame that sees the release, with the pointer still over the
    // button that was pressed.
    leftUp();
    EXPECT_TRUE(draw());
}

TEST_F(Buttons, DisabledIsFadedInertAndNotFocusable) {
    pointAt(180, 120);
    bool clicked = false;
    // Clicks are gathered with |= across the hover, press and release frames, so a click reported
    // in any one of them fails the test.
    for (int i = 0; i < 3; ++i) clicked |= draw(ui::ButtonStyle::Secondary, false);
    leftDown();
    clicked |= draw(ui::ButtonStyle::Secondary, false);
    leftUp();
    clicked |= draw(ui::ButtonStyle::Secondary, false);
    EXPECT_FALSE(clicked);
    EXPECT_TRUE(ui::ctx.focusables.empty());
    const gfx::Instance bg = background();
    // 255 x 0.45 + 0.5 is 115.25, which truncates to 115, the alpha byte at the top of the colour.
    EXPECT_EQ(bg.color0 >> 24, uint32_t(255 * 0.45f + 0.5f));
    EXPECT_FLOAT_EQ(bg.rect[1], 100);  // no lift
}

TEST_F(Buttons, StylesPaintTheirBackgrounds) {
    draw(ui::ButtonStyle::Primary);
    std::vector<gfx::Instance> shadows = instancesOf(gfx::InstanceKind::Shadow);
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_EQ(shadows[0].color0, ui::withAlphaByte(ui::palette.accent, 56));  // 0.22 -> 56
    EXPECT_FLOAT_EQ(shadows[0].rect[1], 106);
    EXPECT_FLOAT_EQ(shadows[0].params[1], 14);
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].color0, ui::palette.accent);
    EXPECT_EQ(rects[0].color1, ui::palette.accent2);
    EXPECT_EQ(rects[0].params[3], 1.0f);      // horizontal
    EXPECT_EQ(rects[1].color0, 0x28FFFFFFu);  // gloss over the top half
    // The gloss covers 20 of the button's 40 pixels. It ends in the middle of the button, so its
    // lower corner is square.
    EXPECT_FLOAT_EQ(rects[1].rect[3] - rects[1].rect[1], 20);
    EXPECT_EQ(rects[1].radii[2], 0.0f);

    draw(ui::ButtonStyle::Danger);
    rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].color0, ui::palette.dangerFill);
    EXPECT_EQ(rects[0].border_color, ui::withAlphaByte(ui::palette.danger, 89));
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph)[0].color0, ui::palette.dangerText);

    // An idle ghost button still emits its background Rect, only with zero alpha, so the count is
    // 1 and not 0.
    draw(ui::ButtonStyle::Ghost);
    rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].color0 >> 24, 0u);  // neither hovered nor pressed: no fill yet
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph)[0].color0, ui::palette.text2);

    // A style value outside the enum paints no background but still draws the label, in the normal
    // text colour.
    draw(static_cast<ui::ButtonStyle>(9));
    EXPECT_TRUE(instancesOf(gfx::InstanceKind::Rect).empty());
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph)[0].color0, ui::palette.text);
}

TEST_F(Buttons, BadgeOnlyWithTextAndTheRowStaysCentred) {
    draw();
    const float plainX = glyphXs()[0];
    EXPECT_TRUE(instancesOf(gfx::InstanceKind::Shadow).empty());
    draw(ui::ButtonStyle::Secondary, true, "2");
    std::vector<gfx::Instance> shadows = instancesOf(gfx::InstanceKind::Shadow);
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_FLOAT_EQ(shadows[0].rect[3] - shadows[0].rect[1], 18);
    EXPECT_EQ(shadows[0].color0, ui::withAlphaByte(ui::palette.accent, 89));
    // The badge takes a gap of 10 plus its own rounded-up width. Label and badge are centred as
    // one row, so the label moves left by half of what was added.
    const float badge = 10 + std::ceil(text::measure(FontRole::Strong, "2", 10.5f) + 14);
    EXPECT_NEAR(glyphXs()[0], plainX - badge / 2, 1.0f);
}

TEST_F(Buttons, FocusRingAfterTab) {
    // This first frame registers the button as focusable, so the Tab press in the next frame has
    // something to move to. The 30 frames that follow let the ring finish appearing.
    draw();
    press(platform::KeyCode::Tab);
    for (int i = 0; i < 30; ++i) draw();
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 2u);
    const gfx::Instance& ring = rects[1];
    // The ring lies 3 pixels outside the button on each side: 100 - 3 = 97 and 140 + 3 = 143. Its
    // radius grows by the same 3, from 10 to 13, which keeps the curves parallel.
    EXPECT_FLOAT_EQ(ring.rect[0], 97);
    EXPECT_FLOAT_EQ(ring.rect[3], 143);
    EXPECT_EQ(ring.color0, 0u);
    EXPECT_EQ(ring.border_color, ui::withAlphaByte(ui::palette.accent, 217));  // 0.85 x 255
    EXPECT_FLOAT_EQ(ring.params[0], 2);
    EXPECT_FLOAT_EQ(ring.radii[0], 13);
    // Enter clicks the focused button within the same frame, with no pointer involved.
    press(platform::KeyCode::Enter);
    EXPECT_TRUE(draw());
}

TEST_F(Widgets, DisabledIconButtonKeepsFullOpacityInText3) {
    frame([] {
        ui::iconButton("gear", text::icon::Settings, "Settings", false, {10, 10}, {32, 32});
    });
    std::vector<gfx::Instance> glyphs = instancesOf(gfx::InstanceKind::Glyph);
    ASSERT_EQ(glyphs.size(), 1u);
    // Unlike a disabled text button, which fades to 0.45, the icon button shows its state by
    // colour alone, so the exact text3 value must come through.
    EXPECT_EQ(glyphs[0].color0, ui::palette.text3);
}

TEST_F(Widgets, IconButtonShowsItsTooltipWhileHovered) {
    pointAt(20, 20);
    bool clicked = false;
    auto draw = [&] {
        clicked =
            ui::iconButton("gear", text::icon::Settings, "Settings", true, {10, 10}, {32, 32});
    };
    // The tooltip does not have to show at once: 50 frames give it about 0.83 s of hovering to
    // appear.
    for (int i = 0; i < 50; ++i) frame(draw);
    EXPECT_EQ(ui::ctx.tooltip.text, "Settings");
    EXPECT_FALSE(instancesOf(gfx::InstanceKind::Shadow).empty());
    leftDown();
    frame(draw);
    leftUp();
    frame(draw);
    EXPECT_TRUE(clicked);
}

// --- choice controls ---

class Choice : public Widgets {
protected:
    // The switch knob's centre x from its fill (the last Rect before any ring).
    static float knobCentre() {
        // A switch emits its track first and its knob second, so index 1 is the knob whether or
        // not a focus ring follows. With fewer than two rects the check fails and 0 is returned.
        std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
        EXPECT_GE(rects.size(), 2u);
        return rects.size() < 2 ? 0 : (rects[1].rect[0] + rects[1].rect[2]) / 2;
    }
};

TEST_F(Choice, SwitchFirstShownOnSitsAtTheRightAndGlidesWhenFlipped) {
    bool on = true;
    auto draw = [&] { ui::toggle("sw", on, true, {0, 0}, {200, 30}); };
    frame(draw);
    // Track at x 162; knob centre at 162 + 3 + 8 + 1 x (38 - 6 - 16).
    EXPECT_FLOAT_EQ(knobCentre(), 189);
    // A switch seen for the first time starts at its resting place, so no animation may be running
    // yet.
    EXPECT_FALSE(ui::ctx.animating);
    pointAt(180, 15);
    frame(draw);
    leftDown();
    frame(draw);
    leftUp();
    bool flipped = false;
    frame([&] { flipped = ui::toggle("sw", on, true, {0, 0}, {200, 30}); });
    EXPECT_TRUE(flipped);
    EXPECT_FALSE(on);
    EXPECT_TRUE(ui::ctx.animating);
    pointerLeaves();
    float lowest = 1e9f;
    int frames = 0;
    // The loop runs until the spring stops and keeps the smallest centre seen, which is how the
    // overshoot is caught. The limit of 600 frames ends the test if the spring never settles. The
    // resting centre when off is 162 + 3 + 8 = 173.
    do {
        frame(draw);
        lowest = std::min(lowest, knobCentre());
    } while (ui::ctx.animating && ++frames < 600);
    EXPECT_LT(frames, 120);
    EXPECT_LT(lowest, 173.0f);  // overshoots past the left end (damping 0.70)
    EXPECT_FLOAT_EQ(knobCentre(), 173);
}

TEST_F(Choice, PressedKnobGrowsAndTravelsLess) {
    bool on = true;
    pointAt(180, 15);
    auto draw = [&] { ui::toggle("sw", on, true, {0, 0}, {200, 30}); };
    frame(draw);
    frame(draw);
    leftDown();
    for (int i = 0; i < 60; ++i) frame(draw);
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_GE(rects.size(), 2u);
    // The knob grows from 16 to 17.92, a factor of 1.12. Its centre moves to 188.04, so its right
    // edge stays at 197, still 3 pixels from the end of the track.
    EXPECT_NEAR(rects[1].rect[2] - rects[1].rect[0], 17.92f, 1e-3);
    EXPECT_NEAR(knobCentre(), 162 + 3 + 17.92f / 2 + (38 - 6 - 17.92f), 1e-3);
}

TEST_F(Choice, ReducedMotionLandsTheSwitchAtOnce) {
    bool on = false;
    frame([&] { ui::toggle("sw", on, true, {0, 0}, {200, 30}); });
    on = true;  // changed from outside
    platform::input.reduceMotion = true;
    frame([&] { ui::toggle("sw", on, true, {0, 0}, {200, 30}); });
    EXPECT_FLOAT_EQ(knobCentre(), 189);
    EXPECT_FALSE(ui::ctx.animating);
}

TEST_F(Choice, SegmentedClicksChangeTheIndexAndTheHighlightGlides) {
    const std::string_view options[] = {"Light", "Dark", "System"};
    int selected = 0;
    bool changed = false;
    auto draw = [&] {
        changed = ui::segmented("theme", options, selected, true, {0, 0}, {300, 36});
    };
    frame(draw);
    // The track is the first Rect and the highlight the second. Each of the three segments is 100
    // wide and the highlight is inset by 3, so it rests at 3 for index 0 and at 2 x 100 + 3 = 203
    // for index 2.
    auto thumbX = [] { return instancesOf(gfx::InstanceKind::Rect)[1].rect[0]; };
    EXPECT_FLOAT_EQ(thumbX(), 3);
    // Clicking the selected segment changes nothing.
    pointAt(50, 18);
    frame(draw);
    leftDown();
    frame(draw);
    leftUp();
    frame(draw);
    EXPECT_FALSE(changed);
    EXPECT_EQ(selected, 0);
    pointAt(250, 18);
    frame(draw);
    leftDown();
    frame(draw);
    leftUp();
    frame(draw);
    EXPECT_TRUE(changed);
    EXPECT_EQ(selected, 2);
    EXPECT_LT(thumbX(), 50);  // the spring has only begun to move
    for (int i = 0; i < 120 && ui::ctx.animating; ++i) frame(draw);
    EXPECT_FLOAT_EQ(thumbX(), 203);
}

TEST_F(Choice, SegmentedWithNoOptionsDrawsTrackAndHighlight) {
    int selected = 0;
    // Starts as true so that the false checked below can only have come from the call.
    bool changed = true;
    frame([&] { changed = ui::segmented("empty", {}, selected, true, {0, 0}, {200, 30}); });
    EXPECT_FALSE(changed);
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 2u);
    // With no options the highlight is sized as if there were one segment spanning the control:
    // 200 - 6 = 194.
    EXPECT_FLOAT_EQ(rects[1].rect[2] - rects[1].rect[0], 194);  // w - 6s
}

TEST_F(Choice, SameOptionTextSharesOneId) {
    const std::string_view options[] = {"Same", "Same"};
    int selected = 0;
    frame([&] { ui::segmented("dup", options, selected, true, {0, 0}, {200, 30}); });
    // Option ids are made from the option text inside the control's own id scope, so the same
    // lookup is rebuilt here. Equal texts give one shared state entry, yet each option is still
    // added to the focus list.
    ui::pushId("dup");
    const ui::Id id = ui::idOf("Same");
    ui::popId();
    EXPECT_EQ(ui::widgetStates.count(id), 1u);
    EXPECT_EQ(ui::ctx.focusables.size(), 2u);
    EXPECT_EQ(ui::ctx.focusables[0], ui::ctx.focusables[1]);
}

TEST_F(Choice, OptionRowTitleRoleDependsOnTheDescription) {
    auto titleGlyphs = [&](std::string_view description) {
        frame([&] {
            ui::choiceRow("row", "Portable", description, {0, 0}, {400, 56}, false, true);
        });
        std::vector<gfx::Instance> glyphs = instancesOf(gfx::InstanceKind::Glyph);
        // The title's eight glyphs come first, so cutting the list here drops those of the
        // description.
        glyphs.resize(8);  // "Portable"
        return glyphs;
    };
    auto drawn = [&](FontRole role, float centreY) {
        frame([&] {
            text::draw(role, ui::palette.text, "Portable", 14.5f, 44,
                       ui::centredBaseline(role, 14.5f, centreY), 0);
        });
        return instancesOf(gfx::InstanceKind::Glyph);
    };
    auto same = [](const std::vector<gfx::Instance>& a, const std::vector<gfx::Instance>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (int k = 0; k < 4; ++k) {
                // The boxes show that position and size match, and the texture coordinates show
                // that the same glyph images were used, which is what tells the two font roles
                // apart. Colour is not compared.
                if (a[i].rect[k] != b[i].rect[k] || a[i].uv[k] != b[i].uv[k]) return false;
            }
        }
        return true;
    };
    // Without a description the title is centred in the row, at 56 / 2 = 28. With one it moves up
    // to 19 and changes to the Strong role.
    EXPECT_TRUE(same(titleGlyphs(""), drawn(FontRole::Body, 28)));
    EXPECT_TRUE(same(titleGlyphs("Keep everything in one folder"), drawn(FontRole::Strong, 19)));
}

TEST_F(Choice, OptionRowDotGrowsWithTheSelection) {
    frame([] { ui::choiceRow("row", "A", "", {0, 0}, {400, 56}, true, true); });
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    // Background, ring, dot of radius 4.5s around (22s, h / 2).
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_FLOAT_EQ(rects[2].rect[0], 22 - 4.5f);
    EXPECT_FLOAT_EQ(rects[2].rect[3], 28 + 4.5f);
    EXPECT_EQ(rects[1].border_color, ui::palette.accent);
    // One frame after deselecting, the animation must still be running: the dot shrinks over time
    // instead of vanishing.
    frame([] { ui::choiceRow("row", "A", "", {0, 0}, {400, 56}, false, true); });
    EXPECT_TRUE(ui::ctx.animating);
}

// A disabled switch, option row or segmented control is drawn at half
// opacity, everything of it; enabled it draws something fully opaque.
TEST_F(Choice, DisabledChoiceControlsAreDrawnAtHalfOpacity) {
    const std::string_view options[] = {"One", "Two"};
    struct Row {
        const char* what;
        std::function<void(bool enabled)> draw;
    } rows[] = {
        {"switch on",
         [](bool enabled) {
             bool on = true;
             ui::toggle("sw", on, enabled, {0, 0}, {200, 30});
         }},
        {"switch off",
         [](bool enabled) {
             bool on = false;
             ui::toggle("sw", on, enabled, {0, 0}, {200, 30});
         }},
        {"option row",
         [](bool enabled) {
             ui::choiceRow("row", "Portable", "Beside the game", {0, 0}, {400, 56}, true, enabled);
         }},
        {"segmented",
         [&](bool enabled) {
             int selected = 1;
             ui::segmented("seg", options, selected, enabled, {0, 0}, {300, 36});
         }},
    };
    // Takes the highest alpha over all instances and all three of their colours, so a single part
    // left at full opacity is enough to fail the disabled case.
    const auto strongest = [] {
        unsigned alpha = 0;
        for (const gfx::Instance& i : gfx::drawList.main)
            for (std::uint32_t c : {i.color0, i.color1, i.border_color})
                alpha = std::max(alpha, unsigned(c >> 24));
        return alpha;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        frame([&] { r.draw(true); });
        EXPECT_EQ(strongest(), 255u);
        frame([&] { r.draw(false); });
        // Half of 255 is 127.5, so 128 allows for rounding up. The check for more than 0 rules out
        // a control that passes by drawing nothing.
        EXPECT_LE(strongest(), 128u);
        EXPECT_GT(strongest(), 0u);
    }
}

TEST_F(Widgets, CardStripeIsClippedToTheCard) {
    // An accent colour of 0 means no stripe, so only the card's background is emitted.
    frame([] { ui::card(0, 0, {10, 10}, {300, 200}); });
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].color1, ui::palette.surface2);
    EXPECT_EQ(rects[0].color0, ui::mixColor(ui::palette.surface2, 0xFFFFFFFF, 0.025f));
    frame([] { ui::card(0, 0xFF00FF00, {10, 10}, {300, 200}); });
    rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 2u);
    const gfx::Instance& stripe = rects[1];
    EXPECT_FLOAT_EQ(stripe.rect[2] - stripe.rect[0], 3);
    // The clip is the card's own rectangle, with its bottom at 10 + 200 = 210. Only radii 0 and 3,
    // the left corners, are rounded, because the stripe runs down the left edge.
    EXPECT_EQ(stripe.clip[0], 10);
    EXPECT_EQ(stripe.clip[3], 210);
    EXPECT_EQ(stripe.radii[0], 12);
    EXPECT_EQ(stripe.radii[1], 0);
    EXPECT_EQ(stripe.radii[2], 0);
    EXPECT_EQ(stripe.radii[3], 12);
}

TEST_F(Widgets, PillTintsItsColour) {
    EXPECT_EQ(ui::pillWidth("READY"),
              std::ceil(text::measure(FontRole::Strong, "READY", 11.5f) + 18));
    frame([] { ui::pill("READY", 0xFF3DDBC6, {0, 0}, {80, 22}); });
    std::vector<gfx::Instance> rects = instancesOf(gfx::InstanceKind::Rect);
    ASSERT_EQ(rects.size(), 1u);
    // The fill keeps the colour's 3DDBC6 and replaces its alpha with 0x29, which is 41 of 255 or
    // about 16 %. The text keeps the full colour.
    EXPECT_EQ(rects[0].color0, 0x293DDBC6u);
    EXPECT_EQ(rects[0].radii[0], 11);
    EXPECT_EQ(instancesOf(gfx::InstanceKind::Glyph)[0].color0, 0xFF3DDBC6u);
}

TEST_F(Widgets, BadInputDrawsWithoutCrashing) {
    const float nan = std::nanf("");
    const std::string huge(100000, 'W');
    // An index far beyond the two options given below. It lives outside the frame body, so
    // whatever segmented leaves in it is passed in again on the next frame.
    int selected = 1 << 30;
    bool on = false;
    pointAt(10, 10);
    // Repeating the frame feeds state stored from NaN sizes back into the widgets, which a single
    // frame would not do.
    for (int i = 0; i < 3; ++i) {
        frame([&] {
            ui::button(huge, ui::ButtonStyle::Primary, 0, true, FontRole::Strong, {0, 0},
                       {nan, nan}, 0, huge);
            ui::button("", ui::ButtonStyle::Ghost, 0, true, FontRole::Strong, {0, 0}, {0, 0});
            ui::textInBox(FontRole::Body, 0xFFFFFFFF, huge, ui::Align::Centre, nan, {nan, 0},
                          {100, nan});
            ui::paragraph(FontRole::Body, 0xFFFFFFFF, huge, 14, {0, 0}, nan, nan);
            const std::string_view opts[] = {"a", "b"};
            ui::segmented("seg", opts, selected, true, {0, 0}, {nan, 30});
            ui::toggle("sw", on, true, {0, 0}, {nan, nan});
            ui::choiceRow("row", huge, huge, {0, 0}, {nan, 40}, true, true);
            // Neither byte is valid UTF-8 here: 80 is a continuation byte with no lead, and C3 is
            // a lead byte with nothing after it.
            ui::capsLabel(0xFFFFFFFF, "\x80\xC3", 0, 0);
        });
    }
    // No drawn value is checked. The test passes if every call returns and each frame ends with
    // its stacks balanced, which frame() checks itself.
    SUCCEED();
}

}  // namespace
