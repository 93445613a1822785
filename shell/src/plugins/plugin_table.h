#pragma once
// A plug-in as a table of its command names; a name it lacks is "not found" for the router.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/permissions.h"
#include "bridge/router.h"

namespace vyt {

class TablePlugin : public Plugin {
 public:
  bool handle(const Invocation& call, const std::vector<const PermissionEntry*>& matched,
              const Reply& reply) override {
    const auto it = handlers_.find(command_name(call.command));
    if (it == handlers_.end()) return false;
    it->second(call, matched, reply);
    return true;
  }

 protected:
  using Handler = std::function<void(const Invocation&, const std::vector<const PermissionEntry*>&, const Reply&)>;
  void on(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace vyt
