#pragma once
// An interface that every platform implements: it is neutral code too.
#include <gio/gio.h>
