#include "renderer_fixture.h"

namespace {

using rendertest::RendererTest;

TEST_F(RendererTest, ClearsToTheClearColourWithRedInTheLowByte) {
    startOffscreen();
    std::vector<std::uint8_t> px = frame(0xFF332211u);
    ASSERT_EQ(px.size(), std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i + 0], 0x11);
        ASSERT_EQ(px[i + 1], 0x22);
        ASSERT_EQ(px[i + 2], 0x33);
        ASSERT_EQ(px[i + 3], 255);
    }
    EXPECT_EQ(gfx::renderInfo.instances, 0);
    EXPECT_EQ(gfx::renderInfo.drawCalls, 0);
}

TEST_F(RendererTest, DrawsARect) {
    startOffscreen();
    gfx::fillRect(0xFF0000FFu, {10, 10}, {20, 20}, {});
    std::vector<std::uint8_t> px = frame(0xFF000000u);
    ASSERT_FALSE(px.empty());
    std::size_t i = (std::size_t(15) * kWidth + 15) * 4;
    EXPECT_EQ(px[i], 255);
    EXPECT_EQ(px[i + 1], 0);
    EXPECT_EQ(gfx::renderInfo.instances, 1);
}

}  // namespace
