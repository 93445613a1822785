#pragma once
// "dialog": the page's alert and confirm as native boxes, and the file choosers for saving and
// for a folder. What the user chooses there becomes writable (WriteGrants): the saved file for
// this run, the folder with everything below it for good (SavedFolders).
#include <string>

#include "files/saved_folders.h"
#include "files/write_grants.h"
#include "plugins/plugin_table.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/task_pool.h"

namespace vyt {

struct DialogPluginServices {
  Dialogs& dialogs;
  Paths& paths;
  FileSystem& files;
  TaskPool& tasks;
  WriteGrants& grants;
  SavedFolders& saved_folders;
};

class DialogPlugin : public TablePlugin {
 public:
  // `default_title` is used when the page gives a box none (the product name).
  DialogPlugin(DialogPluginServices services, std::string default_title);
};

inline constexpr const char* kConfirmOkLabel = "确定";
inline constexpr const char* kConfirmCancelLabel = "取消";
inline constexpr const char* kSaveDialogTitle = "保存文件";
inline constexpr const char* kFolderDialogTitle = "选择文件夹";

// Where the save dialog starts for the page's defaultPath: an absolute path gives its folder and
// name; a bare name starts in the Downloads folder, else the home folder.
SaveDialogStart save_dialog_start(const std::optional<std::string>& default_path, Paths& paths);

}  // namespace vyt
