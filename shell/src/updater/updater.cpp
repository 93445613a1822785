#include "updater/updater.h"

#include "updater/endpoint.h"
#include "updater/install_package.h"
#include "updater/install_texts.h"
#include "updater/release_target.h"
#include "updater/signature.h"
#include "updater/update_info.h"

namespace vyt::updater {

std::string download_status_text(unsigned status, std::string_view reason) {
  std::string text = "`Download request failed with status: " + std::to_string(status);
  if (!reason.empty()) text += " " + std::string(reason);
  return text + "`";
}

Result<Updater> Updater::build(const UpdaterSettings& settings, ReleaseHttp& http) {
  using Failure = Result<Updater>;
  if (settings.endpoints.empty()) return Failure::failure(std::string(kNoEndpointsText));
  auto running = parse_version(settings.current_version);
  if (!running) return Failure::failure("the running version is invalid: " + running.error());
  if (auto key = parse_public_key(settings.pubkey); !key) return Failure::failure(key.error());
  std::vector<std::string> addresses;
  const EndpointValues values = this_build(running.value().to_string());
  for (const std::string& endpoint : settings.endpoints) {
    std::string address = fill_endpoint(endpoint, values);
    if (!is_download_url(address)) {
      return Failure::failure("the updater's endpoint is not an http or https address: " + address);
    }
    addresses.push_back(std::move(address));
  }
  return Updater(std::move(addresses), settings.pubkey, std::move(running).value(), http);
}

Result<std::optional<ReleaseManifest>> Updater::check() const {
  using R = Result<std::optional<ReleaseManifest>>;
  std::optional<std::string> remembered;
  for (const std::string& address : addresses_) {
    auto answer = http_->get_manifest(address);
    if (!answer) {
      remembered = answer.error();
      continue;
    }
    const unsigned status = answer.value().status;
    if (status == 204) return std::optional<ReleaseManifest>();
    if (status < 200 || status > 299) continue;
    auto manifest = parse_manifest(answer.value().body, kPlatformKey);
    if (!manifest) {
      remembered = manifest.error();
      continue;
    }
    if (!offers_update(manifest.value(), running_)) return std::optional<ReleaseManifest>();
    return std::optional<ReleaseManifest>(std::move(manifest).value());
  }
  return R::failure(remembered.value_or(std::string(kNoValidReleaseText)));
}

Status Updater::download_and_install(const ReleaseManifest& release, const Progress& on_chunk,
                                     const std::function<void()>& on_downloaded, ProgramInstaller& installer) const {
  std::vector<std::uint8_t> package;
  Status downloaded = http_->download(release.url, [&](std::span<const std::uint8_t> chunk,
                                                       std::optional<std::string_view> length) {
    if (on_chunk) on_chunk(chunk.size(), announced_total(length));
    package.insert(package.end(), chunk.begin(), chunk.end());
  });
  if (!downloaded) return downloaded;
  if (on_downloaded) on_downloaded();
  return install_package(package, release.signature, pubkey_, release.version, running_, installer);
}

}  // namespace vyt::updater
