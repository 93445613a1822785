#include "bridge/leaky.h"

#include <vector>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <glib/gstdio.h>
