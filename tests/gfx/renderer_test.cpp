// The renderer's life cycle, targets, uploads and failure paths on lavapipe,
// with the validation layer on (the fixture fails a test on any message).
#include "fixtures/test_files.h"
#include "i18n/i18n.h"
#include "renderer_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using rendertest::RendererTest;

// The comparison is exact, with no tolerance, and alpha must be 255 everywhere. It suits only
// pictures of one flat colour.
bool allPixels(const std::vector<std::uint8_t>& px, std::uint8_t r, std::uint8_t g,
               std::uint8_t b) {
    // frame() returns an empty vector when nothing could be read back. Without this line the loop
    // would run zero times and a skipped frame would pass as a match.
    if (px.empty()) return false;
    for (std::size_t i = 0; i < px.size(); i += 4)
        if (px[i] != r || px[i + 1] != g || px[i + 2] != b || px[i + 3] != 255) return false;
    return true;
}

// The width is that of the frame that was read, not always the fixture's kWidth. At width 64 the
// pixel (15, 15) starts at byte (15 * 64 + 15) * 4 = 3900. Nothing checks the bounds, so the
// caller first makes sure that the frame has its full size.
std::uint8_t redAt(const std::vector<std::uint8_t>& px, int width, int x, int y) {
    return px[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
}

// Every start-up error the tests can provoke reaches the user in Spanish too.
void expectSpanish(const std::string& english) {
    i18n::setLanguage(i18n::Spanish);
    std::string spanish = i18n::translate(english);
    // The language is global state. It goes back to English before the checks, because the tests
    // compare later errors with their English wording.
    i18n::setLanguage(i18n::English);
    EXPECT_NE(spanish, english);
    // A leftover English article betrays a message of which only a part was translated, which the
    // inequality alone would let through.
    EXPECT_EQ(spanish.find(" the "), std::string::npos) << spanish;
}

// An empty dirty rectangle is stored inside out: the minimum at the atlas side, the maximum at 0.
// Taking the minimum and maximum with a first change then yields just that change: with side 1024,
// adding x 10 to 14 gives min(1024, 10) = 10 and max(0, 14) = 14.
bool glyphAtlasClean() {
    const text::GlyphAtlas& a = text::glyphAtlas;
    return a.dirtyX0 == a.size && a.dirtyY0 == a.size && a.dirtyX1 == 0 && a.dirtyY1 == 0;
}

TEST_F(RendererTest, EmptyListClearsToTheClearColourWithRedInTheLowByte) {
    startOffscreen();
    // The three colour bytes differ, so a swapped channel shows: 0xFF332211 holds red 0x11 in the
    // low byte, then green 0x22, blue 0x33 and alpha 0xFF.
    EXPECT_TRUE(allPixels(frame(0xFF332211u), 0x11, 0x22, 0x33));
    EXPECT_EQ(gfx::renderInfo.instances, 0);
    EXPECT_EQ(gfx::renderInfo.drawCalls, 0);
}

TEST_F(RendererTest, IdentifiesTheCpuDeviceAndStoresAtLeastOnePixel) {
    std::string error;
    // Both a zero and a negative side are raised to 1, since Vulkan images cannot have an empty
    // extent.
    ASSERT_TRUE(gfx::initRenderer(nullptr, 0, -5, error)) << error;
    EXPECT_EQ(gfx::renderer.width, 1);
    EXPECT_EQ(gfx::renderer.height, 1);
    EXPECT_TRUE(gfx::renderInfo.cpuDevice);
    EXPECT_NE(gfx::renderInfo.deviceName.find("llvmpipe"), std::string::npos);
    EXPECT_EQ(gfx::renderInfo.apiVersion.rfind("Vulkan 1.", 0), 0u) << gfx::renderInfo.apiVersion;
    gfx::destroyRenderer();
    gfx::destroyRenderer();  // twice is safe
    EXPECT_EQ(gfx::renderer.device, VK_NULL_HANDLE);
}

// The variants made in the background at start are still being made when a
// run that fails at once ends the renderer: the end waits for them, and the
// device goes with every pipeline destroyed (the layer says so otherwise).
TEST_F(RendererTest, EndingRightAfterTheStartWaitsForTheVariantsBeingMade) {
    // Whether a background pipeline is still unfinished at the destroy depends on timing, so the
    // start and the end are repeated, each round with a new device.
    for (int round = 0; round < 3; ++round) {
        std::string error;
        ASSERT_TRUE(gfx::initRenderer(nullptr, 8, 8, error)) << error;
        gfx::destroyRenderer();
        EXPECT_EQ(gfx::renderer.device, VK_NULL_HANDLE);
        for (VkPipeline pipeline : gfx::renderer.pipelines) EXPECT_EQ(pipeline, VK_NULL_HANDLE);
    }
}

TEST_F(RendererTest, DeviceNamedInTheEnvironmentIsChosen) {
    testfiles::EnvGuard env({"PCT_LAUNCHER_VK_DEVICE"});
    ::setenv("PCT_LAUNCHER_VK_DEVICE", "llvmpipe", 1);
    // The variable has to be set before this call, and SetUp has already cleared it. Lavapipe is
    // the only driver here; the ranking among several devices is tested through deviceScore
    // further down.
    startOffscreen();
    EXPECT_NE(gfx::renderInfo.deviceName.find("llvmpipe"), std::string::npos);
}

TEST_F(RendererTest, FrameCountersReadBackAndTheGlyphUpload) {
    startOffscreen();
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    // The target exists from the start, but reading needs a rendered frame, so this must fail
    // instead of handing out undefined pixels.
    EXPECT_FALSE(gfx::readPixels(px, w, h));  // no frame yet
    gfx::fillRect(0xFF0000FFu, {10, 10}, {20, 20}, {});
    gfx::fillRect(0xFF00FF00u, {40, 10}, {10, 10}, {});
    px = frame(0xFF000000u);
    ASSERT_EQ(px.size(), std::size_t(kWidth) * kHeight * 4);
    EXPECT_EQ(redAt(px, kWidth, 15, 15), 255);
    EXPECT_EQ(gfx::renderInfo.instances, 2);
    // Both rectangles go out as instances of a single draw.
    EXPECT_EQ(gfx::renderInfo.drawCalls, 1);
    // The first frame uploads the whole glyph atlas and the instances.
    EXPECT_EQ(gfx::renderInfo.uploadedBytes, 1024u * 1024u + 2 * 96);
    EXPECT_TRUE(glyphAtlasClean());

    // A later frame uploads only the dirty rectangle.
    text::GlyphAtlas& a = text::glyphAtlas;
    // The maximum edges are exclusive, so this marks 14 - 10 = 4 columns and 23 - 20 = 3 rows. The
    // next frame sends 12 bytes of atlas and 96 of instance, 108 in all.
    a.dirtyX0 = 10, a.dirtyY0 = 20, a.dirtyX1 = 14, a.dirtyY1 = 23;
    gfx::beginDrawList(kWidth, kHeight);
    gfx::fillRect(0xFF0000FFu, {10, 10}, {20, 20}, {});
    frame(0xFF000000u);
    EXPECT_EQ(gfx::renderInfo.uploadedBytes, 4u * 3u + 96);
    EXPECT_TRUE(glyphAtlasClean());
}

// Pixels of a 10-bit format cannot be handed out byte for byte as RGBA8.
TEST_F(RendererTest, ReadBackRefusesATenBitTarget) {
    startOffscreen();
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    ASSERT_FALSE(frame(0xFF000000u).empty());
    // render() is called directly because frame() would also present, and the read-back below
    // needs a frame that is rendered but not yet presented.
    gfx::render(0xFF000000u, kWidth, kHeight);
    ASSERT_TRUE(gfx::renderer.frameRendered);
    std::vector<std::uint8_t> px;
    int w = -1, h = -1;
    for (VkFormat format :
         {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_A2R10G10B10_UNORM_PACK32}) {
        // Only the recorded format changes; the image behind it stays as it was made. That is
        // enough to reach the refusal, and it has to be put back before the frame is presented.
        gfx::renderer.format = format;
        EXPECT_FALSE(gfx::readPixels(px, w, h)) << format;
        EXPECT_TRUE(px.empty());
        // A refused read leaves the caller's width and height untouched.
        EXPECT_EQ(w, -1);
    }
    gfx::renderer.format = VK_FORMAT_R8G8B8A8_UNORM;
    // The same pending frame reads well again, so the format alone caused the refusals.
    EXPECT_TRUE(gfx::readPixels(px, w, h));
    gfx::present(true);
}

TEST_F(RendererTest, TargetFollowsTheSizeAndZeroSizeSkips) {
    startOffscreen();
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    // The renderer was started at 64 x 48. Asking for another size in render() is what makes the
    // target follow.
    std::vector<std::uint8_t> px = frame(0xFF000000u, 32, 16);
    EXPECT_EQ(px.size(), 32u * 16u * 4u);
    EXPECT_EQ(gfx::renderer.width, 32);

    gfx::render(0xFF000000u, 0, 16);
    // The flag has to drop even though the frame before succeeded, or readPixels would hand out
    // that older picture as the current one.
    EXPECT_FALSE(gfx::renderer.frameRendered);
    int w, h;
    EXPECT_FALSE(gfx::readPixels(px, w, h));
    // Presenting after a skipped frame must do no harm, because a caller's loop presents whether
    // or not anything was drawn.
    gfx::present(true);
}

TEST_F(RendererTest, TargetsBeyondTheDeviceLimitsAreRefused) {
    std::string error;
    // One pixel over the limit on one side is enough for a refusal, and the message has to name
    // both the size asked for and the limit.
    EXPECT_FALSE(gfx::initRenderer(nullptr, 16385, 1, error));
    EXPECT_NE(error.find("16385 x 1"), std::string::npos) << error;
    EXPECT_NE(error.find("16384"), std::string::npos) << error;
    expectSpanish(error);

    startOffscreen();
    // The sizes below are chosen around this limit: 16385 is one too many and 16384 just fits. On
    // a device with another limit they would test nothing.
    ASSERT_EQ(gfx::renderer.maxTargetSide, 16384u);
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    EXPECT_TRUE(frame(0xFF000000u, 2, 16385).empty());  // skipped, not drawn
    EXPECT_EQ(gfx::renderInfo.drawCalls, 0);
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    std::vector<std::uint8_t> px = frame(0xFF000000u, 16384, 1);  // a long thin target is fine
    ASSERT_EQ(px.size(), 16384u * 4u);
    EXPECT_EQ(px[0], 255);
    // The last pixel lies far outside the 8-pixel rectangle, so it shows the clear colour and
    // proves that the row was read to its end.
    EXPECT_EQ(px[16383 * 4], 0);
}

TEST_F(RendererTest, NoGlyphAtlasMeansNoImageAndOnlyTheClear) {
    // Assigning a new value keeps the object's address, so gfx::glyphTexture still points at it
    // and the renderer sees an atlas of side 0. This comes before the start, so no atlas image
    // exists from an earlier frame.
    text::glyphAtlas = text::GlyphAtlas{};  // side 0
    startOffscreen();
    gfx::fillRect(0xFF0000FFu, {0, 0}, {64, 48}, {});
    EXPECT_TRUE(allPixels(frame(0xFF000000u), 0, 0, 0));
    EXPECT_EQ(gfx::renderer.atlasImage, VK_NULL_HANDLE);
    // The rectangle needs no glyph, yet it is left out too: without an atlas image the whole list
    // is skipped.
    EXPECT_EQ(gfx::renderInfo.drawCalls, 0);
}

TEST_F(RendererTest, FailedGlyphAtlasImageDrawsTheClearAndKeepsTheDirtyRectangle) {
    startOffscreen();
    // The hook makes the creation of images in this format fail, which is the glyph atlas's format
    // of one byte a texel.
    gfx::rendererTestHooks.failImageFormat = VK_FORMAT_R8_UNORM;
    text::GlyphAtlas& a = text::glyphAtlas;
    // These edges are neither the clean state nor the whole atlas, so a renderer that reset or
    // widened the rectangle after the failure would be caught.
    a.dirtyX0 = 5, a.dirtyY0 = 6, a.dirtyX1 = 7, a.dirtyY1 = 8;
    gfx::fillRect(0xFF0000FFu, {0, 0}, {64, 48}, {});
    EXPECT_TRUE(allPixels(frame(0xFF000000u), 0, 0, 0));
    EXPECT_EQ(gfx::renderInfo.uploadedBytes, 0u);
    EXPECT_EQ(a.dirtyX0, 5);
    EXPECT_EQ(a.dirtyX1, 7);

    // No image is created with the undefined format, so this value turns the hook off.
    gfx::rendererTestHooks.failImageFormat = VK_FORMAT_UNDEFINED;
    gfx::fillRect(0xFF0000FFu, {0, 0}, {64, 48}, {});
    std::vector<std::uint8_t> px = frame(0xFF000000u);
    EXPECT_TRUE(allPixels(px, 255, 0, 0));
    EXPECT_TRUE(glyphAtlasClean());
}

TEST_F(RendererTest, FailedStagingOnAFreshAtlasStillLeavesItSampleable) {
    // A glyph whose coverage is in the atlas but cannot be uploaded yet.
    text::GlyphAtlas& a = text::glyphAtlas;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) a.pixels[std::size_t(y) * 1024 + x] = 255;
    startOffscreen();
    // The new atlas image gets no copy, yet the glyph still samples it. It must be moved to a
    // readable layout all the same, or the validation layer reports and TearDown fails the test.
    gfx::rendererTestHooks.failStaging = true;
    gfx::drawGlyphQuad({0, 0, 8, 8}, 0xFFFFFFFFu, {4, 4}, {8, 8}, 0);
    std::vector<std::uint8_t> px = frame(0xFF000000u);
    EXPECT_TRUE(allPixels(px, 0, 0, 0));  // sampled as no coverage, without validation errors
    EXPECT_EQ(gfx::renderInfo.instances, 1);
    EXPECT_EQ(a.dirtyX1, 1024);  // kept for the next frame

    gfx::rendererTestHooks.failStaging = false;
    gfx::drawGlyphQuad({0, 0, 8, 8}, 0xFFFFFFFFu, {4, 4}, {8, 8}, 0);
    px = frame(0xFF000000u);
    // The glyph covers pixels 4 to 11 each way, so (8, 8) lies well inside it, and full coverage
    // in white gives 255.
    EXPECT_EQ(redAt(px, kWidth, 8, 8), 255);
    EXPECT_TRUE(glyphAtlasClean());
}

