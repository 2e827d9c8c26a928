// The floor under the launcher's start-up to its first frame: a bare program,
// exec'd fresh like the launcher, that makes a Vulkan instance and device,
// clears one 1100 x 700 image and reads it back. Exit status 0 when the read
// pixel is the clear colour.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Runs one straight line of Vulkan work: create the device, the image and a readback buffer,
// record clear and copy, submit, wait, then check one pixel. The helpers pick a memory type and
// allocate from it for both the image and the buffer. Each checked step returns its own number on
// failure, and main prints that number and uses it as the exit status.
constexpr std::uint32_t kWidth = 1100, kHeight = 700;

// Returns the first type that the resource allows and that has all the wanted properties, or
// UINT32_MAX if there is none. Bit i of the mask stands for type i. Comparing with the whole of
// want matters when two flags are asked for: a type that is host visible but not coherent must not
// match.
std::uint32_t memoryType(VkPhysicalDevice gpu, std::uint32_t bits, VkMemoryPropertyFlags want) {
    VkPhysicalDeviceMemoryProperties props;
    vkGetPhysicalDeviceMemoryProperties(gpu, &props);
    for (std::uint32_t i = 0; i < props.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (props.memoryTypes[i].propertyFlags & want) == want) return i;
    return UINT32_MAX;
}

// Returns a null handle when the allocation fails, which the caller turns into its own step
// number. The size comes from the requirements, since a driver may need more than the plain pixel
// count.
VkDeviceMemory allocate(VkDevice device, VkPhysicalDevice gpu, const VkMemoryRequirements& req,
                        VkMemoryPropertyFlags want) {
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = req.size;
    info.memoryTypeIndex = memoryType(gpu, req.memoryTypeBits, want);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(device, &info, nullptr, &memory) != VK_SUCCESS) return VK_NULL_HANDLE;
    return memory;
}

