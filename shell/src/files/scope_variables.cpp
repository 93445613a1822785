/*
 * Builds the map of path variables from the platform's folders, leaving out each one that is
 * missing, not absolute or not resolvable. An empty string stands for such a folder until `add`
 * drops it.
 */
#include "files/scope_variables.h"

#include <utility>

namespace vyt {

ScopeVariableValues scope_variables(Paths& paths, FileSystem& files) {
  const auto resolved = [&files](const Result<std::string>& folder) -> std::string {
    if (!folder || folder.value().empty() || folder.value().front() != '/') return {};
    const auto r = files.resolve(folder.value(), LastLink::Follow);
    return r ? r.value() : std::string();
  };
  const std::string home = resolved(paths.home_dir());
  ScopeVariableValues out;
  const auto add = [&out](const char* name, std::string folder) {
    if (!folder.empty() && folder != "/") out.emplace(name, std::move(folder));
  };
  add("APPDATA", resolved(paths.app_data_dir()));
  add("TEMP", resolved(paths.temp_dir()));
  const std::pair<const char*, Result<std::string>> user_folders[] = {
      {"DOWNLOAD", paths.downloads_dir()}, {"DESKTOP", paths.desktop_dir()}, {"DOCUMENT", paths.documents_dir()},
      {"PICTURE", paths.pictures_dir()},   {"VIDEO", paths.videos_dir()},
  };
  for (const auto& [name, folder] : user_folders) {
    std::string r = resolved(folder);
    // Both sides are resolved, so a folder that is a link to the home folder is caught too. With
    // no home folder `home` is empty and excludes only what `add` would drop anyway.
    if (r != home) add(name, std::move(r));
  }
  return out;
}

}  // namespace vyt
