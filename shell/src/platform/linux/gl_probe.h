#pragma once
// The cheap look at the machine's GL that decides the web view's compositing (core/compositing.h).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/compositing.h"

namespace vyt::linux_platform {

struct CompositingProbe {
  CompositingChoice choice;
  double probe_ms = 0;  // what finding out took
};

// The environment, the device files and, where a GPU device exists, the X server's extensions: a
// GPU machine may still run the program on a display that only has software GL, as Xvfb has.
CompositingProbe probe_compositing(GdkDisplay* display);

// Turns WebKit's hardware acceleration off where the choice says so; keeps WebKit's default else.
void apply_compositing(WebKitSettings* settings, const CompositingChoice& choice);

}  // namespace vyt::linux_platform
