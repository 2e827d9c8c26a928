// The Vulkan renderer: one global state drawing the draw list's main list into
// a window's swapchain (Xlib or Wayland surface) or into one offscreen image
// (hidden and screenshot runs), with one instanced draw per run of instances
// that need the same shader paths, each run with the pipeline made for those
// paths, and reading the last frame back as RGBA pixels.
//
// Thread: UI thread only. Failure: creation steps return false with an
// English error text; the frame functions never report, they skip a frame,
// mark the swapchain for rebuilding or mark the device lost (rebuilt by the
// next present).
//
// Frame order: waitForPresent, fill gfx::drawList, render, present;
// readPixels after render and before present.
#pragma once

#include "platform/surface_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

struct RenderInfo {
    std::int32_t instances = 0;       // drawn by the last render (0 when it drew nothing)
    std::int32_t drawCalls = 0;       // draws of the last render (its runs; 0 when it drew nothing)
    std::uint64_t uploadedBytes = 0;  // glyph-atlas region, image atlas and instance data
    std::string apiVersion;           // "Vulkan 1.3"
    std::string deviceName;
    bool cpuDevice = false;  // a software device such as lavapipe
};

extern RenderInfo renderInfo;

// Resets the renderer, stores the target (null: offscreen) and the size (each
// at least 1) and creates everything. On failure destroys what was made.
bool initRenderer(const platform::SurfaceTarget* target, int width, int height, std::string& error);
// Every creation step in order; the first that fails fills `error`.
bool createRenderer(std::string& error);
// Waits for the device and destroys every object; keeps target, size and
// vsync so createRenderer can rebuild. Safe after a partial creation and
// twice.
void destroyRenderer();
// Once per frame, before drawing: waits for the previous present (when the
// device can) and for the frame slot's fence.
void waitForPresent();
// The next present rebuilds the device.
void markDeviceLost();
// With `on`, a frame waits for its slot as long as the GPU takes instead of
// being skipped after 1 s: a scripted run must draw the frame it saves,
// however large. Kept until changed.
void waitForEveryFrame(bool on);
// The last `render` drew and submitted a frame.
bool frameWasRendered();

// Draws gfx::drawList.main into the next target image and submits it; the
// clear colour is RGBA8 with red in the low byte. Skips the frame when it
// cannot draw.
void render(std::uint32_t clearColour, int width, int height);
// Presents the last rendered image and advances the frame slot; rebuilds a
// lost device.
void present(bool vsync);
// The last rendered image as width x height RGBA bytes, rows from the top,
// alpha 255. False when there is none to read (no frame, already presented,
// or a format it cannot convert).
bool readPixels(std::vector<std::uint8_t>& out, int& width, int& height);

}  // namespace gfx
