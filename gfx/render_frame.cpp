// One frame: atlas uploads, the instance copy, one instanced draw, present and
// read-back.
#include "gfx/atlas_texture.h"
#include "gfx/draw_list.h"
#include "gfx/image_atlas.h"
#include "gfx/renderer_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gfx {

namespace {

constexpr std::uint64_t kFenceTimeoutNs = 1'000'000'000;
constexpr std::uint64_t kAcquireTimeoutNs = 250'000'000;

void waitIdleForRecreation() {
    vkDeviceWaitIdle(renderer.device);
    renderer.frames[0].submitted = false;
    renderer.frames[1].submitted = false;
}

void markGlyphAtlasDirty() {
    if (glyphTexture) glyphTexture->markAllDirty();
}

// The GPU copy was made for this side and generation of the atlas.
template <typename Texel>
bool copyIsCurrent(const AtlasTexture<Texel>& atlas, VkImage image, std::int32_t size,
                   std::int32_t generation) {
    return image && size == atlas.size && generation == atlas.generation;
}

// The atlas's dirty rectangle, kept inside the side the copy was made at
// (whatever its owner wrote); false when nothing is left to upload.
template <typename Texel>
bool dirtyRegion(const AtlasTexture<Texel>& atlas, std::int32_t side, std::int32_t& x0,
                 std::int32_t& y0, std::uint32_t& w, std::uint32_t& h) {
    x0 = std::max(atlas.dirtyX0, 0);
    y0 = std::max(atlas.dirtyY0, 0);
    const std::int32_t x1 = std::min(atlas.dirtyX1, side);
    const std::int32_t y1 = std::min(atlas.dirtyY1, side);
    if (x1 <= x0 || y1 <= y0) return false;
    if (atlas.pixels.size() < std::size_t(side) * std::size_t(side)) return false;
    w = std::uint32_t(x1 - x0);
    h = std::uint32_t(y1 - y0);
    return true;
}

// The region's rows, one after the other, into a staging buffer.
template <typename Texel>
void stageRegion(const AtlasTexture<Texel>& atlas, std::int32_t x0, std::int32_t y0,
                 std::uint32_t w, std::uint32_t h, void* staging) {
    auto* out = static_cast<Texel*>(staging);
    for (std::uint32_t row = 0; row < h; ++row)
        std::memcpy(out + std::size_t(row) * w,
                    atlas.pixels.data() + std::size_t(y0 + row) * std::size_t(atlas.size) + x0,
                    std::size_t(w) * sizeof(Texel));
}

void writeDescriptor(std::uint32_t binding, VkDescriptorType type, VkImageView view) {
    VkDescriptorImageInfo image{};
    image.sampler = renderer.sampler;
    image.imageView = view;
    image.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = renderer.descriptorSet;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(renderer.device, 1, &write, 0, nullptr);
}

// Binding 17 shows the image atlas when its GPU copy exists; otherwise any
// valid view (no Image instance is drawn then).
void bindImageAtlas() {
    VkImageView view = renderer.imageAtlasView ? renderer.imageAtlasView : renderer.atlasView;
    if (view) writeDescriptor(17, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, view);
}

void imageBarrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = srcAccess;
    b.dstAccessMask = dstAccess;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

// To TRANSFER_DST from the layout a sampled image is in (undefined while it
// was never written).
void toTransferDst(VkCommandBuffer cmd, VkImage image, bool fresh) {
    if (fresh)
        imageBarrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                     VK_PIPELINE_STAGE_TRANSFER_BIT);
    else
        imageBarrier(cmd, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                     VK_PIPELINE_STAGE_TRANSFER_BIT);
}

