/*
 * Keeps the user's granted files and folders in memory and answers whether a path falls under one.
 * Paths are compared as text, so only resolved ones are accepted, both when granting and when
 * asking. The mutex guards both lists; own_folder_ is set at construction and read without it. The
 * encode and decode functions turn the folder list into JSON and back.
 */
#include "files/write_grants.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "bridge/permissions.h"

namespace vyt {

bool is_within(std::string_view path, std::string_view folder) {
  if (folder.empty()) return false;
  // The root needs its own case, because the character after it in "/a" is no slash.
  if (folder == "/") return !path.empty() && path.front() == '/';
  // The slash test keeps siblings out: for folder "/a/b", "/a/b/c" is within but "/a/bc" is not.
  return path == folder || (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
                            path[folder.size()] == '/');
}

void WriteGrants::grant_file(const std::string& path) {
  if (!is_resolved_path(path)) return;
  std::lock_guard lock(mutex_);
  if (std::find(files_.begin(), files_.end(), path) == files_.end()) files_.push_back(path);
}

std::vector<std::string> WriteGrants::grant_folder(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (is_resolved_path(path)) {
    // Erasing first moves a folder picked again to the front without a duplicate, so the list
    // grows by at most one and the resize drops only the last, oldest entry.
    std::erase(folders_, path);
    folders_.insert(folders_.begin(), path);
    if (folders_.size() > kMaxSavedFolders) folders_.resize(kMaxSavedFolders);
  }
  return folders_;
}

void WriteGrants::restore_folders(const std::vector<std::string>& folders) {
  std::lock_guard lock(mutex_);
  folders_.clear();
  for (const std::string& f : folders) {
    if (folders_.size() == kMaxSavedFolders) break;
    // Keeps the given order, so the most recent stays first, and the first of any duplicates wins.
    if (is_resolved_path(f) && std::find(folders_.begin(), folders_.end(), f) == folders_.end()) folders_.push_back(f);
  }
}

std::vector<std::string> WriteGrants::folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

bool WriteGrants::admits(std::string_view path, bool folder_itself) const {
  // Protection comes before the grants, so granting a parent of the shell's own folder still does
  // not open that folder.
  if (!is_resolved_path(path) || is_protected(path)) return false;
  std::lock_guard lock(mutex_);
  for (const std::string& f : files_) {
    if (path == f) return true;
  }
  for (const std::string& f : folders_) {
    if (is_within(path, f) && (folder_itself || path != f)) return true;
  }
  return false;
}

bool WriteGrants::is_protected(std::string_view path) const { return is_within(path, own_folder_); }

std::string encode_saved_folders(const std::vector<std::string>& folders) {
  return nlohmann::json{{"folders", folders}}.dump(2) + "\n";
}

std::vector<std::string> decode_saved_folders(std::string_view text) {
  // With exceptions off, damaged text parses to a discarded value, which is not an object and so
  // yields an empty list.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> out;
  if (!doc.is_object() || !doc.contains("folders") || !doc.at("folders").is_array()) return out;
  for (const nlohmann::json& f : doc.at("folders")) {
    // Counts accepted entries only, so bad ones do not use up the limit.
    if (out.size() == kMaxSavedFolders) break;
    if (f.is_string() && is_resolved_path(f.get_ref<const std::string&>())) out.push_back(f.get<std::string>());
  }
  return out;
}

}  // namespace vyt
