#include "updater/update_info.h"

namespace vyt::updater {

bool offers_update(const ReleaseManifest& manifest, const Version& running) {
  return compare(manifest.version, running) > 0;
}

UpdateInfo update_info_from(const ReleaseManifest& manifest) {
  UpdateInfo info;
  info.version = manifest.version.to_string();
  info.body = manifest.notes;
  if (manifest.pub_date) info.date = render_release_date(*manifest.pub_date);
  return info;
}

nlohmann::json to_json(const UpdateInfo& info) {
  // nlohmann's object keeps its keys sorted, which is the order the page expects: body, date, version.
  nlohmann::json j = nlohmann::json::object();
  j["body"] = info.body ? nlohmann::json(*info.body) : nlohmann::json(nullptr);
  j["date"] = info.date ? nlohmann::json(*info.date) : nlohmann::json(nullptr);
  j["version"] = info.version;
  return j;
}

}  // namespace vyt::updater