void toShaderRead(VkCommandBuffer cmd, VkImage image) {
    imageBarrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                 VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

void copyToImage(VkCommandBuffer cmd, VkBuffer buffer, VkImage image, std::int32_t x,
                 std::int32_t y, std::uint32_t w, std::uint32_t h) {
    VkBufferImageCopy region{};
    region.bufferRowLength = w;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {x, y, 0};
    region.imageExtent = {w, h, 1};
    vkCmdCopyBufferToImage(cmd, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// Records into a command buffer of its own from the current slot's pool,
// submits it and waits until the device is idle. The device must be idle
// before the call.
template <typename Record>
bool runOnce(Record record) {
    Renderer& r = renderer;
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = r.frames[r.frameIndex].commandPool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(r.device, &alloc, &cmd) != VK_SUCCESS) return false;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    record(cmd);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    VkResult result = vkQueueSubmit(r.queue, 1, &submit, VK_NULL_HANDLE);
    if (result == VK_SUCCESS) result = vkDeviceWaitIdle(r.device);
    if (result == VK_ERROR_DEVICE_LOST) r.deviceLost = true;
    vkFreeCommandBuffers(r.device, alloc.commandPool, 1, &cmd);
    return result == VK_SUCCESS;
}

// The whole image atlas, once per generation, in a submission of its own
// with a staging buffer that lives only as long as the copy (36 MiB at
// 3072). A failure leaves no GPU copy and the stored generation unchanged,
// so the next frame tries again; binding 17 then shows the glyph atlas and
// no Image instance is drawn.
void refreshImageAtlas() {
    Renderer& r = renderer;
    ImageAtlas& atlas = imageAtlas;
    if (atlas.size <= 0 || atlas.pixels.size() < std::size_t(atlas.size) * std::size_t(atlas.size))
        return;
    if (copyIsCurrent(atlas, r.imageAtlasImage, atlas.size, r.imageAtlasGeneration)) return;
    waitIdleForRecreation();
    destroyImage(r.imageAtlasImage, r.imageAtlasMemory, r.imageAtlasView);
    bool ok =
        createImage(VK_FORMAT_R8G8B8A8_UNORM, std::uint32_t(atlas.size), std::uint32_t(atlas.size),
                    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, r.imageAtlasImage,
                    r.imageAtlasMemory, r.imageAtlasView);
    atlas.markAllDirty();
    std::int32_t x0 = 0, y0 = 0;
    std::uint32_t w = 0, h = 0;
    dirtyRegion(atlas, atlas.size, x0, y0, w, h);
    const std::uint64_t bytes = std::uint64_t(w) * h * sizeof(std::uint32_t);
    HostBuffer staging;
    ok = ok && staging.reserve(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    if (ok) {
        stageRegion(atlas, x0, y0, w, h, staging.mapped);
        ok = runOnce([&](VkCommandBuffer cmd) {
            toTransferDst(cmd, r.imageAtlasImage, true);
            copyToImage(cmd, staging.buffer, r.imageAtlasImage, x0, y0, w, h);
            toShaderRead(cmd, r.imageAtlasImage);
        });
    }
    staging.destroy();
    if (ok) {
        r.imageAtlasGeneration = atlas.generation;
        atlas.clearDirty();
        renderInfo.uploadedBytes += bytes;
    } else {
        destroyImage(r.imageAtlasImage, r.imageAtlasMemory, r.imageAtlasView);
    }
    bindImageAtlas();
}

// Re-creates the glyph atlas's GPU image when the atlas changed side or
// generation. A side of 0, or no atlas, is no image.
void ensureGlyphAtlasImage() {
    Renderer& r = renderer;
    if (!glyphTexture || glyphTexture->size <= 0) return;
    GlyphTexture& atlas = *glyphTexture;
    if (copyIsCurrent(atlas, r.atlasImage, r.atlasSize, r.atlasGeneration)) return;
    waitIdleForRecreation();
    destroyImage(r.atlasImage, r.atlasMemory, r.atlasView);
    r.atlasSize = 0;
    if (!createImage(VK_FORMAT_R8_UNORM, std::uint32_t(atlas.size), std::uint32_t(atlas.size),
                     VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, r.atlasImage,
                     r.atlasMemory, r.atlasView))
        return;  // this frame draws only the clear; the dirty rectangle stays for the next
    r.atlasSize = atlas.size;
    r.atlasGeneration = atlas.generation;
    r.atlasFresh = true;
    atlas.markAllDirty();
    writeDescriptor(16, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, r.atlasView);
    writeDescriptor(32, VK_DESCRIPTOR_TYPE_SAMPLER, VK_NULL_HANDLE);
    bindImageAtlas();
}

// What changed in the glyph atlas since its last upload, into the frame's
// command buffer: every frame the renderer skipped added to the rectangle.
void uploadGlyphAtlas(FrameSlot& slot) {
    Renderer& r = renderer;
    if (!r.atlasImage || !glyphTexture) return;
    GlyphTexture& atlas = *glyphTexture;
    std::int32_t x0 = 0, y0 = 0;
    std::uint32_t w = 0, h = 0;
    VkCommandBuffer cmd = slot.commandBuffer;
    if (dirtyRegion(atlas, r.atlasSize, x0, y0, w, h) &&
        slot.stagingBuffer.reserve(std::uint64_t(w) * h, VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) {
        stageRegion(atlas, x0, y0, w, h, slot.stagingBuffer.mapped);
        toTransferDst(cmd, r.atlasImage, r.atlasFresh);
        copyToImage(cmd, slot.stagingBuffer.buffer, r.atlasImage, x0, y0, w, h);
        toShaderRead(cmd, r.atlasImage);
        r.atlasFresh = false;
        renderInfo.uploadedBytes += std::uint64_t(w) * h;
        atlas.clearDirty();
        return;
    }
    // Nothing uploaded; the rectangle stays for the next frame. A fresh image
    // must still reach the layout it is sampled in: clear it to no coverage.
    if (r.atlasFresh) {
        toTransferDst(cmd, r.atlasImage, true);
        VkClearColorValue zero{};
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(cmd, r.atlasImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1,
                             &range);
        toShaderRead(cmd, r.atlasImage);
        r.atlasFresh = false;
    }
}

// The runs of the frame being drawn, kept for their storage.
std::vector<DrawRun> frameRuns;

// Copies the main list into the slot's vertex buffer and splits what was
// copied into runs (frameRuns) as the draw mode wants them; the count drawn.
std::uint32_t uploadInstances(FrameSlot& slot) {
    frameRuns.clear();
    const std::vector<Instance>& list = drawList.main;
    if (list.empty() || !renderer.atlasImage) return 0;
    std::uint64_t bytes = list.size() * sizeof(Instance);
    if (!slot.instanceBuffer.reserve(bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT)) return 0;
    auto* out = static_cast<Instance*>(slot.instanceBuffer.mapped);
    std::size_t count = 0;
    // The image atlas has no GPU copy (its upload failed): no Image
    // instance may sample what binding 17 shows instead.
    const bool dropImages = imageAtlas.size > 0 && !renderer.imageAtlasImage;
    if (!dropImages) std::memcpy(out, list.data(), bytes);
    for (const Instance& i : list) {
        if (dropImages && i.kind == InstanceKind::Image) continue;
        if (dropImages) out[count] = i;
        ++count;
        extendRuns(frameRuns, kindBits(i));
    }
    const DrawMode mode = rendererTestHooks.drawMode;
    if (mode != DrawMode::KindRuns && !frameRuns.empty()) {
        DrawRun whole{0, std::uint32_t(count), mode == DrawMode::AllPaths ? kAllKindBits : 0};
        if (mode == DrawMode::FrameVariant)
            for (const DrawRun& run : frameRuns) whole.kinds |= run.kinds;
        frameRuns.assign(1, whole);
    }
    renderInfo.uploadedBytes += count * sizeof(Instance);
    return std::uint32_t(count);
}

// Draws the runs, binding each run's pipeline (a run whose variant cannot
// be made takes the one of every path); the draws made.
std::int32_t drawRuns(VkCommandBuffer cmd) {
    std::int32_t draws = 0;
    VkPipeline bound = VK_NULL_HANDLE;
    for (const DrawRun& run : frameRuns) {
        VkPipeline pipeline = pipelineFor(run.kinds);
        if (!pipeline) pipeline = pipelineFor(kAllKindBits);
        if (!pipeline) continue;
        if (pipeline != bound) vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        bound = pipeline;
        vkCmdDraw(cmd, 4, run.count, 0, run.first);
        ++draws;
    }
    return draws;
}

VkResult acquire(FrameSlot& slot) {
    return vkAcquireNextImageKHR(renderer.device, renderer.swapchain, kAcquireTimeoutNs,
                                 slot.imageAvailable, VK_NULL_HANDLE, &renderer.imageIndex);
}

}  // namespace

void render(std::uint32_t clearColour, int width, int height) {
    Renderer& r = renderer;
    renderInfo.instances = 0;
    renderInfo.drawCalls = 0;
    renderInfo.uploadedBytes = 0;
    r.presentPending = false;
    r.frameRendered = false;
    if (width <= 0 || height <= 0 || !r.device) return;

    FrameSlot& slot = r.frames[r.frameIndex];
    if (slot.submitted) {
        VkResult result = vkWaitForFences(r.device, 1, &slot.fence, VK_TRUE,
                                          r.waitForFrames ? UINT64_MAX : kFenceTimeoutNs);
        // The hook stands for the bounded wait running out.
        if (rendererTestHooks.forceFenceTimeout && !r.waitForFrames) result = VK_TIMEOUT;
        if (result == VK_ERROR_DEVICE_LOST) r.deviceLost = true;
        // Not signalled yet: the GPU may still use the slot's pool and
        // buffers, so the frame is skipped.
        if (result != VK_SUCCESS) return;
    }

    // Target.
    if (r.surface) {
        if (!r.swapchain || r.rebuildSwapchain || width != r.width || height != r.height) {
            waitIdleForRecreation();
            if (!createSwapchain(width, height)) return;
        }
    } else {
        if (width != r.width || height != r.height || r.images.empty()) {
            waitIdleForRecreation();
            if (!createOffscreenTarget(width, height)) return;
        }
        r.imageIndex = 0;
    }

    if (r.swapchain) {
        VkResult result = acquire(slot);
        if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            waitIdleForRecreation();
            if (!createSwapchain(width, height)) return;
            result = acquire(slot);
        }
        // A surface lost at acquire would never reach present, where loss is
        // handled: rebuild the same way.
        if (result == VK_ERROR_DEVICE_LOST || result == VK_ERROR_SURFACE_LOST_KHR) {
            r.deviceLost = true;
            return;
        }
        if (result == VK_SUBOPTIMAL_KHR)
            r.rebuildSwapchain = true;
        else if (result != VK_SUCCESS)
            return;
    }

    refreshImageAtlas();
    ensureGlyphAtlasImage();

    vkResetCommandPool(r.device, slot.commandPool, 0);
    VkCommandBuffer cmd = slot.commandBuffer;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);

    uploadGlyphAtlas(slot);
    std::uint32_t count = uploadInstances(slot);

    VkClearValue clear{};
    for (int i = 0; i < 4; ++i)
        clear.color.float32[i] = float((clearColour >> (8 * i)) & 0xFF) / 255.0f;
    VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    pass.renderPass = r.renderPass;
    pass.framebuffer = r.images[r.imageIndex].framebuffer;
    pass.renderArea = {{0, 0}, {std::uint32_t(r.width), std::uint32_t(r.height)}};
    pass.clearValueCount = 1;
    pass.pClearValues = &clear;
    vkCmdBeginRenderPass(cmd, &pass, VK_SUBPASS_CONTENTS_INLINE);
    if (count > 0) {
        VkViewport viewport{0, float(r.height), float(r.width), -float(r.height), 0, 1};
        vkCmdSetViewport(cmd, 0, 1, &viewport);
        VkRect2D scissor{{0, 0}, {std::uint32_t(r.width), std::uint32_t(r.height)}};
        vkCmdSetScissor(cmd, 0, 1, &scissor);
        float inv = 1.0f / float(std::max(r.atlasSize, 1));
        const float push[4] = {float(r.width), float(r.height), inv, inv};
        vkCmdPushConstants(cmd, r.pipelineLayout,
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof push, push);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelineLayout, 0, 1,
                                &r.descriptorSet, 0, nullptr);
        VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &slot.instanceBuffer.buffer, &offset);
        renderInfo.drawCalls = drawRuns(cmd);
        if (renderInfo.drawCalls > 0) renderInfo.instances = std::int32_t(count);
    }
    vkCmdEndRenderPass(cmd);
    vkEndCommandBuffer(cmd);

    vkResetFences(r.device, 1, &slot.fence);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    if (r.swapchain) {
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &slot.imageAvailable;
        submit.pWaitDstStageMask = &waitStage;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &r.images[r.imageIndex].renderFinished;
    }
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    VkResult result = vkQueueSubmit(r.queue, 1, &submit, slot.fence);
    if (result == VK_ERROR_DEVICE_LOST) r.deviceLost = true;
    bool ok = result == VK_SUCCESS;
    slot.submitted = ok;
    r.frameRendered = ok;
    r.presentPending = ok && r.swapchain;
    if (!ok) {
        renderInfo.instances = 0;
        renderInfo.drawCalls = 0;
    }
}

