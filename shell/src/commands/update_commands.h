#pragma once
// The program's update commands: check_for_update, install_update (progress over a channel) and
// install_update_simple. They are the program's own, so the permission set does not govern them.
#include <functional>

#include "bridge/router.h"
#include "platform/event_sink.h"
#include "platform/program_installer.h"
#include "platform/task_pool.h"
#include "updater/update_flows.h"

namespace vyt {

struct UpdateServices {
  TaskPool& tasks;
  EventSink& events;                   // used on the UI thread only
  updater::UpdaterSource updaters;     // called on worker threads
  ProgramInstaller& installer;         // called on worker threads
  // On the UI thread, after a successful install: ends this process and starts the program anew.
  // `unanswered` is the command's reply, which stays pending until the process ends.
  std::function<void(Reply unanswered)> restart;
};

void register_update_commands(CommandRouter& router, UpdateServices services);

}  // namespace vyt
