/*
 * Runs one pixel shader over a whole target with Vulkan. Each Run copies the caller's target
 * pixels and each sampler's picture into images through staging buffers, draws one triangle over
 * the target with the pass's blend states, and copies the target back into the caller's memory.
 * The device, one render pass per target format, shader modules, descriptor layouts and pipelines
 * are made once and cached by shader pointer and blend states. Images and staging buffers are kept
 * per use in resident_. The objects of a single run belong to a Frame that is freed when Run
 * returns. Run waits for the queue to go idle, so runs never overlap.
 */
#include "sim/fxrun/pass_runner.h"

#include <vulkan/vulkan.h>

#include <cstring>
#include <functional>
#include <tuple>

namespace fxrun {
namespace {

// The sim's ARGB words are B, G, R, A bytes in memory.
constexpr VkFormat kColourFormat = VK_FORMAT_B8G8R8A8_UNORM, kFloatFormat = VK_FORMAT_R32_SFLOAT;

// Direct3D blend factors and operations (by their numbers) as Vulkan's.
VkBlendFactor Factor(int d3d) {
  // Indexed by the Direct3D number: 1 ZERO, 2 ONE, 5 SRC_ALPHA, 6 ONE_MINUS_SRC_ALPHA, up to 10
  // ONE_MINUS_DST_COLOR. Numbers outside 1..10 give ONE.
  static const VkBlendFactor table[] = {
      VK_BLEND_FACTOR_ONE,  // 0: not a factor
      VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
      VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_DST_ALPHA,
      VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR};
  return d3d >= 1 && d3d <= 10 ? table[d3d] : VK_BLEND_FACTOR_ONE;
}
// Indexed 1 add, 2 subtract, 3 reverse subtract, 4 min, 5 max. Entry 0 only fills the slot, and
// numbers outside 1..5 give ADD.
VkBlendOp Operation(int d3d) {
  static const VkBlendOp table[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT,
                                    VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
  return d3d >= 1 && d3d <= 5 ? table[d3d] : VK_BLEND_OP_ADD;
}
// Wrap, and any value not listed, maps to repeat.
VkSamplerAddressMode AddressMode(Address address) {
  switch (address) {
    case Address::Mirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case Address::Clamp: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case Address::Border: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case Address::MirrorOnce: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
  }
}

class VulkanRunner final : public PassRunner {
 public:
  // Waits for the device, then clears resident_ before anything else: each Resident's Frame
  // destroys its objects through device_, which must still exist. Pipelines go before the layouts
  // and modules they were built from, and the device goes before the instance.
  ~VulkanRunner() override {
    if (!device_) return;
    vkDeviceWaitIdle(device_);
    resident_.clear();
    for (auto& [key, pipeline] : pipelines_) vkDestroyPipeline(device_, pipeline, nullptr);
    for (auto& [shader, layouts] : layouts_) {
      vkDestroyPipelineLayout(device_, layouts.pipeline, nullptr);
      vkDestroyDescriptorSetLayout(device_, layouts.descriptors, nullptr);
      vkDestroyShaderModule(device_, layouts.module, nullptr);
    }
    vkDestroyShaderModule(device_, vertexShader_, nullptr);
    for (auto& [format, renderPass] : renderPasses_) vkDestroyRenderPass(device_, renderPass, nullptr);
    vkDestroyCommandPool(device_, commands_, nullptr);
    vkDestroyDevice(device_, nullptr);
    vkDestroyInstance(instance_, nullptr);
  }

  // Creates a Vulkan 1.1 instance and takes the first physical device only. It enables the custom
  // border colour extension when that device lists it. It also creates the device, the command
  // pool, one render pass per target format and the vertex shader module. An empty vertex shader
  // compile counts as failure.
  bool Start(std::string& error) {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "fxrun";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pApplicationInfo = &app;
    if (vkCreateInstance(&instanceInfo, nullptr, &instance_) != VK_SUCCESS) return Failed(error, "no Vulkan instance");
    // count 1 asks for a single device, so VK_INCOMPLETE, returned when there are more, is
    // accepted.
    uint32_t count = 1;
    VkResult listed = vkEnumeratePhysicalDevices(instance_, &count, &physical_);
    if ((listed != VK_SUCCESS && listed != VK_INCOMPLETE) || count == 0) return Failed(error, "no Vulkan device");

    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> extensions(extensionCount);
    vkEnumerateDeviceExtensionProperties(physical_, nullptr, &extensionCount, extensions.data());
    for (const VkExtensionProperties& extension : extensions)
      customBorder_ |= std::strcmp(extension.extensionName, VK_EXT_CUSTOM_BORDER_COLOR_EXTENSION_NAME) == 0;

    const float priority = 1;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // The feature struct is chained into the device only when the extension was found.
    VkPhysicalDeviceCustomBorderColorFeaturesEXT borderFeature{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_CUSTOM_BORDER_COLOR_FEATURES_EXT};
    borderFeature.customBorderColors = VK_TRUE;
    borderFeature.customBorderColorWithoutFormat = VK_TRUE;
    const char* borderExtension = VK_EXT_CUSTOM_BORDER_COLOR_EXTENSION_NAME;
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    if (customBorder_) {
      deviceInfo.pNext = &borderFeature;
      deviceInfo.enabledExtensionCount = 1;
      deviceInfo.ppEnabledExtensionNames = &borderExtension;
    }
    if (vkCreateDevice(physical_, &deviceInfo, nullptr, &device_) != VK_SUCCESS)
      return Failed(error, "no Vulkan device");
    // queueInfo leaves queueFamilyIndex at 0, so this takes queue 0 of family 0.
    vkGetDeviceQueue(device_, 0, 0, &queue_);
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);

    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Transient because each Run allocates one command buffer and its Frame frees it when Run
    // ends.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    vkCreateCommandPool(device_, &poolInfo, nullptr, &commands_);

    for (VkFormat format : {kColourFormat, kFloatFormat}) renderPasses_[format] = MakeRenderPass(format);

    const std::vector<uint32_t> vertex = FullScreenVertexShader();
    if (vertex.empty()) return Failed(error, "the full-screen vertex shader does not compile");
    vertexShader_ = Module(vertex);
    return true;
  }

  // loadOp LOAD keeps the uploaded target pixels, so blending combines with them. The initial
  // layout is TRANSFER_DST because the upload copy comes first; the final layout is TRANSFER_SRC
  // for the copy back. The first dependency orders the upload's transfer writes before attachment
  // and shader access; the second orders colour writes before the read-back transfer.
  VkRenderPass MakeRenderPass(VkFormat format) {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkSubpassDependency dependencies[2] = {
        {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
         VK_ACCESS_TRANSFER_WRITE_BIT,
         VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT, 0},
        {0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
         VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, 0}};
    VkRenderPassCreateInfo passInfo{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &attachment;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    passInfo.dependencyCount = 2;
    passInfo.pDependencies = dependencies;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    vkCreateRenderPass(device_, &passInfo, nullptr, &renderPass);
    return renderPass;
  }

  bool Run(const PassInput& input, std::string& error) override {
    // Declared first, so every per-run object it gathers is freed on each return, early failures
    // included.
    Frame frame(*this);
    const VkFormat targetFormat = input.floatTarget ? kFloatFormat : kColourFormat;
    const VkRenderPass renderPass = renderPasses_[targetFormat];
    const Layouts& layouts = LayoutsOf(*input.shader);
    const VkPipeline pipeline = PipelineOf(*input.shader, layouts, input.blend, targetFormat);
    if (!pipeline) return Failed(error, "the pass's pipeline cannot be made");

    // The target, loaded with the caller's pixels.
    const size_t targetBytes = size_t(input.width) * size_t(input.height) * 4;
    // Use 0 is the target. Its staging buffer serves both upload and read-back, hence both
    // transfer usages.
    Resident& targetPicture =
        ResidentPicture(0, input.width, input.height, targetFormat,
                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                            VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                        VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    Buffer& targetStaging = *targetPicture.staging;
    // Both target formats take 4 bytes per pixel (B8G8R8A8 and R32 float), so width * height * 4
    // covers either one.
    std::memcpy(targetStaging.mapped, input.target, targetBytes);
    const VkImage target = targetPicture.image;
    // Encoding::Argb gives the target view no channel swizzle.
    const VkImageView targetView = frame.NewView(target, targetFormat, Encoding::Argb);
    VkFramebufferCreateInfo framebufferInfo{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    framebufferInfo.renderPass = renderPass;
    framebufferInfo.attachmentCount = 1;
    framebufferInfo.pAttachments = &targetView;
    framebufferInfo.width = uint32_t(input.width);
    framebufferInfo.height = uint32_t(input.height);
    framebufferInfo.layers = 1;
    vkCreateFramebuffer(device_, &framebufferInfo, nullptr, &frame.framebuffer);

    // The descriptors: the uniform block and one image with its sampler per sampler binding.
    std::vector<VkDescriptorPoolSize> sizes = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                               {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                                                uint32_t(std::max<size_t>(1, layouts.samplerBindings.size()))}};
    // The pool is sized for one set. The sampler count is at least 1 because a descriptor pool
    // size may not have a count of zero.
    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = uint32_t(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    vkCreateDescriptorPool(device_, &poolInfo, nullptr, &frame.descriptorPool);
    VkDescriptorSetAllocateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    setInfo.descriptorPool = frame.descriptorPool;
    setInfo.descriptorSetCount = 1;
    setInfo.pSetLayouts = &layouts.descriptors;
    VkDescriptorSet set = VK_NULL_HANDLE;
    vkAllocateDescriptorSets(device_, &setInfo, &set);

    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorImageInfo> images;
    // Reserved so push_back never reallocates: each write's pImageInfo points at images.back(),
    // and that pointer must stay valid until vkUpdateDescriptorSets.
    images.reserve(layouts.samplerBindings.size());
    // Declared outside the if because the write's pBufferInfo points at it until
    // vkUpdateDescriptorSets.
    VkDescriptorBufferInfo uniformInfo{};
    if (input.shader->layout.uniformBytes) {
      Buffer& uniforms = frame.NewBuffer(input.shader->layout.uniformBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
      // Zeroed first and then copied up to the block size: a shorter input leaves the rest zero,
      // and a longer one is cut off.
      std::memset(uniforms.mapped, 0, input.shader->layout.uniformBytes);
      std::memcpy(uniforms.mapped, input.uniforms.data(),
                  std::min<size_t>(input.uniforms.size(), input.shader->layout.uniformBytes));
      uniformInfo = {uniforms.buffer, 0, VK_WHOLE_SIZE};
      VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      write.dstSet = set;
      write.dstBinding = input.shader->layout.uniformBinding;
      write.descriptorCount = 1;
      write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
      write.pBufferInfo = &uniformInfo;
      writes.push_back(write);
    }
    struct Upload {
      Buffer* staging;
      VkImage image;
      int width, height;
    };
    std::vector<Upload> uploads;
    // Static so the pointer stays valid; it is the 1x1 picture used by any binding without pixels.
    static const uint32_t kOpaqueBlack = 0xFF000000;
    for (uint32_t binding : layouts.samplerBindings) {
      const auto found = input.samplers.find(binding);
      SamplerInput sampler = found != input.samplers.end() ? found->second : SamplerInput{};
      if (!sampler.picture.pixels) sampler.picture = {&kOpaqueBlack, 1, 1, Encoding::Argb};
      const Picture& picture = sampler.picture;
      const VkFormat format = picture.encoding == Encoding::Argb ? kColourFormat : kFloatFormat;
      const size_t bytes = size_t(picture.width) * size_t(picture.height) * 4;
      // The use is binding + 1, which keeps sampler images apart from the target's use 0.
      Resident& resident = ResidentPicture(binding + 1, picture.width, picture.height, format,
                                           VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                           VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
      Buffer& staging = *resident.staging;
      std::memcpy(staging.mapped, picture.pixels, bytes);
      const VkImage image = resident.image;
      uploads.push_back({&staging, image, picture.width, picture.height});
      // An sRGB view is made only for colour images, which NewImage creates with the
      // mutable-format flag for this purpose.
      const VkImageView view = frame.NewView(
          image, sampler.states.srgb && format == kColourFormat ? VK_FORMAT_B8G8R8A8_SRGB : format, picture.encoding);
      images.push_back({frame.NewSampler(sampler.states, customBorder_), view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
      VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      write.dstSet = set;
      write.dstBinding = binding;
      write.descriptorCount = 1;
      write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
      write.pImageInfo = &images.back();
      writes.push_back(write);
    }
    vkUpdateDescriptorSets(device_, uint32_t(writes.size()), writes.data(), 0, nullptr);

    // Record: uploads, the pass, the read-back.
    VkCommandBufferAllocateInfo commandInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    commandInfo.commandPool = commands_;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    vkAllocateCommandBuffers(device_, &commandInfo, &frame.commands);
    const VkCommandBuffer cb = frame.commands;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &begin);
    // Moves from UNDEFINED, which discards old contents. That is harmless here because the copy
    // writes the whole image.
    Transition(cb, target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    Copy(cb, targetStaging.buffer, target, input.width, input.height);
    for (const Upload& upload : uploads) {
      Transition(cb, upload.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
      Copy(cb, upload.staging->buffer, upload.image, upload.width, upload.height);
      Transition(cb, upload.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    VkRenderPassBeginInfo passBegin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    passBegin.renderPass = renderPass;
    passBegin.framebuffer = frame.framebuffer;
    passBegin.renderArea = {{0, 0}, {uint32_t(input.width), uint32_t(input.height)}};
    vkCmdBeginRenderPass(cb, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layouts.pipeline, 0, 1, &set, 0, nullptr);
    const VkViewport viewport{0, 0, float(input.width), float(input.height), 0, 1};
    const VkRect2D scissor{{0, 0}, {uint32_t(input.width), uint32_t(input.height)}};
    vkCmdSetViewport(cb, 0, 1, &viewport);
    vkCmdSetScissor(cb, 0, 1, &scissor);
    // Three vertices with no vertex input: the vertex stage alone places them, and the viewport
    // and scissor cover the target.
    vkCmdDraw(cb, 3, 1, 0, 0);
    vkCmdEndRenderPass(cb);
    VkBufferImageCopy back{};
    back.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    back.imageExtent = {uint32_t(input.width), uint32_t(input.height), 1};
    // Reads from TRANSFER_SRC_OPTIMAL, the render pass's final layout, into the same staging
    // buffer used for the upload.
    vkCmdCopyImageToBuffer(cb, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, targetStaging.buffer, 1, &back);
    // Makes the transfer writes visible to host reads of the mapped staging memory once the queue
    // is idle.
    VkMemoryBarrier toHost{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr,
                         0, nullptr);
    vkEndCommandBuffer(cb);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    // Submits without a fence and waits for the whole queue, so the results are complete when the
    // copy below runs.
    if (vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS || vkQueueWaitIdle(queue_) != VK_SUCCESS)
      return Failed(error, "the pass did not run");
    std::memcpy(input.target, targetStaging.mapped, targetBytes);
    return true;
  }

 private:
  // Memory stays mapped for the buffer's life; mapped is where the host reads and writes its
  // bytes.
  struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
  };
  // Per compiled shader. samplerBindings follows the order of shader.layout.samplers and gives the
  // descriptor writes in Run.
  struct Layouts {
    VkShaderModule module = VK_NULL_HANDLE;
    VkDescriptorSetLayout descriptors = VK_NULL_HANDLE;
    VkPipelineLayout pipeline = VK_NULL_HANDLE;
    std::vector<uint32_t> samplerBindings;
  };

  // What one pass makes and frees when it ends.
  struct Frame {
    VulkanRunner& runner;
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<std::pair<VkImage, VkDeviceMemory>> images;
    std::vector<VkImageView> views;
    std::vector<VkSampler> samplers;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;

    explicit Frame(VulkanRunner& owner) : runner(owner) {}
    // Vulkan's destroy and free calls ignore VK_NULL_HANDLE, so fields never set are skipped. The
    // command buffer is checked explicitly before it is freed.
    ~Frame() {
      const VkDevice device = runner.device_;
      if (commands) vkFreeCommandBuffers(device, runner.commands_, 1, &commands);
      vkDestroyDescriptorPool(device, descriptorPool, nullptr);
      vkDestroyFramebuffer(device, framebuffer, nullptr);
      for (VkSampler sampler : samplers) vkDestroySampler(device, sampler, nullptr);
      for (VkImageView view : views) vkDestroyImageView(device, view, nullptr);
      for (auto& [image, memory] : images) {
        vkDestroyImage(device, image, nullptr);
        vkFreeMemory(device, memory, nullptr);
      }
      for (auto& buffer : buffers) {
        vkDestroyBuffer(device, buffer->buffer, nullptr);
        vkFreeMemory(device, buffer->memory, nullptr);
      }
    }
    // Host-visible, coherent memory, so writes through mapped need no flush. The Buffer sits
    // behind a unique_ptr, so the returned reference survives later calls.
    Buffer& NewBuffer(size_t bytes, VkBufferUsageFlags usage) {
      auto& made = *buffers.emplace_back(std::make_unique<Buffer>());
      VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
      info.size = bytes;
      info.usage = usage;
      vkCreateBuffer(runner.device_, &info, nullptr, &made.buffer);
      VkMemoryRequirements needs;
      vkGetBufferMemoryRequirements(runner.device_, made.buffer, &needs);
      made.memory = runner.Allocate(needs, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
      vkBindBufferMemory(runner.device_, made.buffer, made.memory, 0);
      vkMapMemory(runner.device_, made.memory, 0, VK_WHOLE_SIZE, 0, &made.mapped);
      return made;
    }
    // Optimal tiling, so pixels reach the image only by buffer copies. Memory properties 0 let
    // Allocate take the first type the image allows.
    VkImage NewImage(int width, int height, VkFormat format, VkImageUsageFlags usage) {
      VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
      info.flags = format == kColourFormat ? VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT : 0;  // for sRGB views
      info.imageType = VK_IMAGE_TYPE_2D;
      info.format = format;
      info.extent = {uint32_t(width), uint32_t(height), 1};
      info.mipLevels = 1;
      info.arrayLayers = 1;
      info.samples = VK_SAMPLE_COUNT_1_BIT;
      info.tiling = VK_IMAGE_TILING_OPTIMAL;
      info.usage = usage;
      info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
      VkImage image = VK_NULL_HANDLE;
      vkCreateImage(runner.device_, &info, nullptr, &image);
      VkMemoryRequirements needs;
      vkGetImageMemoryRequirements(runner.device_, image, &needs);
      VkDeviceMemory memory = runner.Allocate(needs, 0);
      vkBindImageMemory(runner.device_, image, memory, 0);
      images.push_back({image, memory});
      return image;
    }
    // Depth copies red into all four channels. Float keeps red and sets green, blue and alpha to
    // 1. Argb uses the identity mapping.
    VkImageView NewView(VkImage image, VkFormat format, Encoding encoding) {
      VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
      info.image = image;
      info.viewType = VK_IMAGE_VIEW_TYPE_2D;
      info.format = format;
      constexpr VkComponentSwizzle R = VK_COMPONENT_SWIZZLE_R, One = VK_COMPONENT_SWIZZLE_ONE;
      if (encoding == Encoding::Depth) info.components = {R, R, R, R};
      if (encoding == Encoding::Float) info.components = {R, One, One, One};
      info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      VkImageView view = VK_NULL_HANDLE;
      vkCreateImageView(runner.device_, &info, nullptr, &view);
      views.push_back(view);
      return view;
    }
    // A single level (maxLod 0, nearest mip mode). W is repeat, but the images are 2D.
    VkSampler NewSampler(const SamplerStates& states, bool customBorder) {
      VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
      info.magFilter = states.magFilter == Filter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
      info.minFilter = states.minFilter == Filter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
      info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
      info.addressModeU = AddressMode(states.addressU);
      info.addressModeV = AddressMode(states.addressV);
      info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
      info.maxLod = 0;
      // The border colour as given when the driver takes any; else the nearest fixed one.
      const uint32_t argb = states.borderColour;
      VkSamplerCustomBorderColorCreateInfoEXT border{VK_STRUCTURE_TYPE_SAMPLER_CUSTOM_BORDER_COLOR_CREATE_INFO_EXT};
      if (customBorder) {
        // ARGB is split into RGBA floats. Example: 0x80FF0000 gives (1, 0, 0, 128/255 ≈ 0.502).
        border.customBorderColor.float32[0] = float((argb >> 16) & 0xFF) / 255.0f;
        border.customBorderColor.float32[1] = float((argb >> 8) & 0xFF) / 255.0f;
        border.customBorderColor.float32[2] = float(argb & 0xFF) / 255.0f;
        border.customBorderColor.float32[3] = float(argb >> 24) / 255.0f;
        border.format = VK_FORMAT_UNDEFINED;
        info.pNext = &border;
        info.borderColor = VK_BORDER_COLOR_FLOAT_CUSTOM_EXT;
      } else {
        // Alpha under 0x80 gives transparent black. Otherwise the 24-bit RGB is compared with
        // 0x808080. Example: 0xFF909090 gives opaque white, 0xFF202020 opaque black, 0x40FFFFFF
        // transparent black.
        info.borderColor = argb >> 24 < 0x80            ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK
                           : (argb & 0xFFFFFF) >= 0x808080 ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE
                                                           : VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
      }
      VkSampler sampler = VK_NULL_HANDLE;
      vkCreateSampler(runner.device_, &info, nullptr, &sampler);
      samplers.push_back(sampler);
      return sampler;
    }
  };

  // An image and its staging buffer kept from pass to pass for one use (0: the target, else a
  // sampler's binding + 1), made again when the size or format changes.
  struct Resident {
    // The Frame that owns the image and staging buffer; replacing it frees the old ones through
    // the Frame's destructor.
    std::unique_ptr<Frame> holder;
    std::tuple<int, int, VkFormat> shape{};
    VkImage image = VK_NULL_HANDLE;
    Buffer* staging = nullptr;
  };
  std::map<uint32_t, Resident> resident_;

  // Reuses the image and buffer when width, height and format all match. Otherwise it builds new
  // ones in a fresh Frame. The old Frame is no longer in use, because every Run waited for the
  // queue to go idle.
  Resident& ResidentPicture(uint32_t use, int width, int height, VkFormat format, VkImageUsageFlags imageUsage,
                            VkBufferUsageFlags bufferUsage) {
    Resident& resident = resident_[use];
    const auto shape = std::make_tuple(width, height, format);
    if (resident.holder && resident.shape == shape) return resident;
    resident.holder = std::make_unique<Frame>(*this);
    resident.shape = shape;
    resident.staging = &resident.holder->NewBuffer(size_t(width) * size_t(height) * 4, bufferUsage);
    resident.image = resident.holder->NewImage(width, height, format, imageUsage);
    return resident;
  }

  VkInstance instance_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory_{};
  VkCommandPool commands_ = VK_NULL_HANDLE;
  std::map<VkFormat, VkRenderPass> renderPasses_;
  VkShaderModule vertexShader_ = VK_NULL_HANDLE;
  bool customBorder_ = false;
  std::map<const CompiledShader*, Layouts> layouts_;
  // Keyed by shader, all blend fields and target format. A change in any of them builds and keeps
  // another pipeline.
  std::map<std::tuple<const CompiledShader*, bool, int, int, int, uint32_t, VkFormat>, VkPipeline> pipelines_;

  static bool Failed(std::string& error, const char* message) {
    error = message;
    return false;
  }

  // Takes the first memory type that needs.memoryTypeBits allows and whose flags contain every
  // requested property. Example: bits 0b0110 check type 1, then type 2.
  VkDeviceMemory Allocate(const VkMemoryRequirements& needs, VkMemoryPropertyFlags properties) {
    uint32_t type = 0;
    for (; type < memory_.memoryTypeCount; ++type)
      if ((needs.memoryTypeBits & (1u << type)) && (memory_.memoryTypes[type].propertyFlags & properties) == properties)
        break;
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = needs.size;
    info.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    vkAllocateMemory(device_, &info, nullptr, &memory);
    return memory;
  }

  // codeSize is in bytes, so 4 per SPIR-V word.
  VkShaderModule Module(const std::vector<uint32_t>& spirv) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = spirv.size() * 4;
    info.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    vkCreateShaderModule(device_, &info, nullptr, &module);
    return module;
  }

  // Built once per shader pointer. The uniform binding is added only when the shader has a uniform
  // block, and every binding is visible to the fragment stage only.
  const Layouts& LayoutsOf(const CompiledShader& shader) {
    auto found = layouts_.find(&shader);
    if (found != layouts_.end()) return found->second;
    Layouts& made = layouts_[&shader];
    made.module = Module(shader.spirv);
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    if (shader.layout.uniformBytes)
      bindings.push_back({shader.layout.uniformBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                          VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
    for (const auto& [name, binding] : shader.layout.samplers) {
      bindings.push_back({binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
      made.samplerBindings.push_back(binding);
    }
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.bindingCount = uint32_t(bindings.size());
    setInfo.pBindings = bindings.data();
    vkCreateDescriptorSetLayout(device_, &setInfo, nullptr, &made.descriptors);
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &made.descriptors;
    vkCreatePipelineLayout(device_, &layoutInfo, nullptr, &made.pipeline);
    return made;
  }

  // On creation failure it returns null and caches nothing, so a later run tries again.
  VkPipeline PipelineOf(const CompiledShader& shader, const Layouts& layouts, const BlendStates& blend,
                        VkFormat format) {
    const auto key =
        std::make_tuple(&shader, blend.enable, blend.source, blend.dest, blend.operation, blend.writeMask, format);
    auto found = pipelines_.find(key);
    if (found != pipelines_.end()) return found->second;
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertexShader_;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = layouts.module;
    stages[1].pName = "main";
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Direct3D's write mask bits (red 1, green 2, blue 4, alpha 8) are Vulkan's.
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = blend.enable;
    // Colour and alpha use the same factors and operation.
    attachment.srcColorBlendFactor = attachment.srcAlphaBlendFactor = Factor(blend.source);
    attachment.dstColorBlendFactor = attachment.dstAlphaBlendFactor = Factor(blend.dest);
    attachment.colorBlendOp = attachment.alphaBlendOp = Operation(blend.operation);
    attachment.colorWriteMask = blend.writeMask;
    VkPipelineColorBlendStateCreateInfo colourBlend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    colourBlend.attachmentCount = 1;
    colourBlend.pAttachments = &attachment;
    // The viewport and scissor are dynamic, so one pipeline serves targets of any size.
    const VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamicInfo{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamicInfo.dynamicStateCount = 2;
    dynamicInfo.pDynamicStates = dynamic;
    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &colourBlend;
    info.pDynamicState = &dynamicInfo;
    info.layout = layouts.pipeline;
    info.renderPass = renderPasses_[format];
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
      return VK_NULL_HANDLE;
    pipelines_[key] = pipeline;
    return pipeline;
  }

  // Access masks follow from the layouts: nothing to wait for when leaving UNDEFINED; transfer
  // write when entering TRANSFER_DST, and shader read otherwise.
  static void Transition(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? 0 : VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = to == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL ? VK_ACCESS_TRANSFER_WRITE_BIT
                                                                        : VK_ACCESS_SHADER_READ_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
  }
  // bufferRowLength 0 means rows are tightly packed: width * 4 bytes each, as the staging copies
  // write them.
  static void Copy(VkCommandBuffer cb, VkBuffer from, VkImage to, int width, int height) {
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {uint32_t(width), uint32_t(height), 1};
    vkCmdCopyBufferToImage(cb, from, to, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  }
};

}  // namespace

// Returns null with error set when Start fails. Dropping the unique_ptr releases whatever Start
// had made.
std::unique_ptr<PassRunner> PassRunner::Create(std::string& error) {
  auto runner = std::make_unique<VulkanRunner>();
  if (!runner->Start(error)) return nullptr;
  return runner;
}

}  // namespace fxrun