int run() {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&ici, nullptr, &instance) != VK_SUCCESS) return 2;
    // Room for one device, so the first one listed is used. With more devices present the call
    // returns VK_INCOMPLETE, which is positive, so only negative results count as errors.
    std::uint32_t count = 1;
    VkPhysicalDevice gpu = VK_NULL_HANDLE;
    if (vkEnumeratePhysicalDevices(instance, &count, &gpu) < 0 || count == 0) return 3;
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &families, nullptr);
    std::vector<VkQueueFamilyProperties> fp(families);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &families, fp.data());
    // Stops at the first family with graphics support, which can also do the clear and the copies.
    // Reaching the end of the list means there is none.
    std::uint32_t family = 0;
    while (family < families && !(fp[family].queueFlags & VK_QUEUE_GRAPHICS_BIT)) ++family;
    if (family == families) return 4;
    const float priority = 1;
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qci.queueFamilyIndex = family;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    VkDevice device = VK_NULL_HANDLE;
    if (vkCreateDevice(gpu, &dci, nullptr, &device) != VK_SUCCESS) return 5;
    VkQueue queue;
    vkGetDeviceQueue(device, family, 0, &queue);

    VkImageCreateInfo ic{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ic.imageType = VK_IMAGE_TYPE_2D;
    ic.format = VK_FORMAT_R8G8B8A8_UNORM;
    ic.extent = {kWidth, kHeight, 1};
    ic.mipLevels = ic.arrayLayers = 1;
    ic.samples = VK_SAMPLE_COUNT_1_BIT;
    ic.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The clear writes the image as a transfer destination and the copy reads it as a source, so
    // both uses must be declared. Optimal tiling has a layout private to the driver, which is why
    // the pixels are read through a buffer.
    ic.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    VkImage image;
    if (vkCreateImage(device, &ic, nullptr, &image) != VK_SUCCESS) return 6;
    VkMemoryRequirements ir;
    vkGetImageMemoryRequirements(device, image, &ir);
    VkDeviceMemory imageMemory = allocate(device, gpu, ir, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!imageMemory) return 7;
    vkBindImageMemory(device, image, imageMemory, 0);

    VkBufferCreateInfo bc{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Four bytes per pixel gives 3080000 bytes.
    bc.size = VkDeviceSize(kWidth) * kHeight * 4;
    bc.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer;
    if (vkCreateBuffer(device, &bc, nullptr, &buffer) != VK_SUCCESS) return 8;
    VkMemoryRequirements br;
    vkGetBufferMemoryRequirements(device, buffer, &br);
    // Host visible memory can be mapped, and coherent memory needs no explicit invalidate before
    // the CPU reads it.
    VkDeviceMemory bufferMemory =
        allocate(device, gpu, br,
                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (!bufferMemory) return 9;
    vkBindBufferMemory(device, buffer, bufferMemory, 0);

    VkCommandPoolCreateInfo pc{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pc.queueFamilyIndex = family;
    VkCommandPool pool;
    vkCreateCommandPool(device, &pc, nullptr, &pool);
    VkCommandBufferAllocateInfo ca{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ca.commandPool = pool;
    ca.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ca.commandBufferCount = 1;
    VkCommandBuffer cmd;
    vkAllocateCommandBuffers(device, &ca, &cmd);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(cmd, &begin);
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageMemoryBarrier toDst{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    toDst.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // An undefined old layout lets the driver discard what the image held, which costs nothing
    // here because the clear covers all of it.
    toDst.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    toDst.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    toDst.srcQueueFamilyIndex = toDst.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toDst.image = image;
    toDst.subresourceRange = range;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                         0, nullptr, 0, nullptr, 1, &toDst);
    const VkClearColorValue clear{{0.25f, 0.5f, 0.75f, 1.0f}};
    vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
    // The copy keeps the image, range and queue fields and changes only the access masks and
    // layouts. This barrier makes the copy wait for the clear and see its result.
    VkImageMemoryBarrier toSrc = toDst;
    toSrc.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toSrc.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    toSrc.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    toSrc.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &toSrc);
    // Row length and image height stay zero, which means tightly packed rows. The pixel index
    // worked out below depends on that.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {kWidth, kHeight, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &copy);
    vkEndCommandBuffer(cmd);
    VkFenceCreateInfo fc{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence;
    vkCreateFence(device, &fc, nullptr, &fence);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    if (vkQueueSubmit(queue, 1, &submit, fence) != VK_SUCCESS) return 10;
    // Submission returns before the GPU is done, so the buffer must not be read until the fence
    // signals.
    vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
    void* mapped = nullptr;
    vkMapMemory(device, bufferMemory, 0, bc.size, 0, &mapped);
    std::vector<std::uint8_t> pixels(bc.size);
    std::memcpy(pixels.data(), mapped, pixels.size());
    vkUnmapMemory(device, bufferMemory);
    // The centre pixel is row 350, column 550: (350 * 1100 + 550) * 4 = byte 1542200.
    const std::size_t middle = (std::size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
    // Bytes run red, green, blue, alpha. The clear colour comes out near 64, 128 and 191, and the
    // limits leave room for rounding while a black or white pixel still fails.
    const bool ok = pixels[middle + 2] > 180 && pixels[middle + 1] > 120 && pixels[middle] < 70;

    // The fence wait has ended, so nothing is in use any more. Objects go before the device and
    // the device before the instance; destroying the pool also frees its command buffer.
    vkDestroyFence(device, fence, nullptr);
    vkDestroyCommandPool(device, pool, nullptr);
    vkDestroyBuffer(device, buffer, nullptr);
    vkFreeMemory(device, bufferMemory, nullptr);
    vkDestroyImage(device, image, nullptr);
    vkFreeMemory(device, imageMemory, nullptr);
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
    // Status 11 means that every checked call succeeded but the pixel had the wrong colour.
    return ok ? 0 : 11;
}

}  // namespace

int main() {
    const int status = run();
    if (status != 0) std::fprintf(stderr, "vulkan_floor: step %d failed\n", status);
    return status;
}
