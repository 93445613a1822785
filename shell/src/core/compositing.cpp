/*
 * Turns the gathered facts into a choice by elimination: the first fact against the GPU decides
 * and gives the reason, and hardware stays on only when none objects.
 */
#include "core/compositing.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vyt {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool mesa_env_true(const char* value) {
  if (!value) return false;
  const std::string v = lower(value);
  return v == "1" || v == "true" || v == "yes" || v == "y";
}

CompositingChoice choose_compositing(const GlFacts& facts) {
  if (facts.software_forced) return {false, "LIBGL_ALWAYS_SOFTWARE asks for software GL"};
  if (!facts.gpu_device) return {false, "no GPU device"};
  // Nullopt compares unequal to false, so a display that is not X11 passes; only a definite no
  // turns hardware off.
  if (facts.display_direct_rendering == false) return {false, "the X server offers no direct rendering"};
  return {true, "GPU device present"};
}

}  // namespace vyt