// The renderer compares generations to notice new pixels, so the counter has to rise with each
// fill. SetUp resets the atlas, so the first fill in a test gives generation 1.
void fillImageAtlas(std::uint32_t colour) {
    gfx::ImageAtlas& atlas = gfx::imageAtlas;
    atlas.size = 16;
    atlas.pixels.assign(16 * 16, colour);
    atlas.generation += 1;
}

TEST_F(RendererTest, ImageAtlasIsUploadedPerGeneration) {
    fillImageAtlas(0xFF00FF00u);
    startOffscreen();
    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {64, 48}, 1);
    EXPECT_TRUE(allPixels(frame(0xFF000000u), 0, 255, 0));
    // The image atlas takes four bytes a texel: 1048576 for the glyph atlas, 1024 for the 16 x 16
    // image and 96 for the instance make 1049696.
    EXPECT_EQ(gfx::renderInfo.uploadedBytes, 1024u * 1024u + 16u * 16u * 4u + 96u);
    EXPECT_EQ(gfx::renderer.imageAtlasGeneration, 1);

    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {64, 48}, 1);
    frame(0xFF000000u);
    EXPECT_EQ(gfx::renderInfo.uploadedBytes, 96u);  // same generation: nothing re-sent

    fillImageAtlas(0xFFFF0000u);
    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {64, 48}, 1);
    // 0xFFFF0000 is blue, because red sits in the low byte.
    EXPECT_TRUE(allPixels(frame(0xFF000000u), 0, 0, 255));
    EXPECT_EQ(gfx::renderer.imageAtlasGeneration, 2);
}

