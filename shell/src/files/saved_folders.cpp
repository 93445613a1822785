/*
 * Carries the picked folders between WriteGrants and a JSON file in the configuration folder, with
 * the encoding left to the write_grants functions.
 */
#include "files/saved_folders.h"

namespace vyt {

std::string SavedFolders::own_folder() {
  const auto dir = paths_.config_dir();
  if (!dir || dir.value().empty() || dir.value().front() != '/') return {};
  const auto resolved = files_.resolve(dir.value(), LastLink::Follow);
  return resolved ? resolved.value() : std::string();
}

Result<std::string> SavedFolders::file() {
  auto dir = paths_.config_dir();
  if (!dir) return dir;
  return dir.value() + "/" + kSavedFoldersFile;
}

void SavedFolders::load_into(WriteGrants& grants) {
  const auto path = file();
  if (!path) return;
  const auto text = files_.read_text_file(path.value());
  // An unreadable file leaves `grants` untouched, while a damaged one decodes to an empty list and
  // clears its folders.
  if (text) grants.restore_folders(decode_saved_folders(text.value()));
}

Status SavedFolders::save(const WriteGrants& grants) {
  // Held while the list is read as well as written; otherwise a worker with an older list could
  // write last.
  std::lock_guard lock(saving_);
  const auto dir = paths_.config_dir();
  if (!dir) return fail(dir.error());
  if (Status s = files_.mkdir(dir.value(), true); !s) return s;
  return files_.write_text_file(dir.value() + "/" + kSavedFoldersFile, encode_saved_folders(grants.folders()));
}

}  // namespace vyt
