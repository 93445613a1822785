#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux/task_pool.h"
