// The renderer's state record and the steps behind gfx::initRenderer and
// gfx::render, for the renderer itself and its tests. Nothing else includes
// this header.
#pragma once

#include "gfx/draw_list.h"
#include "gfx/renderer.h"
#include "gfx/vulkan_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

struct HostBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;  // persistently mapped, host-coherent
    std::uint64_t capacity = 0;

    // Holds at least `size` bytes afterwards (contents not kept on growth):
    // capacity doubles from 64 KiB. False leaves the buffer empty.
    bool reserve(std::uint64_t size, VkBufferUsageFlags usage);
    void destroy();
};

struct SwapchainImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkSemaphore renderFinished = VK_NULL_HANDLE;  // signalled by the frame, waited by present
};

struct FrameSlot {
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;               // created signalled
    VkSemaphore imageAvailable = VK_NULL_HANDLE;  // signalled by the acquire
    HostBuffer instanceBuffer;
    HostBuffer stagingBuffer;
    bool submitted = false;  // the fence will be signalled by a submitted frame
};

struct Renderer {
    // --- target and instance ---
    const platform::SurfaceTarget* target = nullptr;  // null: the offscreen image
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    // The largest target side the device can draw into: the smallest of
    // maxImageDimension2D and the framebuffer limits.
    std::uint32_t maxTargetSide = 0;

    // --- device ---
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    bool presentWaitSupported = false;

    // --- target images ---
    bool mailboxAvailable = false;
    bool immediateAvailable = false;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    bool vsync = true;
    bool waitForFrames = false;  // fence waits without a bound (kept across rebuilds)
    bool transferSrcSupported = false;
    std::vector<SwapchainImage> images;
    VkDeviceMemory offscreenMemory = VK_NULL_HANDLE;
    std::int32_t width = 1;
    std::int32_t height = 1;
    bool rebuildSwapchain = false;

    // --- drawing objects ---
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorSetLayout descriptorSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    // The two modules stay for the pipelines made later: one per set of
    // paths (gfx::kindBits), made in the background from the start for one
    // path each, else when a frame first needs it.
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    VkPipeline pipelines[kAllKindBits + 1] = {};
    bool pipelineFailed[kAllKindBits + 1] = {};  // not tried again
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;

    // --- atlases ---
    VkImage atlasImage = VK_NULL_HANDLE;
    VkImageView atlasView = VK_NULL_HANDLE;
    VkDeviceMemory atlasMemory = VK_NULL_HANDLE;
    std::int32_t atlasSize = 0;
    std::int32_t atlasGeneration = 0;
    bool atlasFresh = false;  // never written: layout still undefined
    VkImage imageAtlasImage = VK_NULL_HANDLE;
    VkImageView imageAtlasView = VK_NULL_HANDLE;
    VkDeviceMemory imageAtlasMemory = VK_NULL_HANDLE;
    std::int32_t imageAtlasGeneration = 0;

    // --- frames ---
    FrameSlot frames[2];
    std::uint32_t frameIndex = 0;
    std::uint32_t imageIndex = 0;
    bool presentPending = false;  // submitted to a swapchain image, not yet presented
    bool frameRendered = false;   // the last frame was submitted (read-back allowed)
    bool presentWaited = false;
    std::uint64_t presentId = 0;
    bool deviceLost = false;
};

extern Renderer renderer;

// --- creation steps ---
bool createSwapchain(int width, int height);
bool createOffscreenTarget(int width, int height);
void destroySwapchain();
bool createFrames(std::string& error);
// The pipeline whose fragment shader holds the paths `kinds`; made at the
// first call. Null when it cannot be made.
VkPipeline pipelineFor(std::uint32_t kinds);
bool createImage(VkFormat format, std::uint32_t width, std::uint32_t height,
                 VkImageUsageFlags usage, VkImage& image, VkDeviceMemory& memory,
                 VkImageView& view);
// Destroys an image made by createImage (any of the three may be null) and
// nulls all three.
void destroyImage(VkImage& image, VkDeviceMemory& memory, VkImageView& view);
void setVulkanError(std::string& error, const char* step, VkResult result);
VkBool32 VKAPI_PTR onDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                  VkDebugUtilsMessageTypeFlagsEXT types,
                                  const VkDebugUtilsMessengerCallbackDataEXT* data, void* user);
// The device's rank: integrated 4, discrete 3, virtual 2, CPU 1, other 0;
// 100 when its name contains PCT_LAUNCHER_VK_DEVICE.
int deviceScore(const VkPhysicalDeviceProperties& properties);
// Swapchain images to ask for: the surface's minimum but at least 2, capped
// by its maximum when it has one.
std::uint32_t swapchainImageCount(const VkSurfaceCapabilitiesKHR& caps);
// Debug mode from PCT_LAUNCHER_VK_DEBUG: set, not empty, not starting with '0'.
bool debugModeRequested();
// The first memory type allowed by `typeBits` with all of `flags`; -1 if none.
int findMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags);

// --- loader (vulkan_api.cpp) ---
// The library names tried in order.
std::vector<std::string>& loaderNames();
// Drops the open library handle so the next load searches the names again.
void forgetLoader();

// --- test hooks ---
// How a frame is drawn: a draw per run of instances needing the same paths,
// each with the pipeline of those paths (the renderer's way); one draw with
// the pipeline of the paths the whole frame needs; or one draw with every
// path.
enum class DrawMode { KindRuns, FrameVariant, AllPaths };
struct RendererTestHooks {
    DrawMode drawMode = DrawMode::KindRuns;
    int debugMessages = 0;                           // warnings and errors the debug messenger saw
    bool validationEnabled = false;                  // the validation layer was enabled at creation
    int validationWarnings = 0;                      // "layer isn't installed" lines written
    const char* extraDeviceExtension = nullptr;      // a device must also offer this one
    VkFormat failImageFormat = VK_FORMAT_UNDEFINED;  // createImage fails for this format
    bool failStaging = false;                        // staging reservations fail
    bool forceFenceTimeout = false;                  // the frame's fence wait reports a timeout
    bool failFramebuffer = false;                    // vkCreateFramebuffer is not called and fails
    bool noSurfaceFormats = false;                   // the surface reports an empty format list
};
extern RendererTestHooks rendererTestHooks;

}  // namespace gfx
