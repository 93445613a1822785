#pragma once
// Whether the web view composites with the GPU. WebKit's hardware acceleration pays on a real GPU;
// on software GL (Mesa's llvmpipe or softpipe, as under Xvfb) or without GL it only costs memory
// (compositing buffers in the web process) and start-up time, so there it is turned off.
#include <optional>
#include <string>

namespace vyt {

// What the probe found. GL itself is not asked: loading a driver to read its renderer took
// 18-150 ms here (EGL on Xvfb, llvmpipe), where these take a fraction of a millisecond.
struct GlFacts {
  bool gpu_device = false;       // a DRI render node, or a proprietary driver's device
  bool software_forced = false;  // Mesa told to render in software (LIBGL_ALWAYS_SOFTWARE)
  // Whether the X server lets its clients draw on the GPU (DRI3, DRI2 or NVIDIA's GLX): Xvfb and
  // VNC servers do not, and Mesa falls back to software there even on a GPU machine. None where
  // the display is not X11.
  std::optional<bool> display_direct_rendering;
};

struct CompositingChoice {
  bool hardware = false;  // keep WebKit's default (hardware acceleration) or turn it off
  std::string reason;
};

// Mesa reads its boolean variables so: "1", "true", "yes", "y" in any case are true, all else false.
bool mesa_env_true(const char* value);

CompositingChoice choose_compositing(const GlFacts& facts);

}  // namespace vyt