TEST_F(RendererTest, FailedImageAtlasCopyDrawsNoImageAndRetries) {
    startOffscreen();  // the offscreen target is made before the hook
    fillImageAtlas(0xFF00FF00u);
    // The offscreen target has this format as well, so the hook set any earlier would make the
    // start itself fail.
    gfx::rendererTestHooks.failImageFormat = VK_FORMAT_R8G8B8A8_UNORM;
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {64, 48}, 1);
    std::vector<std::uint8_t> px = frame(0xFF000000u);
    EXPECT_EQ(gfx::renderInfo.instances, 1);  // the rect only
    EXPECT_EQ(redAt(px, kWidth, 2, 2), 255);
    // The + 1 picks green, the image's only colour. Pixel (30, 20) is outside the red rectangle,
    // so nothing else could have drawn there.
    EXPECT_EQ(px[(20 * kWidth + 30) * 4 + 1], 0);  // no image
    // The generation is recorded only after a copy that worked. Staying at 0, it differs from the
    // atlas's 1, and that makes the next frame try again.
    EXPECT_EQ(gfx::renderer.imageAtlasGeneration, 0);

    gfx::rendererTestHooks.failImageFormat = VK_FORMAT_UNDEFINED;
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    gfx::drawImage({0, 0, 1, 1}, nullptr, {0, 0}, {64, 48}, 1);
    px = frame(0xFF000000u);
    EXPECT_EQ(gfx::renderInfo.instances, 2);
    EXPECT_EQ(px[(20 * kWidth + 30) * 4 + 1], 255);
    EXPECT_EQ(gfx::renderer.imageAtlasGeneration, 1);
}

