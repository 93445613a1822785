#pragma once
// The folders picked in the folder picker, kept across runs in the shell's own folder
// ("<config>/<identifier>/save-folders.json"), outside every write scope.
#include <mutex>
#include <string>

#include "core/result.h"
#include "files/write_grants.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace vyt {

inline constexpr char kSavedFoldersFile[] = "save-folders.json";

class SavedFolders {
 public:
  SavedFolders(Paths& paths, FileSystem& files) : paths_(paths), files_(files) {}

  // The shell's own folder, resolved: what WriteGrants keeps out of every grant. Empty without one.
  std::string own_folder();
  // Restores the remembered folders into `grants`; a missing or damaged file restores none.
  void load_into(WriteGrants& grants);
  // Writes the folders `grants` holds now. Saves may run on several workers at once: each writes
  // the latest list, one after the other, so the file never ends with an older one.
  Status save(const WriteGrants& grants);

 private:
  Result<std::string> file();

  Paths& paths_;
  FileSystem& files_;
  std::mutex saving_;
};

}  // namespace vyt
