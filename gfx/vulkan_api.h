// The Vulkan entry points, fetched by name from the loader opened at run time
// (no link-time dependency on libvulkan). One X-macro list per level declares
// and loads them, so none can be declared and forgotten. Internal to gfx.
//
// Thread: UI thread only. The loader is opened once per process and never
// closed.
#pragma once

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan_core.h>

// The two window-system surface headers need only these opaque types, which
// are declared exactly as Xlib and libwayland declare them, so the renderer
// does not pull the whole of Xlib's macros in.
typedef struct _XDisplay Display;
// VkXlibSurfaceCreateInfoKHR holds a Window by value, so this type must have the width Xlib gives
// it: on 64-bit Linux an unsigned long takes 8 bytes, and a 32-bit integer here would leave half
// of the field the driver reads unset. C++ lets a typedef be repeated for the same type, so a unit
// that also includes Xlib's headers compiles as long as this line agrees with them.
typedef unsigned long Window;    // NOLINT: Xlib's XID
// vulkan_xlib.h names this type in the function type of
// vkGetPhysicalDeviceXlibPresentationSupportKHR. That entry point is in none of the lists below,
// yet the header does not compile without the name. Like Window it has to stand at global scope
// and before the include, because the Vulkan header uses it there without any qualification.
typedef unsigned long VisualID;  // NOLINT: Xlib's VisualID
// An incomplete type is enough here because vulkan_wayland.h handles the display only through a
// pointer, whose size does not depend on what the struct contains. The declaration sits outside
// namespace gfx so that it names the same type as libwayland's; a struct declared inside the
// namespace would be a different type, and its pointers would not convert.
struct wl_display;
// The second half of a Wayland target: VkWaylandSurfaceCreateInfoKHR takes a display pointer and a
// surface pointer together. Repeating a struct declaration is legal in C++, so a unit that also
// includes the libwayland headers sees one type and no conflict.
struct wl_surface;
#include <vulkan/vulkan_wayland.h>
#include <vulkan/vulkan_xlib.h>

#include <string>
#include <vector>

// Fetched through vkGetInstanceProcAddr with no instance.
#define HBT_VK_GLOBAL_FUNCTIONS(X)                                                                 \
    X(vkCreateInstance)                                                                            \
    X(vkEnumerateInstanceExtensionProperties)                                                      \
    X(vkEnumerateInstanceLayerProperties)

// Fetched through vkGetInstanceProcAddr with a live instance. vkGetDeviceProcAddr has to stay in
// this list, because loadDeviceFunctions calls it to resolve the whole device list. The surface
// and debug messenger entries come from extensions, so they can be null when the instance was
// created without the matching extension; test such a pointer before calling it. To add a
// function, add one X line: X(vkCreateDevice) yields the extern, the null definition and the fetch
// by the string "vkCreateDevice". Each line but the last needs its trailing backslash, or the
// macro ends early.
#define HBT_VK_INSTANCE_FUNCTIONS(X)                                                               \
    X(vkDestroyInstance)                                                                           \
    X(vkEnumeratePhysicalDevices)                                                                  \
    X(vkGetPhysicalDeviceProperties)                                                               \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                    \
    X(vkGetPhysicalDeviceMemoryProperties)                                                         \
    X(vkGetPhysicalDeviceFeatures2)                                                                \
    X(vkEnumerateDeviceExtensionProperties)                                                        \
    X(vkCreateDevice)                                                                              \
    X(vkGetDeviceProcAddr)                                                                         \
    X(vkDestroySurfaceKHR)                                                                         \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)                                                        \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                   \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)                                                        \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)                                                   \
    X(vkCreateDebugUtilsMessengerEXT)                                                              \
    X(vkDestroyDebugUtilsMessengerEXT)                                                             \
    X(vkCreateXlibSurfaceKHR)                                                                      \
    X(vkCreateWaylandSurfaceKHR)