void present(bool vsync) {
    Renderer& r = renderer;
    r.presentWaited = false;
    if (vsync != r.vsync) {
        r.vsync = vsync;
        r.rebuildSwapchain = true;
    }
    if (r.presentPending) {
        r.presentPending = false;
        VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &r.images[r.imageIndex].renderFinished;
        info.swapchainCount = 1;
        info.pSwapchains = &r.swapchain;
        info.pImageIndices = &r.imageIndex;
        std::uint64_t id = r.presentId + 1;
        VkPresentIdKHR presentIdInfo{VK_STRUCTURE_TYPE_PRESENT_ID_KHR};
        presentIdInfo.swapchainCount = 1;
        presentIdInfo.pPresentIds = &id;
        if (r.presentWaitSupported) info.pNext = &presentIdInfo;
        VkResult result = vkQueuePresentKHR(r.queue, &info);
        if (result == VK_SUCCESS) {
            r.presentId = id;
        } else if (result == VK_SUBOPTIMAL_KHR) {
            r.presentId = id;
            r.rebuildSwapchain = true;
        } else if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            r.rebuildSwapchain = true;
        } else if (result == VK_ERROR_SURFACE_LOST_KHR || result == VK_ERROR_DEVICE_LOST) {
            r.deviceLost = true;
        }
    }
    if (r.device) r.frameIndex = (r.frameIndex + 1) % 2;
    if (r.deviceLost) {
        destroyRenderer();
        std::string error;
        if (!createRenderer(error)) {
            std::fprintf(stderr, "[vulkan] could not recreate the device: %s\n", error.c_str());
            destroyRenderer();
        }
        markGlyphAtlasDirty();
    }
}

