/*
 * Decides whether the web view composites in hardware. Facts from the environment, the device
 * files and the display go through choose_compositing, and the timed result is later applied to
 * the WebKit settings.
 */
#include "platform/linux/gl_probe.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/linux/x11.h"

namespace vyt::linux_platform {
namespace {

bool gpu_device_present() {
  std::error_code error;
  // With the error code, a missing /dev/dri gives an empty range instead of throwing, so the check
  // after the loop still runs.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    // Searching at position 0 only makes this a prefix test: "renderD128" matches, "card0" does
    // not.
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  // The proprietary NVIDIA driver may run without its DRM module, so without a render node.
  return std::filesystem::exists("/dev/nvidiactl", error);
}

}  // namespace

CompositingProbe probe_compositing(GdkDisplay* display) {
  const auto started = std::chrono::steady_clock::now();
  GlFacts facts;
  facts.software_forced = mesa_env_true(std::getenv("LIBGL_ALWAYS_SOFTWARE"));
  facts.gpu_device = gpu_device_present();
  if (facts.gpu_device && !facts.software_forced) facts.display_direct_rendering = x11_direct_rendering(display);
  CompositingProbe probe{choose_compositing(facts), 0};
  probe.probe_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return probe;
}

void apply_compositing(WebKitSettings* settings, const CompositingChoice& choice) {
  if (!choice.hardware) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace vyt::linux_platform