// Fetched through vkGetDeviceProcAddr, which answers only for device-level functions: one that
// takes an instance or a physical device belongs in the list above and would come back null here.
// The swapchain and present entries need their device extensions enabled; vkWaitForPresentKHR, for
// example, is null on a device created without present wait. clearDeviceFunctions nulls this same
// list, vkDestroyDevice and vkDeviceWaitIdle included, so it can run only after the last device
// call, and nothing here may be called again until loadDeviceFunctions has run for a new device.
#define HBT_VK_DEVICE_FUNCTIONS(X)                                                                 \
    X(vkDestroyDevice)                                                                             \
    X(vkGetDeviceQueue)                                                                            \
    X(vkDeviceWaitIdle)                                                                            \
    X(vkCreateSwapchainKHR)                                                                        \
    X(vkDestroySwapchainKHR)                                                                       \
    X(vkGetSwapchainImagesKHR)                                                                     \
    X(vkAcquireNextImageKHR)                                                                       \
    X(vkQueuePresentKHR)                                                                           \
    X(vkWaitForPresentKHR)                                                                         \
    X(vkCreateImage)                                                                               \
    X(vkDestroyImage)                                                                              \
    X(vkCreateImageView)                                                                           \
    X(vkDestroyImageView)                                                                          \
    X(vkGetImageMemoryRequirements)                                                                \
    X(vkBindImageMemory)                                                                           \
    X(vkCreateBuffer)                                                                              \
    X(vkDestroyBuffer)                                                                             \
    X(vkGetBufferMemoryRequirements)                                                               \
    X(vkBindBufferMemory)                                                                          \
    X(vkAllocateMemory)                                                                            \
    X(vkFreeMemory)                                                                                \
    X(vkMapMemory)                                                                                 \
    X(vkUnmapMemory)                                                                               \
    X(vkCreateFramebuffer)                                                                         \
    X(vkDestroyFramebuffer)                                                                        \
    X(vkCreateRenderPass)                                                                          \
    X(vkDestroyRenderPass)                                                                         \
    X(vkCreateSampler)                                                                             \
    X(vkDestroySampler)                                                                            \
    X(vkCreateDescriptorSetLayout)                                                                 \
    X(vkDestroyDescriptorSetLayout)                                                                \
    X(vkCreatePipelineLayout)                                                                      \
    X(vkDestroyPipelineLayout)                                                                     \
    X(vkCreateDescriptorPool)                                                                      \
    X(vkDestroyDescriptorPool)                                                                     \
    X(vkAllocateDescriptorSets)                                                                    \
    X(vkUpdateDescriptorSets)                                                                      \
    X(vkCreateShaderModule)                                                                        \
    X(vkDestroyShaderModule)                                                                       \
    X(vkCreateGraphicsPipelines)                                                                   \
    X(vkDestroyPipeline)                                                                           \
    X(vkCreateCommandPool)                                                                         \
    X(vkDestroyCommandPool)                                                                        \
    X(vkResetCommandPool)                                                                          \
    X(vkAllocateCommandBuffers)                                                                    \
    X(vkFreeCommandBuffers)                                                                        \
    X(vkBeginCommandBuffer)                                                                        \
    X(vkEndCommandBuffer)                                                                          \
    X(vkCreateFence)                                                                               \
    X(vkDestroyFence)                                                                              \
    X(vkWaitForFences)                                                                             \
    X(vkResetFences)                                                                               \
    X(vkCreateSemaphore)                                                                           \
    X(vkDestroySemaphore)                                                                          \
    X(vkQueueSubmit)                                                                               \
    X(vkCmdPipelineBarrier)                                                                        \
    X(vkCmdCopyBufferToImage)                                                                      \
    X(vkCmdCopyImageToBuffer)                                                                      \
    X(vkCmdClearColorImage)                                                                        \
    X(vkCmdBeginRenderPass)                                                                        \
    X(vkCmdEndRenderPass)                                                                          \
    X(vkCmdBindPipeline)                                                                           \
    X(vkCmdSetViewport)                                                                            \
    X(vkCmdSetScissor)                                                                             \
    X(vkCmdPushConstants)                                                                          \
    X(vkCmdBindDescriptorSets)                                                                     \
    X(vkCmdBindVertexBuffers)                                                                      \
    X(vkCmdDraw)

namespace gfx {

// Pastes the name onto PFN_, the prefix vulkan_core.h gives its function pointer types, so
// vkCmdDraw becomes "extern PFN_vkCmdDraw vkCmdDraw;". The semicolon is part of the macro because
// the lists put no separator between their entries. The variables can carry the real Vulkan names
// since VK_NO_PROTOTYPES keeps the header from declaring functions of those names, and being in
// namespace gfx gives them C++ symbols distinct from the ones libvulkan exports.
#define HBT_VK_DECLARE(name) extern PFN_##name name;
// Declared by hand and kept out of the lists because it is the root of the chain: loadVulkan takes
// it from the library with dlsym, and the other pointers are resolved through it, directly or by
// way of vkGetDeviceProcAddr. It is null until loadVulkan has found it, so loadInstanceFunctions
// must not run before that.
extern PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr;
// These three expansions only declare; vulkan_api.cpp expands the same lists to define each
// pointer as null. Calls look like ordinary Vulkan calls but go through a variable, so calling one
// before its level is loaded is a call through null. Of the global functions loadVulkan tests
// vkCreateInstance alone, and its result says nothing about the other two.
HBT_VK_GLOBAL_FUNCTIONS(HBT_VK_DECLARE)
HBT_VK_INSTANCE_FUNCTIONS(HBT_VK_DECLARE)
HBT_VK_DEVICE_FUNCTIONS(HBT_VK_DECLARE)
#undef HBT_VK_DECLARE

enum class LoaderResult { Loaded, NoLibrary, NoGetInstanceProcAddr, NoCreateInstance };

// Opens the loader (the first name that opens, once per process) and fetches
// the global entry points.
LoaderResult loadVulkan();
// Fetches the instance-level entry points; absent ones stay null.
void loadInstanceFunctions(VkInstance instance);
// Fetches the device-level entry points; absent ones stay null.
void loadDeviceFunctions(VkDevice device);
// Nulls the device-level entry points (after the device is destroyed).
void clearDeviceFunctions();

}  // namespace gfx
