// #include <gtk/gtk.h> in a comment is not an include
#include "bridge/clean.h"

#include <signal.h>
#include <string.h>
#include <vector>

#include <brotli/decode.h>
#include <nlohmann/json.hpp>

#include "platform/task_pool.h"