TEST_F(RendererTest, FenceTimeoutSkipsTheFrameWithoutReusingTheSlot) {
    startOffscreen();
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    // A frame slot's fence is worth waiting for only once work was submitted with it, so each of
    // the two slots is used before the timeout is forced.
    frame(0xFF000000u);
    frame(0xFF000000u);  // both slots submitted once
    gfx::rendererTestHooks.forceFenceTimeout = true;
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    EXPECT_TRUE(frame(0xFF000000u).empty());
    EXPECT_EQ(gfx::renderInfo.drawCalls, 0);
    gfx::rendererTestHooks.forceFenceTimeout = false;
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    // at() throws on an empty vector, so a frame that was still skipped fails the test instead of
    // reading past the end.
    EXPECT_EQ(frame(0xFF000000u).at(0), 255);
}

TEST_F(RendererTest, AFailedFramebufferOnResizeSkipsTheFrameAndTheNextRetries) {
    startOffscreen();
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    ASSERT_FALSE(frame(0xFF000000u).empty());
    gfx::rendererTestHooks.failFramebuffer = true;
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    // The new size is what forces new framebuffers. At the old size the existing ones would serve
    // and the hook would have no effect.
    EXPECT_TRUE(frame(0xFF000000u, 32, 16).empty());
    // A resize that fails halfway leaves no images at all, not a partly built set, so the next
    // render starts afresh.
    EXPECT_TRUE(gfx::renderer.images.empty());
    gfx::rendererTestHooks.failFramebuffer = false;
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    std::vector<std::uint8_t> px = frame(0xFF000000u, 32, 16);
    ASSERT_EQ(px.size(), 32u * 16u * 4u);
    EXPECT_EQ(redAt(px, 32, 2, 2), 255);
}