bool readPixels(std::vector<std::uint8_t>& out, int& width, int& height) {
    Renderer& r = renderer;
    if (!r.device || !r.frameRendered || r.images.empty()) return false;
    // A swapchain image handed to present belongs to the presentation engine.
    if (r.swapchain && (!r.transferSrcSupported || !r.presentPending)) return false;
    bool swapRedBlue = false;
    switch (r.format) {
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB: break;
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB: swapRedBlue = true; break;
    default: return false;  // e.g. 10-bit formats: not convertible byte for byte
    }
    vkDeviceWaitIdle(r.device);
    VkImage image = r.images[r.imageIndex].image;
    std::uint32_t w = std::uint32_t(r.width), h = std::uint32_t(r.height);
    std::uint64_t bytes = std::uint64_t(w) * h * 4;
    HostBuffer buffer;
    if (!buffer.reserve(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT)) return false;
    bool fromSwapchain = r.swapchain != VK_NULL_HANDLE;
    bool ok = runOnce([&](VkCommandBuffer cmd) {
        if (fromSwapchain)
            imageBarrier(cmd, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                         VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0, VK_ACCESS_TRANSFER_READ_BIT,
                         VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {w, h, 1};
        vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1,
                               &region);
        if (fromSwapchain)
            imageBarrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                         VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_READ_BIT, 0,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    });
    if (ok) {
        width = int(w);
        height = int(h);
        out.resize(bytes);
        const auto* in = static_cast<const std::uint8_t*>(buffer.mapped);
        for (std::uint64_t i = 0; i < bytes; i += 4) {
            out[i + 0] = in[i + (swapRedBlue ? 2 : 0)];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i + (swapRedBlue ? 0 : 2)];
            out[i + 3] = 255;
        }
    }
    buffer.destroy();
    return ok;
}

}  // namespace gfx
