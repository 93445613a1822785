#include "platform/linux/web_view.h"
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <dirent.h>