TEST_F(RendererTest, LostDeviceIsRebuiltAtPresent) {
    startOffscreen();
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    frame(0xFF000000u);
    VkDevice before = gfx::renderer.device;
    // The loss is only marked, not provoked. render() has to cope with the mark, and present()
    // does the rebuilding.
    gfx::markDeviceLost();
    gfx::render(0xFF000000u, kWidth, kHeight);
    gfx::present(true);
    EXPECT_NE(gfx::renderer.device, VK_NULL_HANDLE);
    EXPECT_FALSE(gfx::renderer.deviceLost);
    // The first frame left the atlas clean with this edge at 0. A new device has none of the old
    // image, so all of it must be sent again, as the byte count at the end confirms.
    EXPECT_EQ(text::glyphAtlas.dirtyX1, 1024);  // whole atlas marked for upload again
    (void)before;
    gfx::beginDrawList(kWidth, kHeight);
    gfx::fillRect(0xFF0000FFu, {0, 0}, {8, 8}, {});
    std::vector<std::uint8_t> px = frame(0xFF000000u);
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(gfx::renderInfo.uploadedBytes, 1024u * 1024u + 96u);
}

TEST_F(RendererTest, NonFiniteInstanceFieldsDrawNothingHarmful) {
    // Callers that build instances through addInstance write fields the draw
    // list does not check; the GPU must survive them.
    startOffscreen();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto kind : {gfx::InstanceKind::Rect, gfx::InstanceKind::Arc, gfx::InstanceKind::Glyph,
                      gfx::InstanceKind::Shadow}) {
        gfx::Instance* inst = gfx::addInstance(kind, {4, 4}, {20, 20}, 0);
        ASSERT_NE(inst, nullptr);
        inst->color0 = 0xFFFFFFFFu;
        for (float& v : inst->uv) v = nan;
        for (float& v : inst->params) v = nan;
        inst->radii[0] = std::numeric_limits<float>::infinity();
    }
    // Only completion is checked, not the picture: a skipped frame would come back empty.
    EXPECT_EQ(frame(0xFF000000u).size(), std::size_t(kWidth) * kHeight * 4);
}

