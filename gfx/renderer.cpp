// Device, swapchain and targets: everything but the per-frame work.
#include "gfx/draw_list.h"
#include "gfx/renderer_internal.h"
#include "gfx/shader_code.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace gfx {

// The one record of Vulkan handles and frame state, shared by the functions here and by the frame
// code. A null handle means the object doesn't exist, which lets destroyRenderer run after a
// creation that stopped halfway.
Renderer renderer;
// Kept apart from the Renderer record, so the device name and version set by choosePhysicalDevice
// are still there after destroyRenderer has reset that record.
RenderInfo renderInfo;
// Switches that force failures or draw modes, together with counters that the code here raises.
// They too outlive a rebuild of the device.
RendererTestHooks rendererTestHooks;

namespace {

// One second, in nanoseconds. It bounds the fence wait in waitForPresent unless waitForFrames is
// set.
constexpr std::uint64_t kFenceTimeoutNs = 1'000'000'000;
// A tenth of a second, in nanoseconds, for the wait on a presented image.
constexpr std::uint64_t kPresentWaitNs = 100'000'000;

// The variants of one path each, made from the start on threads of their
// own: on a software device each is a compile of ten milliseconds or more,
// which a first frame would otherwise pay one after another. The maker of
// path bit k writes only renderer.pipelines[1 << k] and pipelineFailed
// there, and is joined before either is read. Kept out of the Renderer
// record, which is copied whole.
std::thread variantMakers[std::bit_width(kAllKindBits)];

// Waits for the maker of one variant, if it has one. Sets of zero or several bits have no thread
// and return at once; kinds = 8 looks at entry 3. The caller must have masked kinds with
// kAllKindBits, or the index could leave the array.
void joinVariantMaker(std::uint32_t kinds) {
    if (!std::has_single_bit(kinds)) return;
    std::thread& maker = variantMakers[std::countr_zero(kinds)];
    if (maker.joinable()) maker.join();
}

// Must run before the renderer record is overwritten or the device destroyed, since the makers use
// the device, the shader modules, the layout and the render pass. It also leaves the entries free
// for new threads: assigning to a joinable std::thread ends the process.
void joinVariantMakers() {
    for (std::thread& maker : variantMakers)
        if (maker.joinable()) maker.join();
}

// Destroys a child object of the device and nulls the handle, so a second call for the same handle
// does nothing. renderer.device must still be valid when the handle is not null.
template <typename T, typename Destroy>
void destroyHandle(T& handle, Destroy destroy) {
    if (handle) {
        destroy(renderer.device, handle, nullptr);
        handle = VK_NULL_HANDLE;
    }
}

bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
    for (const VkExtensionProperties& e : list)
        if (std::strcmp(e.extensionName, name) == 0) return true;
    return false;
}

// Asks for the count, then for the entries. The second call writes back how many it filled in, and
// the list is cut to that, so no blank entries remain at its end.
std::vector<VkExtensionProperties> deviceExtensions(VkPhysicalDevice device) {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> list(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, list.data());
    list.resize(count);
    return list;
}

// The one result check of the creation steps: on failure the handle is
// nulled (so destroy skips it) and the error text names the step.
template <typename T>
bool created(VkResult result, T& handle, const char* step, std::string& error) {
    if (result == VK_SUCCESS) return true;
    handle = VK_NULL_HANDLE;
    setVulkanError(error, step, result);
    return false;
}

// The test for at least 1 comes first, so a negative side is refused before the cast could turn it
// into a huge unsigned number. maxTargetSide is set by choosePhysicalDevice, so that must have
// run.
bool sizeFitsDevice(int width, int height) {
    return width >= 1 && height >= 1 && std::uint32_t(width) <= renderer.maxTargetSide &&
           std::uint32_t(height) <= renderer.maxTargetSide;
}

// --- instance ---

bool createInstance(std::string& error) {
    // Extensions and layers are gathered first because they can't be added to an instance later.
    // Without a target no surface extension is asked for, and the renderer can then start on a
    // driver that has no window support.
    Renderer& r = renderer;
    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());
    available.resize(count);

    std::vector<const char*> extensions;
    if (r.target) {
        const char* platformExtension = r.target->kind == platform::SurfaceTarget::Wayland
                                            ? VK_KHR_WAYLAND_SURFACE_EXTENSION_NAME
                                            : VK_KHR_XLIB_SURFACE_EXTENSION_NAME;
        // Both names are needed, the general surface extension and the one of the window system.
        // The first one missing ends the start with its name in the error text.
        for (const char* name : {VK_KHR_SURFACE_EXTENSION_NAME, platformExtension}) {
            if (!hasExtension(available, name)) {
                error = std::string("the Vulkan driver can't draw into this window (") + name +
                        " missing)";
                return false;
            }
            extensions.push_back(name);
        }
    }

    std::vector<const char*> layers;
    bool debug = debugModeRequested();
    // A missing validation layer is reported and counted but doesn't stop the start. The debug
    // extension is looked up separately, so driver messages can still arrive without the layer.
    if (debug) {
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> layerList(count);
        vkEnumerateInstanceLayerProperties(&count, layerList.data());
        layerList.resize(count);
        bool found = false;
        for (const VkLayerProperties& l : layerList)
            if (std::strcmp(l.layerName, "VK_LAYER_KHRONOS_validation") == 0) found = true;
        if (found) {
            layers.push_back("VK_LAYER_KHRONOS_validation");
        } else {
            std::fputs("[vulkan] PCT_LAUNCHER_VK_DEBUG: the validation layer isn't installed\n",
                       stderr);
            ++rendererTestHooks.validationWarnings;
        }
        if (hasExtension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME))
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    rendererTestHooks.validationEnabled = !layers.empty();

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "PCT Launcher";
    // Version 1.1 brings two things used later without an extension: vkGetPhysicalDeviceFeatures2,
    // and the negative viewport height with which render() flips the y axis.
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledLayerCount = std::uint32_t(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = std::uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkResult result = vkCreateInstance(&info, nullptr, &r.instance);
    // This code gets a text of its own because the cure is installing a driver; other failures go
    // through created() with the bare result number.
    if (result == VK_ERROR_INCOMPATIBLE_DRIVER) {
        error = "no Vulkan 1.1 driver found: install your graphics driver's Vulkan support "
                "(Debian / Ubuntu: mesa-vulkan-drivers)";
        return false;
    }
    if (!created(result, r.instance, "vkCreateInstance", error)) return false;
    // These entry points are resolved through the instance, so the call has to follow its creation
    // and come before the messenger, whose create function is tested as a pointer just below.
    loadInstanceFunctions(r.instance);

    if (debug && vkCreateDebugUtilsMessengerEXT) {
        VkDebugUtilsMessengerCreateInfoEXT m{
            VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        m.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        m.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                        VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                        VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        m.pfnUserCallback = onDebugMessage;
        vkCreateDebugUtilsMessengerEXT(r.instance, &m, nullptr, &r.debugMessenger);
    }
    return true;
}

// Runs before choosePhysicalDevice, which needs the surface to ask which queue families can
// present to it. Without a target it succeeds and leaves the surface null, which later steps read
// as drawing offscreen.
bool createSurface(std::string& error) {
    Renderer& r = renderer;
    if (!r.target) return true;
    // The result stands when neither branch below runs, as when the entry point for the window
    // system is null, so created() then reports a failure.
    VkResult result = VK_ERROR_EXTENSION_NOT_PRESENT;
    if (r.target->kind == platform::SurfaceTarget::Wayland && vkCreateWaylandSurfaceKHR) {
        VkWaylandSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR};
        info.display = static_cast<wl_display*>(r.target->display);
        info.surface = static_cast<wl_surface*>(r.target->surface);
        result = vkCreateWaylandSurfaceKHR(r.instance, &info, nullptr, &r.surface);
    } else if (r.target->kind == platform::SurfaceTarget::Xlib && vkCreateXlibSurfaceKHR) {
        VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
        info.dpy = static_cast<Display*>(r.target->display);
        info.window = Window(r.target->window);
        result = vkCreateXlibSurfaceKHR(r.instance, &info, nullptr, &r.surface);
    }
    if (!created(result, r.surface, "creating the window surface", error)) return false;
    return true;
}

