#pragma once
// A call as the page script posts it, and what the router is told about it.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/invocation.h"
#include "bridge/page_key.h"
#include "core/result.h"

namespace vyt {

struct PageCall {
  std::string command;
  nlohmann::json args;  // an object; {} when the page sent none
  std::string key;      // the page key the call carried; empty when it carried none
};

// `{cmd, args, key}` as JSON. A call without a key, or with one that is not text, is still read:
// the router refuses it as it refuses any caller that is not the application's page.
Result<PageCall> read_page_call(std::string_view json);

// Local only when the top frame shows a page of the application's own origin and the call carries
// that document's key; anything else (a frame inside the page, an old document) is refused by the
// router with "Command <key> not allowed by ACL".
Invocation page_invocation(PageCall call, bool own_origin_shown, const PageKeys& keys, std::string window_label);

}  // namespace vyt