TEST_F(RendererTest, HostBufferGrowsByDoublingFrom64KiB) {
    startOffscreen();
    gfx::HostBuffer b;
    ASSERT_TRUE(b.reserve(100, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    EXPECT_EQ(b.capacity, 65536u);
    // A request that just fits must not grow the buffer.
    ASSERT_TRUE(b.reserve(65536, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    EXPECT_EQ(b.capacity, 65536u);
    ASSERT_TRUE(b.reserve(200000, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT));
    // Doubling goes from 65536 to 131072, still below 200000, and then to 262144.
    EXPECT_EQ(b.capacity, 262144u);
    EXPECT_NE(b.mapped, nullptr);
    // The buffer belongs to this test and not to the renderer, so it has to go before TearDown
    // destroys the device it was made from.
    b.destroy();
}

TEST(RendererChoices, SwapchainImageCount) {
    // In Vulkan a maximum of 0 means no upper limit. At least two images are wanted, so a minimum
    // of 1 gives 2; larger minimums are taken as they are, and the maximum wins when it is lower,
    // as in 3 and 2 giving 2.
    const struct {
        std::uint32_t min, max, want;
    } cases[] = {{1, 0, 2}, {3, 0, 3}, {3, 2, 2}, {2, 8, 2}};
    for (const auto& c : cases) {
        VkSurfaceCapabilitiesKHR caps{};
        caps.minImageCount = c.min;
        caps.maxImageCount = c.max;
        EXPECT_EQ(gfx::swapchainImageCount(caps), c.want) << c.min << " " << c.max;
    }
}

TEST(RendererChoices, DeviceScoreRanksIntegratedFirstAndTheNamedOneAboveAll) {
    testfiles::EnvGuard env({"PCT_LAUNCHER_VK_DEVICE"});
    ::unsetenv("PCT_LAUNCHER_VK_DEVICE");
    auto device = [](VkPhysicalDeviceType type, const char* name) {
        VkPhysicalDeviceProperties p{};
        p.deviceType = type;
        // The structure starts zeroed and the copy stops one byte short, so the name is terminated
        // whatever its length.
        std::strncpy(p.deviceName, name, sizeof p.deviceName - 1);
        return p;
    };
    auto integrated = device(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, "Iris");
    auto discrete = device(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, "Radeon RX");
    auto cpu = device(VK_PHYSICAL_DEVICE_TYPE_CPU, "llvmpipe");
    EXPECT_EQ(gfx::deviceScore(integrated), 4);
    EXPECT_EQ(gfx::deviceScore(discrete), 3);
    EXPECT_EQ(gfx::deviceScore(device(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, "v")), 2);
    EXPECT_EQ(gfx::deviceScore(cpu), 1);
    EXPECT_EQ(gfx::deviceScore(device(VK_PHYSICAL_DEVICE_TYPE_OTHER, "x")), 0);
    ::setenv("PCT_LAUNCHER_VK_DEVICE", "Radeon", 1);
    // Part of the name is enough: "Radeon" matches "Radeon RX" and lifts it to 100, while a device
    // that doesn't match keeps the score of its type.
    EXPECT_EQ(gfx::deviceScore(discrete), 100);
    EXPECT_EQ(gfx::deviceScore(integrated), 4);
    ::setenv("PCT_LAUNCHER_VK_DEVICE", "radeon", 1);  // case-sensitive
    // A name that matches nothing excludes no device; the discrete one falls back to its usual 3.
    EXPECT_EQ(gfx::deviceScore(discrete), 3);
    ::setenv("PCT_LAUNCHER_VK_DEVICE", "", 1);
    EXPECT_EQ(gfx::deviceScore(cpu), 1);
}

TEST(RendererDebugMode, OnlyANonEmptyValueNotStartingWithZeroTurnsItOn) {
    testfiles::EnvGuard env({"PCT_LAUNCHER_VK_DEBUG"});
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false},
                 {"00", false},    {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        if (c.value)
            ::setenv("PCT_LAUNCHER_VK_DEBUG", c.value, 1);
        else
            ::unsetenv("PCT_LAUNCHER_VK_DEBUG");
        // Streaming a null char pointer is undefined behaviour, so the unset case prints a word of
        // its own.
        EXPECT_EQ(gfx::debugModeRequested(), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(RendererTest, MissingValidationLayerWarnsOnceAndStillCreates) {
    testfiles::TempDir empty("layers");
    testfiles::EnvGuard env({"VK_LAYER_PATH"});
    ::setenv("VK_LAYER_PATH", empty.path.c_str(), 1);
    std::string error;
    // startOffscreen() cannot be used here because it asserts that validation is on. SetUp asked
    // for debug mode, and the empty layer directory leaves the loader nothing to find.
    ASSERT_TRUE(gfx::initRenderer(nullptr, 8, 8, error)) << error;
    EXPECT_FALSE(gfx::rendererTestHooks.validationEnabled);
    EXPECT_EQ(gfx::rendererTestHooks.validationWarnings, 1);
}

TEST_F(RendererTest, CreationErrorsNameWhatIsMissing) {
    std::string error;
    // loaderNames() gives access to the list itself, which outlives this test, so a copy is kept
    // to put back.
    std::vector<std::string> names = gfx::loaderNames();

    // forgetLoader() goes before each change of names, so the next start looks the library up anew
    // instead of keeping one already loaded.
    gfx::forgetLoader();
    gfx::loaderNames() = {"libhbt-no-such-vulkan.so.1"};
    // The failing starts use EXPECT, not ASSERT: an ASSERT would leave the test before the loader
    // names are restored and break the tests after it.
    EXPECT_FALSE(gfx::initRenderer(nullptr, 8, 8, error));
    EXPECT_EQ(error, "Vulkan isn't installed (libvulkan.so.1 not found): install your "
                     "distribution's Vulkan loader and driver (Debian / Ubuntu: libvulkan1 "
                     "mesa-vulkan-drivers)");
    expectSpanish(error);

    gfx::forgetLoader();
    gfx::loaderNames() = {"libm.so.6"};  // a library, but no Vulkan loader
    EXPECT_FALSE(gfx::initRenderer(nullptr, 8, 8, error));
    EXPECT_EQ(error, "libvulkan.so.1 has no vkGetInstanceProcAddr");
    expectSpanish(error);

    gfx::forgetLoader();
    gfx::loaderNames() = names;
    // No device offers this extension, so each one is turned down. This failure comes after the
    // instance was created, which is why the instance is checked below.
    gfx::rendererTestHooks.extraDeviceExtension = "VK_HBT_not_an_extension";
    EXPECT_FALSE(gfx::initRenderer(nullptr, 8, 8, error));
    EXPECT_EQ(error, "no Vulkan 1.1 device");
    expectSpanish(error);
    EXPECT_EQ(gfx::renderer.instance, VK_NULL_HANDLE);  // destroyed after the failure

    gfx::rendererTestHooks.extraDeviceExtension = nullptr;
    gfx::render(0xFF000000u, 8, 8);  // no device: nothing happens
    gfx::present(true);
    EXPECT_FALSE(gfx::renderer.frameRendered);
}

TEST_F(RendererTest, VulkanErrorTextNamesTheStepAndCode) {
    std::string error;
    gfx::setVulkanError(error, "vkCreateSampler", VK_ERROR_OUT_OF_HOST_MEMORY);
    // VK_ERROR_OUT_OF_HOST_MEMORY has the value -1. The step and the code vary from one error to
    // the next, so the translation has to work around them.
    EXPECT_EQ(error, "Vulkan: vkCreateSampler failed (-1)");
    expectSpanish(error);
}

}  // namespace
