/*
 * Holds the entry-point pointers and fills them in stages. loadVulkan opens the library and
 * fetches vkGetInstanceProcAddr and the global functions; loadInstanceFunctions resolves through
 * that pointer, and loadDeviceFunctions through the vkGetDeviceProcAddr fetched at the instance
 * stage. The stages must run in that order, since each calls a pointer set by the one before. The
 * pointers are process-wide, so loading for another instance or device overwrites them.
 */
#include "gfx/vulkan_api.h"

#include "gfx/renderer_internal.h"

#include <dlfcn.h>

namespace gfx {

#define HBT_VK_DEFINE(name) PFN_##name name = nullptr;
PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
HBT_VK_GLOBAL_FUNCTIONS(HBT_VK_DEFINE)
HBT_VK_INSTANCE_FUNCTIONS(HBT_VK_DEFINE)
HBT_VK_DEVICE_FUNCTIONS(HBT_VK_DEFINE)
#undef HBT_VK_DEFINE

namespace {
void* library = nullptr;
}

std::vector<std::string>& loaderNames() {
    static std::vector<std::string> names = {"libvulkan.so.1", "libvulkan.so"};
    return names;
}

LoaderResult loadVulkan() {
    // A handle kept from an earlier call skips the search, but the entry points below are fetched
    // again on each call.
    if (!library) {
        for (const std::string& name : loaderNames()) {
            library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library) break;
        }
        if (!library) return LoaderResult::NoLibrary;
    }
    vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(library, "vkGetInstanceProcAddr"));
    if (!vkGetInstanceProcAddr) return LoaderResult::NoGetInstanceProcAddr;
#define HBT_VK_LOAD(name)                                                                          \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(VK_NULL_HANDLE, #name));
    HBT_VK_GLOBAL_FUNCTIONS(HBT_VK_LOAD)
#undef HBT_VK_LOAD
    if (!vkCreateInstance) return LoaderResult::NoCreateInstance;
    return LoaderResult::Loaded;
}

void forgetLoader() {
    // The library stays mapped (drivers cannot be unloaded safely); only the
    // handle is dropped so that the next load searches the names again.
    library = nullptr;
}

void loadInstanceFunctions(VkInstance instance) {
#define HBT_VK_LOAD(name)                                                                          \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name));
    HBT_VK_INSTANCE_FUNCTIONS(HBT_VK_LOAD)
#undef HBT_VK_LOAD
}

// Pointers obtained this way belong to the given device, so a rebuilt device needs this call
// again.
void loadDeviceFunctions(VkDevice device) {
#define HBT_VK_LOAD(name) name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(device, #name));
    HBT_VK_DEVICE_FUNCTIONS(HBT_VK_LOAD)
#undef HBT_VK_LOAD
}

void clearDeviceFunctions() {
#define HBT_VK_CLEAR(name) name = nullptr;
    HBT_VK_DEVICE_FUNCTIONS(HBT_VK_CLEAR)
#undef HBT_VK_CLEAR
}

}  // namespace gfx
