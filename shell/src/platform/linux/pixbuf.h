/*
 * Decodes PNG bytes held in memory by feeding them to a loader in one write.
 */
#pragma once
#include <span>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/linux/gobject_ptr.h"

namespace vyt::linux_platform {

// Decodes an embedded PNG; empty when it does not decode.
inline GObjectPtr<GdkPixbuf> pixbuf_from_png(std::span<const unsigned char> png) {
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader || png.empty()) return {};
  bool ok = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // Close comes first in the expression so that it runs even when the write failed.
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  // The loader owns its pixbuf; the extra reference keeps it alive afterwards.
  return ok ? GObjectPtr<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get())) : GObjectPtr<GdkPixbuf>{};
}

}  // namespace vyt::linux_platform
