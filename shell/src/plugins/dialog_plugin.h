#pragma once
// "dialog": the page's alert and confirm as native boxes.
#include <string>

#include "plugins/plugin_table.h"
#include "platform/dialogs.h"

namespace vyt {

class DialogPlugin : public TablePlugin {
 public:
  // `default_title` is used when the page gives none (the product name).
  DialogPlugin(Dialogs& dialogs, std::string default_title);
};

inline constexpr const char* kConfirmOkLabel = "确定";
inline constexpr const char* kConfirmCancelLabel = "取消";

}  // namespace vyt