// --- physical and logical device ---

bool choosePhysicalDevice(std::string& error) {
    // Goes through the devices once, drops those that lack something required and keeps the best
    // score. The queue family is stored along with the device, since a family index means nothing
    // on another device.
    Renderer& r = renderer;
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(r.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(r.instance, &count, devices.data());
    devices.resize(count);

    // Starting below zero lets a device of an unlisted type, which scores 0, still be chosen. On
    // equal scores the one enumerated first stays, because the comparison is strict.
    int best = -1;
    VkPhysicalDeviceProperties chosen{};
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(device, &props);
        if (props.apiVersion < VK_API_VERSION_1_1) continue;
        std::vector<VkExtensionProperties> extensions = deviceExtensions(device);
        if (r.target && !hasExtension(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) continue;
        const char* extra = rendererTestHooks.extraDeviceExtension;
        if (extra && !hasExtension(extensions, extra)) continue;

        std::uint32_t familyCount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
        int family = -1;
        // Takes the first family that can both draw and, with a surface, present to it. One queue
        // then does both jobs, so swapchain images need no transfer of ownership between families.
        // Without a surface, present stays true and graphics alone decides.
        for (std::uint32_t i = 0; i < familyCount && family < 0; ++i) {
            if (!(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
            VkBool32 present = VK_TRUE;
            if (r.surface) vkGetPhysicalDeviceSurfaceSupportKHR(device, i, r.surface, &present);
            if (present) family = int(i);
        }
        if (family < 0) continue;

        int score = deviceScore(props);
        if (score > best) {
            best = score;
            r.physicalDevice = device;
            r.queueFamily = std::uint32_t(family);
            chosen = props;
        }
    }
    if (!r.physicalDevice) {
        error = r.target ? "no Vulkan device can draw into this window" : "no Vulkan 1.1 device";
        return false;
    }
    char version[32];
    std::snprintf(version, sizeof version, "Vulkan %u.%u", VK_API_VERSION_MAJOR(chosen.apiVersion),
                  VK_API_VERSION_MINOR(chosen.apiVersion));
    renderInfo.apiVersion = version;
    renderInfo.deviceName = chosen.deviceName;
    renderInfo.cpuDevice = chosen.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    const VkPhysicalDeviceLimits& limits = chosen.limits;
    // A target is an image and a framebuffer at once, so the smallest of the three limits holds:
    // 16384, 16384 and 8192 would give 8192.
    r.maxTargetSide = std::min(
        {limits.maxImageDimension2D, limits.maxFramebufferWidth, limits.maxFramebufferHeight});
    // Stored once here; findMemoryType reads this copy for images and buffers alike.
    vkGetPhysicalDeviceMemoryProperties(r.physicalDevice, &r.memoryProperties);
    return true;
}

// Makes the device with a single queue, and turns on present ids and present waits when the driver
// has both. loadDeviceFunctions has to run before the device-level calls that follow.
bool createDevice(std::string& error) {
    Renderer& r = renderer;
    std::vector<const char*> extensions;
    // These structures are declared outside the if because info.pNext may point at the chain until
    // vkCreateDevice returns.
    VkPhysicalDevicePresentIdFeaturesKHR presentId{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR};
    VkPhysicalDevicePresentWaitFeaturesKHR presentWait{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    if (r.target) {
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        std::vector<VkExtensionProperties> available = deviceExtensions(r.physicalDevice);
        if (hasExtension(available, VK_KHR_PRESENT_ID_EXTENSION_NAME) &&
            hasExtension(available, VK_KHR_PRESENT_WAIT_EXTENSION_NAME)) {
            // The chain runs from features to presentId to presentWait. The driver fills it in
            // here, and the same chain then goes to vkCreateDevice to switch the two features on.
            presentId.pNext = &presentWait;
            features.pNext = &presentId;
            vkGetPhysicalDeviceFeatures2(r.physicalDevice, &features);
            // An extension can be listed while its feature is off, so both flags are checked too.
            // A present wait names a frame by its present id, so one is of no use without the
            // other.
            if (presentId.presentId && presentWait.presentWait) {
                r.presentWaitSupported = true;
                extensions.push_back(VK_KHR_PRESENT_ID_EXTENSION_NAME);
                extensions.push_back(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
                // Enable only these two features in the chain.
                features.features = VkPhysicalDeviceFeatures{};
            }
        }
    }

    float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = r.queueFamily;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = r.presentWaitSupported ? &features : nullptr;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.enabledExtensionCount = std::uint32_t(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkResult result = vkCreateDevice(r.physicalDevice, &info, nullptr, &r.device);
    if (!created(result, r.device, "vkCreateDevice", error)) {
        // The flag was raised before the device existed, so a failed creation takes it back.
        r.presentWaitSupported = false;
        return false;
    }
    loadDeviceFunctions(r.device);
    vkGetDeviceQueue(r.device, r.queueFamily, 0, &r.queue);
    return true;
}

// Settles the colour format for the lifetime of the device. It comes before the render pass and
// the pipelines because both depend on the format; the present modes found here are used later by
// createSwapchain.
bool chooseSurfaceFormat(std::string& error) {
    Renderer& r = renderer;
    // Offscreen drawing keeps this value, which matches the format createOffscreenTarget gives its
    // image.
    r.format = VK_FORMAT_R8G8B8A8_UNORM;
    if (!r.surface) return true;
    std::uint32_t count = 0;
    VkResult result =
        vkGetPhysicalDeviceSurfaceFormatsKHR(r.physicalDevice, r.surface, &count, nullptr);
    if (rendererTestHooks.noSurfaceFormats) count = 0;
    std::vector<VkSurfaceFormatKHR> formats(count);
    if (result == VK_SUCCESS && count > 0)
        result = vkGetPhysicalDeviceSurfaceFormatsKHR(r.physicalDevice, r.surface, &count,
                                                      formats.data());
    // A successful call with an empty list becomes a failure here, so formats[0] below has an
    // element to read.
    if (result == VK_SUCCESS && count == 0) result = VK_ERROR_FORMAT_NOT_SUPPORTED;
    // VK_INCOMPLETE means the list grew between the two calls; the formats that were returned can
    // still be used.
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        setVulkanError(error, "vkGetPhysicalDeviceSurfaceFormatsKHR", result);
        return false;
    }
    formats.resize(count);
    r.format = formats[0].format;
    bool found = false;
    // The outer loop runs over the wanted formats, so this order decides and not that of the
    // driver. If the surface lists R8G8B8A8 first and B8G8R8A8 second, B8G8R8A8 is taken. With no
    // match the first listed format stays.
    for (VkFormat wanted :
         {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_A2B10G10R10_UNORM_PACK32}) {
        for (const VkSurfaceFormatKHR& f : formats) {
            if (f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                r.format = wanted;
                found = true;
                break;
            }
        }
        if (found) break;
    }

    std::uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(r.physicalDevice, r.surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    vkGetPhysicalDeviceSurfacePresentModesKHR(r.physicalDevice, r.surface, &modeCount,
                                              modes.data());
    modes.resize(modeCount);
    // Remembered because vsync may be switched at run time: createSwapchain reads the flags then
    // without asking the driver again.
    for (VkPresentModeKHR m : modes) {
        if (m == VK_PRESENT_MODE_MAILBOX_KHR) r.mailboxAvailable = true;
        if (m == VK_PRESENT_MODE_IMMEDIATE_KHR) r.immediateAvailable = true;
    }
    return true;
}

// --- drawing objects ---

bool createRenderPass(std::string& error) {
    Renderer& r = renderer;
    VkAttachmentDescription colour{};
    colour.format = r.format;
    colour.samples = VK_SAMPLE_COUNT_1_BIT;
    // The target is cleared at the start of the pass, so a frame without instances still shows the
    // clear colour. That is also why the initial layout can be undefined, which lets the driver
    // drop the old contents.
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colour.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass itself moves the image to the layout its next user expects. readPixels relies on
    // this: it copies an offscreen image without a barrier, and moves a swapchain image from the
    // present layout and back.
    colour.finalLayout =
        r.target ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    VkSubpassDependency deps[2]{};
    // Ties the layout change at the start of the pass to the colour output stage. render() waits
    // for the acquired image at that same stage, so the change can't happen before the image is
    // available.
    deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    deps[0].dstSubpass = 0;
    deps[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // Makes the finished colours visible to a later transfer, which the copy in readPixels needs.
    deps[1].srcSubpass = 0;
    deps[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    deps[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    deps[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    deps[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = 1;
    info.pAttachments = &colour;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = deps;
    if (!created(vkCreateRenderPass(r.device, &info, nullptr, &r.renderPass), r.renderPass,
                 "vkCreateRenderPass", error))
        return false;
    return true;
}

bool createSamplerAndDescriptors(std::string& error) {
    Renderer& r = renderer;
    VkSamplerCreateInfo s{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    s.magFilter = VK_FILTER_LINEAR;
    s.minFilter = VK_FILTER_LINEAR;
    s.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    // Coordinates outside the atlas repeat its edge texels and do not wrap round to the opposite
    // side.
    s.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    s.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    s.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // The atlas images have one mip level, so the level of detail is pinned to 0.
    s.minLod = 0;
    s.maxLod = 0;
    if (!created(vkCreateSampler(r.device, &s, nullptr, &r.sampler), r.sampler, "vkCreateSampler",
                 error))
        return false;

    // The binding numbers have to agree with writeDescriptor in the frame code: 16 takes the glyph
    // atlas, 17 the image atlas and 32 the sampler. The images and the sampler are separate, so
    // one sampler serves both atlases.
    VkDescriptorSetLayoutBinding bindings[3]{};
    const std::pair<std::uint32_t, VkDescriptorType> kinds[3] = {
        {16, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
        {32, VK_DESCRIPTOR_TYPE_SAMPLER},
        {17, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE}};
    for (int i = 0; i < 3; ++i) {
        bindings[i].binding = kinds[i].first;
        bindings[i].descriptorType = kinds[i].second;
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    VkDescriptorSetLayoutCreateInfo layout{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    layout.bindingCount = 3;
    layout.pBindings = bindings;
    if (!created(vkCreateDescriptorSetLayout(r.device, &layout, nullptr, &r.descriptorSetLayout),
                 r.descriptorSetLayout, "vkCreateDescriptorSetLayout", error))
        return false;

    // 16 bytes are the four floats that render() pushes: target width, target height and twice the
    // inverse of the glyph atlas side. The stages named here must be the same as in that push.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16};
    VkPipelineLayoutCreateInfo pl{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pl.setLayoutCount = 1;
    pl.pSetLayouts = &r.descriptorSetLayout;
    pl.pushConstantRangeCount = 1;
    pl.pPushConstantRanges = &push;
    if (!created(vkCreatePipelineLayout(r.device, &pl, nullptr, &r.pipelineLayout),
                 r.pipelineLayout, "vkCreatePipelineLayout", error))
        return false;

    // Sized for exactly one set with the bindings above; another binding needs room here as well.
    // Both frame slots share this set, so it may be rewritten only while no submitted frame uses
    // it, which is why the atlas code waits for an idle device first.
    VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 2},
                                     {VK_DESCRIPTOR_TYPE_SAMPLER, 1}};
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool.maxSets = 1;
    pool.poolSizeCount = 2;
    pool.pPoolSizes = sizes;
    if (!created(vkCreateDescriptorPool(r.device, &pool, nullptr, &r.descriptorPool),
                 r.descriptorPool, "vkCreateDescriptorPool", error))
        return false;
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = r.descriptorPool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &r.descriptorSetLayout;
    if (!created(vkAllocateDescriptorSets(r.device, &alloc, &r.descriptorSet), r.descriptorSet,
                 "vkAllocateDescriptorSets", error))
        return false;
    return true;
}

// Returns null on failure and sets no error text; createPipeline tests both modules and reports
// the step.
VkShaderModule createShaderModule(ShaderCode code) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = code.bytes;
    info.pCode = code.words;
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(renderer.device, &info, nullptr, &module) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return module;
}

// One pipeline; its fragment shader specialised to the paths `kinds`.
VkResult makePipeline(std::uint32_t kinds, VkPipeline& pipeline) {
    // Runs on several threads at once, from the variant makers and from pipelineFor. It only reads
    // the shared record, and what it reads (modules, layout, render pass) has to stay unchanged
    // until the makers are joined. The one thing written is the pipeline passed in.
    Renderer& r = renderer;
    // Constant id 0 takes its four bytes from offset 0 of the data, which is kinds itself. The
    // value is fixed when the pipeline is made, so the driver can leave out code for paths not in
    // the set.
    const VkSpecializationMapEntry entry{0, 0, sizeof(std::uint32_t)};
    VkSpecializationInfo specialisation{};
    specialisation.mapEntryCount = 1;
    specialisation.pMapEntries = &entry;
    specialisation.dataSize = sizeof kinds;
    specialisation.pData = &kinds;

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = r.vertexModule;
    stages[0].pName = "main";
    // Copies the structure type and the entry point name "main"; stage, module and specialisation
    // are then set for the fragment shader.
    stages[1] = stages[0];
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = r.fragmentModule;
    stages[1].pSpecializationInfo = &specialisation;

    // The buffer advances per instance, not per vertex, so the corners of a quad see the same
    // record. drawRuns issues four vertices for each instance, which the triangle strip below
    // joins into a rectangle.
    VkVertexInputBindingDescription binding{0, sizeof(Instance), VK_VERTEX_INPUT_RATE_INSTANCE};
    // Offsets come from the Instance fields, so reordering those is harmless, but a change of type
    // or a new field needs a matching entry. The three colours arrive as floats from 0 to 1, while
    // kind stays an integer.
    const VkVertexInputAttributeDescription attributes[9] = {
        {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Instance, rect)},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Instance, uv)},
        {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Instance, radii)},
        {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Instance, clip)},
        {4, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(Instance, color0)},
        {5, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(Instance, color1)},
        {6, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(Instance, border_color)},
        {7, 0, VK_FORMAT_R32_UINT, offsetof(Instance, kind)},
        {8, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Instance, params)},
    };
    VkPipelineVertexInputStateCreateInfo input{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    input.vertexBindingDescriptionCount = 1;
    input.pVertexBindingDescriptions = &binding;
    input.vertexAttributeDescriptionCount = 9;
    input.pVertexAttributeDescriptions = attributes;
    VkPipelineInputAssemblyStateCreateInfo assembly{
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    VkPipelineViewportStateCreateInfo viewport{
        VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // The negative viewport height set in render() reverses the winding of the quads; with culling
    // off that makes no difference.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{
        VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend{};
    blend.blendEnable = VK_TRUE;
    // Source colours are taken as already multiplied by alpha, the way shrink stores them. A
    // source of 0.3 with alpha 0.5 over 0.8 gives 0.3 + 0.8 x 0.5 = 0.7; a source alpha factor
    // here would apply alpha twice.
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                           VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blending{
        VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blending.attachmentCount = 1;
    blending.pAttachments = &blend;
    // Viewport and scissor are set in the command buffer by render(), so a new window size doesn't
    // need new pipelines.
    const VkDynamicState dynamic[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamicState{
        VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamicState.dynamicStateCount = 2;
    dynamicState.pDynamicStates = dynamic;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blending;
    info.pDynamicState = &dynamicState;
    info.layout = r.pipelineLayout;
    // The pipeline fits render passes compatible with this one, which depends on the format. Both
    // are made anew together when the renderer is rebuilt.
    info.renderPass = r.renderPass;
    info.subpass = 0;
    return vkCreateGraphicsPipelines(r.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
}

// The modules, and the pipeline of plain rectangles, which every screen
// draws: it proves the modules good. The variants of one other light path
// each are then made in the background; the rest (the heavy paths, the sets
// of several paths of the test draw modes) when a frame first needs them.
bool createPipeline(std::string& error) {
    Renderer& r = renderer;
    r.vertexModule = createShaderModule(vertexShaderCode());
    r.fragmentModule = createShaderModule(fragmentShaderCode());
    const std::uint32_t rects = kindBits(Instance{});
    // Stands when a shader module is missing, so that case takes the same error path as a failed
    // pipeline.
    VkResult result = VK_ERROR_INVALID_SHADER_NV;
    if (r.vertexModule && r.fragmentModule) result = makePipeline(rects, r.pipelines[rects]);
    if (!created(result, r.pipelines[rects], "vkCreateGraphicsPipelines", error)) return false;
    // The image path (16 samples) and the blurred glyph (49) compile slowest
    // and few screens draw them: they wait for a frame that needs them.
    const std::uint32_t heavy = 1u << std::uint32_t(InstanceKind::Image) | kBlurredGlyphBit;
    // Walks through the single bits 1, 2, 4 and so on. The rectangle variant already exists, and
    // the heavy ones are left to pipelineFor.
    for (std::uint32_t kinds = 1; kinds <= kAllKindBits; kinds <<= 1) {
        if (kinds == rects || (kinds & heavy)) continue;
        // kinds is captured by value because the loop changes it while the thread runs. No locks
        // are used: each thread writes its own entries, and pipelineFor joins it before reading
        // them.
        variantMakers[std::countr_zero(kinds)] = std::thread([kinds] {
            Renderer& made = renderer;
            if (makePipeline(kinds, made.pipelines[kinds]) != VK_SUCCESS) {
                made.pipelines[kinds] = VK_NULL_HANDLE;
                // A failure here isn't fatal. pipelineFor returns null for this set, and drawRuns
                // falls back to the pipeline of every path.
                made.pipelineFailed[kinds] = true;
            }
        });
    }
    return true;
}

bool createTarget(std::string& error) {
    Renderer& r = renderer;
    if (r.surface) {
        createSwapchain(r.width, r.height);  // a missing swapchain is made by the first frame
        return true;
    }
    if (createOffscreenTarget(r.width, r.height)) return true;
    // createOffscreenTarget returns just true or false, so the size is tested again to tell a
    // picture that is too large from other failures. r.width and r.height hold the requested size
    // even after the failure.
    if (!sizeFitsDevice(r.width, r.height)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the image size %d x %d is larger than this Vulkan device can draw "
                      "(%u pixels per side at most)",
                      r.width, r.height, r.maxTargetSide);
        error = text;
    } else {
        setVulkanError(error, "the offscreen image", VK_ERROR_OUT_OF_DEVICE_MEMORY);
    }
    return false;
}

}  // namespace

// --- shared helpers ---

void setVulkanError(std::string& error, const char* step, VkResult result) {
    // A text longer than the buffer is cut short by snprintf, and what error held before is
    // replaced.
    char text[256];
    std::snprintf(text, sizeof text, "Vulkan: %s failed (%d)", step, int(result));
    error = text;
}

// Called by the driver for the severities and types chosen in createInstance. Warnings and errors
// are printed and counted. Returning VK_FALSE lets the Vulkan call that caused the message go on.
VkBool32 VKAPI_PTR onDebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                  VkDebugUtilsMessageTypeFlagsEXT,
                                  const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)) {
        std::fprintf(stderr, "[vulkan] %s\n", data && data->pMessage ? data->pMessage : "");
        ++rendererTestHooks.debugMessages;
    }
    return VK_FALSE;
}

// Ranks devices for choosePhysicalDevice, which takes the highest. A name from the environment
// matches as a case-sensitive part of the device name and beats every type. Otherwise integrated
// (4) comes before discrete (3), so a laptop with both draws on the integrated one.
int deviceScore(const VkPhysicalDeviceProperties& p) {
    const char* wanted = std::getenv("PCT_LAUNCHER_VK_DEVICE");
    if (wanted && *wanted && std::strstr(p.deviceName, wanted)) return 100;
    switch (p.deviceType) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    default: return 0;
    }
}

// Asks for at least two images, within the limits of the surface; a maximum of 0 means there is
// none. A minimum of 3 without a maximum gives 3, and a surface with both limits at 1 gives 1.
std::uint32_t swapchainImageCount(const VkSurfaceCapabilitiesKHR& caps) {
    std::uint32_t count = std::max(caps.minImageCount, 2u);
    if (caps.maxImageCount != 0 && caps.maxImageCount < count) count = caps.maxImageCount;
    return count;
}

// Only the first character counts: unset, empty and values that begin with 0 mean off, the rest
// mean on.
bool debugModeRequested() {
    const char* value = std::getenv("PCT_LAUNCHER_VK_DEBUG");
    return value && value[0] != '\0' && value[0] != '0';
}

// Bit i of typeBits says whether memory type i may be used. The first allowed type that has all
// the flags wins, so typeBits 6 tries types 1 and 2 in that order. Flags of 0 accept any allowed
// type; -1 means no match.
int findMemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags) {
    const VkPhysicalDeviceMemoryProperties& m = renderer.memoryProperties;
    for (std::uint32_t i = 0; i < m.memoryTypeCount; ++i)
        if ((typeBits & (1u << i)) && (m.memoryTypes[i].propertyFlags & flags) == flags)
            return int(i);
    return -1;
}

bool createImage(VkFormat format, std::uint32_t width, std::uint32_t height,
                 VkImageUsageFlags usage, VkImage& image, VkDeviceMemory& memory,
                 VkImageView& view) {
    Renderer& r = renderer;
    // Nulled before anything can fail, so destroyImage below frees just what was made. The old
    // values are not destroyed here: a caller that replaces an image must call destroyImage first.
    image = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
    view = VK_NULL_HANDLE;
    if (format == rendererTestHooks.failImageFormat) return false;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    bool ok = vkCreateImage(r.device, &info, nullptr, &image) == VK_SUCCESS;
    if (ok) {
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(r.device, image, &req);
        int type = findMemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // Device-local memory is a preference; if no such type is allowed for this image, any
        // allowed type will do.
        if (type < 0) type = findMemoryType(req.memoryTypeBits, 0);
        VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        alloc.allocationSize = req.size;
        alloc.memoryTypeIndex = std::uint32_t(type);
        // The type is tested first, so an index made from -1 doesn't reach the driver. Memory must
        // be bound before the view is created, hence the two separate steps.
        ok = type >= 0 && vkAllocateMemory(r.device, &alloc, nullptr, &memory) == VK_SUCCESS &&
             vkBindImageMemory(r.device, image, memory, 0) == VK_SUCCESS;
    }
    if (ok) {
        VkImageViewCreateInfo v{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        v.image = image;
        v.viewType = VK_IMAGE_VIEW_TYPE_2D;
        v.format = format;
        v.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        ok = vkCreateImageView(r.device, &v, nullptr, &view) == VK_SUCCESS;
    }
    if (!ok) destroyImage(image, memory, view);
    return ok;
}

// The view goes before its image, and the image before the memory it is bound to. The GPU must
// have finished with all three; the callers in the frame code wait for an idle device or have just
// seen their copy fail.
void destroyImage(VkImage& image, VkDeviceMemory& memory, VkImageView& view) {
    destroyHandle(view, vkDestroyImageView);
    destroyHandle(image, vkDestroyImage);
    destroyHandle(memory, vkFreeMemory);
}

// Makes room for size bytes and leaves the buffer mapped. Growing replaces the buffer, so old
// contents, old mapped pointers and old handles are lost, and the GPU must be done with it;
// render() waits for the slot's fence first. A buffer that is large enough is returned without a
// look at usage, so one HostBuffer should keep to one usage.
bool HostBuffer::reserve(std::uint64_t size, VkBufferUsageFlags usage) {
    if (capacity >= size) return true;
    if (rendererTestHooks.failStaging && (usage & VK_BUFFER_USAGE_TRANSFER_SRC_BIT)) return false;
    // Growth at least doubles, so a slowly growing list doesn't reallocate for each new instance.
    // With a capacity of 65536, a request for 200000 starts at 131072 and ends at 262144.
    std::uint64_t newCapacity = std::max<std::uint64_t>(2 * capacity, 65536);
    while (newCapacity < size) newCapacity *= 2;
    destroy();
    VkDevice device = renderer.device;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = newCapacity;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    bool ok = vkCreateBuffer(device, &info, nullptr, &buffer) == VK_SUCCESS;
    if (ok) {
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(device, buffer, &req);
        // Coherent memory needs no flush: what is written through mapped is visible to work
        // submitted afterwards.
        int type = findMemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                          VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        alloc.allocationSize = req.size;
        alloc.memoryTypeIndex = std::uint32_t(type);
        ok = type >= 0 && vkAllocateMemory(device, &alloc, nullptr, &memory) == VK_SUCCESS &&
             vkBindBufferMemory(device, buffer, memory, 0) == VK_SUCCESS &&
             vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS;
    }
    if (!ok) {
        // Frees the parts that were made and leaves capacity at 0, so the next call starts afresh.
        destroy();
        return false;
    }
    capacity = newCapacity;
    return true;
}

// Can be called on a buffer that was never filled. A capacity of 0 makes the next reserve allocate
// again.
void HostBuffer::destroy() {
    destroyHandle(buffer, vkDestroyBuffer);
    destroyHandle(memory, vkFreeMemory);  // unmaps implicitly
    mapped = nullptr;
    capacity = 0;
}

// --- targets ---

void destroySwapchain() {
    // Clears the images and what hangs on them, but leaves r.swapchain itself to the caller. The
    // device must be idle.
    Renderer& r = renderer;
    for (SwapchainImage& image : r.images) {
        destroyHandle(image.framebuffer, vkDestroyFramebuffer);
        destroyHandle(image.view, vkDestroyImageView);
        destroyHandle(image.renderFinished, vkDestroySemaphore);
        // Swapchain images belong to the swapchain and go with it; an offscreen image was made by
        // createImage and is destroyed here. So r.swapchain must still be set when its images are
        // dropped.
        if (!r.swapchain) destroyHandle(image.image, vkDestroyImage);
    }
    r.images.clear();
    destroyHandle(r.offscreenMemory, vkFreeMemory);
}

namespace {

// Adds an image and its view to r.images, then makes the semaphore and framebuffer for them. The
// entry is in the list before a step can fail, so destroySwapchain finds the parts. r.width and
// r.height must already hold the new size, since the framebuffer takes it from there.
bool addTargetImage(VkImage image, VkImageView view) {
    Renderer& r = renderer;
    SwapchainImage& entry = r.images.emplace_back();
    entry.image = image;
    entry.view = view;
    VkSemaphoreCreateInfo s{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    // One semaphore per image and not per frame slot: present waits on it, and a slot's fence
    // doesn't tell when that wait is over. An image that has been acquired again is done with its
    // earlier present.
    vkCreateSemaphore(r.device, &s, nullptr, &entry.renderFinished);
    VkFramebufferCreateInfo f{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    f.renderPass = r.renderPass;
    f.attachmentCount = 1;
    f.pAttachments = &entry.view;
    f.width = std::uint32_t(r.width);
    f.height = std::uint32_t(r.height);
    f.layers = 1;
    if (rendererTestHooks.failFramebuffer ||
        vkCreateFramebuffer(r.device, &f, nullptr, &entry.framebuffer) != VK_SUCCESS) {
        entry.framebuffer = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

}  // namespace

// Replaces the swapchain and its images; the device must be idle. The returns before
// vkCreateSwapchainKHR leave the present swapchain as it was. After that call the old one is gone
// whatever the result.
bool createSwapchain(int width, int height) {
    Renderer& r = renderer;
    if (!r.device || !r.surface) return false;
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(r.physicalDevice, r.surface, &caps) != VK_SUCCESS)
        return false;
    VkExtent2D extent = caps.currentExtent;
    // This value means the surface has no size of its own and takes that of the swapchain, as on
    // Wayland. Then the arguments count, clamped to the limits; otherwise the size of the surface
    // wins over them.
    if (extent.width == 0xFFFFFFFFu) {
        extent.width = std::clamp(std::uint32_t(std::max(width, 0)), caps.minImageExtent.width,
                                  caps.maxImageExtent.width);
        extent.height = std::clamp(std::uint32_t(std::max(height, 0)), caps.minImageExtent.height,
                                   caps.maxImageExtent.height);
    }
    // A minimised window, or one the device cannot draw that large.
    if (extent.width == 0 || extent.height == 0 ||
        !sizeFitsDevice(int(std::min<std::uint32_t>(extent.width, 0x7FFFFFFF)),
                        int(std::min<std::uint32_t>(extent.height, 0x7FFFFFFF))))
        return false;

    // FIFO is the mode every surface must support, so it serves vsync and is the fallback without
    // it. Mailbox comes before immediate because it replaces the waiting image without tearing.
    r.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    if (!r.vsync) {
        if (r.mailboxAvailable)
            r.presentMode = VK_PRESENT_MODE_MAILBOX_KHR;
        else if (r.immediateAvailable)
            r.presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
    std::uint32_t count = swapchainImageCount(caps);

    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // Takes the first supported mode in this order, so the window is opaque wherever the surface
    // allows it.
    for (VkCompositeAlphaFlagBitsKHR a :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
          VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
        if (caps.supportedCompositeAlpha & a) {
            alpha = a;
            break;
        }
    }
    // Reading pixels back is optional: the usage is requested below if the surface has it, and
    // readPixels refuses without it.
    r.transferSrcSupported = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;

    VkSwapchainKHR old = r.swapchain;
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = r.surface;
    info.minImageCount = count;
    info.imageFormat = r.format;
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                      (r.transferSrcSupported ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // With the identity transform the presentation engine does whatever turning the screen needs;
    // if that isn't supported, the current transform of the surface is passed on unchanged.
    info.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR)
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : caps.currentTransform;
    info.compositeAlpha = alpha;
    info.presentMode = r.presentMode;
    info.clipped = VK_TRUE;
    // Naming the old swapchain retires it even if the creation fails, so it is destroyed below in
    // both cases.
    info.oldSwapchain = old;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    VkResult result = vkCreateSwapchainKHR(r.device, &info, nullptr, &created);
    // Has to come before r.swapchain is nulled. With a null swapchain, destroySwapchain would take
    // the images for offscreen ones and destroy them itself.
    destroySwapchain();
    if (old) vkDestroySwapchainKHR(r.device, old, nullptr);
    r.swapchain = VK_NULL_HANDLE;
    if (result != VK_SUCCESS) return false;

    r.swapchain = created;
    // The size actually used may differ from the arguments. It is stored before addTargetImage
    // needs it, and render() takes its viewport and render area from it.
    r.width = int(extent.width);
    r.height = int(extent.height);
    std::uint32_t imageCount = 0;
    // The driver may make more images than the minimum asked for, so the real number is queried.
    vkGetSwapchainImagesKHR(r.device, r.swapchain, &imageCount, nullptr);
    std::vector<VkImage> images(imageCount);
    vkGetSwapchainImagesKHR(r.device, r.swapchain, &imageCount, images.data());
    for (std::uint32_t i = 0; i < imageCount; ++i) {
        VkImageViewCreateInfo v{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        v.image = images[i];
        v.viewType = VK_IMAGE_VIEW_TYPE_2D;
        v.format = r.format;
        v.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        vkCreateImageView(r.device, &v, nullptr, &view);
        if (!addTargetImage(images[i], view)) {
            r.rebuildSwapchain = true;  // an image without a framebuffer must not be drawn
            return false;
        }
    }
    // Cleared once the images are complete. After a failed creation r.swapchain is null, which
    // also makes render() try again.
    r.rebuildSwapchain = false;
    return true;
}

bool createOffscreenTarget(int width, int height) {
    Renderer& r = renderer;
    if (!r.device) return false;
    // The old target goes first, so after any failure below r.images is empty. render() tests for
    // that and tries again even if the size stays the same.
    destroySwapchain();
    r.width = std::max(width, 1);
    r.height = std::max(height, 1);
    // Beyond the device's limits creating the image or framebuffer would be
    // undefined use of the device, not an error code.
    if (!sizeFitsDevice(r.width, r.height)) return false;
    VkImage image;
    VkImageView view;
    // Transfer source usage is for readPixels, which copies the finished picture out.
    if (!createImage(VK_FORMAT_R8G8B8A8_UNORM, std::uint32_t(r.width), std::uint32_t(r.height),
                     VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, image,
                     r.offscreenMemory, view))
        return false;
    if (addTargetImage(image, view)) return true;
    // Without its framebuffer the target must not stay: the next frame of
    // this size would begin a render pass on nothing. Gone, it is retried.
    destroySwapchain();
    return false;
}

bool createFrames(std::string& error) {
    // Makes what one frame in flight needs, once for each slot. Buffers are not made here; they
    // grow on first use through reserve.
    Renderer& r = renderer;
    for (FrameSlot& slot : r.frames) {
        VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // The pool doesn't allow resetting a single command buffer, so render() resets the whole
        // pool after the slot's fence has signalled.
        pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool.queueFamilyIndex = r.queueFamily;
        if (!created(vkCreateCommandPool(r.device, &pool, nullptr, &slot.commandPool),
                     slot.commandPool, "vkCreateCommandPool", error))
            return false;
        VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        alloc.commandPool = slot.commandPool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        vkAllocateCommandBuffers(r.device, &alloc, &slot.commandBuffer);
        VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        // Signalled from the start, so a wait before the first submission would return at once.
        // After a failed submission the fence stays unsignalled; slot.submitted is then false and
        // keeps the code from waiting on it.
        fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        vkCreateFence(r.device, &fence, nullptr, &slot.fence);
        VkSemaphoreCreateInfo s{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        // The acquire semaphore belongs to the slot because it must be named before the driver
        // says which image it gives.
        vkCreateSemaphore(r.device, &s, nullptr, &slot.imageAvailable);
    }
    return true;
}

// --- lifecycle ---

bool initRenderer(const platform::SurfaceTarget* target, int width, int height,
                  std::string& error) {
    joinVariantMakers();  // a start without an end before it
    // Overwrites the handles without destroying what they stand for, so an earlier renderer must
    // have gone through destroyRenderer first.
    renderer = Renderer{};
    // The pointer is kept, not the target behind it. The target must outlive the renderer, because
    // a lost device is rebuilt from it in present().
    renderer.target = target;
    renderer.width = std::max(width, 1);
    renderer.height = std::max(height, 1);
    if (createRenderer(error)) return true;
    destroyRenderer();
    return false;
}

bool createRenderer(std::string& error) {
    switch (loadVulkan()) {
    case LoaderResult::Loaded: break;
    case LoaderResult::NoLibrary:
        error = "Vulkan isn't installed (libvulkan.so.1 not found): install your distribution's "
                "Vulkan loader and driver (Debian / Ubuntu: libvulkan1 mesa-vulkan-drivers)";
        return false;
    case LoaderResult::NoGetInstanceProcAddr:
        error = "libvulkan.so.1 has no vkGetInstanceProcAddr";
        return false;
    case LoaderResult::NoCreateInstance: return false;
    }
    // The order matters, as each step uses handles from the ones before it, and the chain stops at
    // the first failure. What was made by then stays in place; both callers, initRenderer and
    // present(), follow a failure with destroyRenderer.
    return createInstance(error) && createSurface(error) && choosePhysicalDevice(error) &&
           createDevice(error) && chooseSurfaceFormat(error) && createRenderPass(error) &&
           createSamplerAndDescriptors(error) && createPipeline(error) && createFrames(error) &&
           createTarget(error);
}

// Takes the renderer apart in the reverse sense of its creation, children before parents, and
// works on a half-made one too. Afterwards the record is ready for another createRenderer.
void destroyRenderer() {
    Renderer& r = renderer;
    joinVariantMakers();
    if (r.device) {
        // The GPU may still be using the objects below. After this call none of the submitted work
        // is running.
        vkDeviceWaitIdle(r.device);
        for (FrameSlot& slot : r.frames) {
            slot.instanceBuffer.destroy();
            slot.stagingBuffer.destroy();
            destroyHandle(slot.imageAvailable, vkDestroySemaphore);
            destroyHandle(slot.fence, vkDestroyFence);
            // The command buffer is freed along with its pool, so its handle needs no call of its
            // own and is reset with the slot.
            destroyHandle(slot.commandPool, vkDestroyCommandPool);
            slot = FrameSlot{};
        }
        destroyImage(r.atlasImage, r.atlasMemory, r.atlasView);
        destroyImage(r.imageAtlasImage, r.imageAtlasMemory, r.imageAtlasView);
        // The images have to go while r.swapchain is still set, so the two lines can't change
        // places.
        destroySwapchain();
        destroyHandle(r.swapchain, vkDestroySwapchainKHR);
        for (VkPipeline& pipeline : r.pipelines) destroyHandle(pipeline, vkDestroyPipeline);
        destroyHandle(r.vertexModule, vkDestroyShaderModule);
        destroyHandle(r.fragmentModule, vkDestroyShaderModule);
        destroyHandle(r.pipelineLayout, vkDestroyPipelineLayout);
        destroyHandle(r.descriptorPool, vkDestroyDescriptorPool);
        destroyHandle(r.descriptorSetLayout, vkDestroyDescriptorSetLayout);
        destroyHandle(r.sampler, vkDestroySampler);
        destroyHandle(r.renderPass, vkDestroyRenderPass);
        vkDestroyDevice(r.device, nullptr);
        r.device = VK_NULL_HANDLE;
        // Drops the function pointers that were loaded for this device; createDevice loads them
        // again for the next one.
        clearDeviceFunctions();
    }
    if (r.instance) {
        // The surface and the messenger belong to the instance, so they are destroyed outside the
        // device block and before the instance. The swapchain on this surface is already gone by
        // then.
        if (r.surface) vkDestroySurfaceKHR(r.instance, r.surface, nullptr);
        if (r.debugMessenger && vkDestroyDebugUtilsMessengerEXT)
            vkDestroyDebugUtilsMessengerEXT(r.instance, r.debugMessenger, nullptr);
        vkDestroyInstance(r.instance, nullptr);
    }
    // These five values outlive the device, so present() can rebuild after a loss with the same
    // target, size and settings. The rest, such as deviceLost, presentId and the failed variants,
    // returns to its initial state.
    Renderer kept;
    kept.target = r.target;
    kept.width = r.width;
    kept.height = r.height;
    kept.vsync = r.vsync;
    kept.waitForFrames = r.waitForFrames;
    r = kept;
}

void waitForPresent() {
    Renderer& r = renderer;
    // Waits at most once after each present(), which clears the flag; further calls return at
    // once.
    if (r.presentWaited || !r.device) return;
    r.presentWaited = true;
    // An id of 0 means nothing has been presented on this device yet. A timeout isn't treated as
    // an error: the code simply goes on to the fence.
    if (r.presentWaitSupported && r.swapchain && r.presentId != 0 && vkWaitForPresentKHR) {
        VkResult result = vkWaitForPresentKHR(r.device, r.swapchain, r.presentId, kPresentWaitNs);
        if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_ERROR_SURFACE_LOST_KHR)
            r.rebuildSwapchain = true;
    }
    // present() has already moved frameIndex on, so this is the slot the next render() will use.
    // Waiting here lets that frame start without a wait of its own. The result can be ignored
    // because render() waits again and handles a failure.
    FrameSlot& slot = r.frames[r.frameIndex];
    if (slot.submitted)
        vkWaitForFences(r.device, 1, &slot.fence, VK_TRUE,
                        r.waitForFrames ? UINT64_MAX : kFenceTimeoutNs);
}

// Gives the pipeline for a set of paths and makes it on the calling thread if nobody has yet, so a
// first request can take as long as a compile. Null means it can't be made.
VkPipeline pipelineFor(std::uint32_t kinds) {
    Renderer& r = renderer;
    // Cuts off unknown bits, which keeps the array index and the one in joinVariantMaker in range.
    kinds &= kAllKindBits;
    // Must come before the two arrays are read: until the join, the maker may still be writing its
    // entries.
    joinVariantMaker(kinds);
    if (!r.pipelines[kinds] && !r.pipelineFailed[kinds] && r.fragmentModule) {
        if (makePipeline(kinds, r.pipelines[kinds]) != VK_SUCCESS) {
            r.pipelines[kinds] = VK_NULL_HANDLE;
            // Remembered so that a failing variant isn't compiled again in each frame; the mark
            // lasts until the renderer is rebuilt.
            r.pipelineFailed[kinds] = true;
        }
    }
    return r.pipelines[kinds];
}

void markDeviceLost() {
    // Just sets the flag. The rebuild happens at the end of the next present().
    renderer.deviceLost = true;
}

void waitForEveryFrame(bool on) {
    // Makes the fence waits in render() and waitForPresent unbounded, so a slow device delays a
    // frame where it would otherwise be skipped.
    renderer.waitForFrames = on;
}

bool frameWasRendered() {
    // True if the latest render() got its work submitted; render() clears it on entry, so a
    // skipped frame answers false.
    return renderer.frameRendered;
}

}  // namespace gfx
