#pragma once
// One entry for every call of the page: the permission decision first, then the program's own
// commands by exact name, or the plug-in that owns a "plugin:<name>|<command>" key.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/invocation.h"
#include "bridge/permissions.h"

namespace vyt {

// A plug-in answers the commands of its registered name. `handle` returns false, without touching
// the reply, for a command it does not implement; otherwise it answers exactly once, possibly later.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual bool handle(const Invocation& call, const std::vector<const PermissionEntry*>& matched,
                      const Reply& reply) = 0;
};

using CommandHandler = std::function<void(const Invocation&, const Reply&)>;

class CommandRouter {
 public:
  explicit CommandRouter(const PermissionSet& permissions) : permissions_(permissions) {}

  void add_command(std::string name, CommandHandler handler);
  void add_plugin(std::string name, std::unique_ptr<Plugin> plugin);

  void dispatch(const Invocation& call, const Reply& reply) const;

 private:
  const PermissionSet& permissions_;
  std::map<std::string, CommandHandler, std::less<>> commands_;
  std::map<std::string, std::unique_ptr<Plugin>, std::less<>> plugins_;
};

std::string not_found_text(const std::string& key);

}  // namespace vyt
