/*
 * Finds a newer release and fetches its package. `build` turns the settings into finished
 * addresses and a parsed running version, so the other methods need not check either again.
 * `check` yields a manifest, which the caller hands to `download_and_install` or
 * `download_package`. Both fetch through `download`; the first then passes the bytes to
 * `install_package`, the second verifies them and returns them.
 */
#include "updater/updater.h"

#include "updater/endpoint.h"
#include "updater/executable_format.h"
#include "updater/install_package.h"
#include "updater/install_texts.h"
#include "updater/release_target.h"
#include "updater/signature.h"
#include "updater/update_info.h"

namespace vyt::updater {

std::string download_status_text(unsigned status, std::string_view reason) {
  std::string text = "`Download request failed with status: " + std::to_string(status);
  // Without a reason the text ends right after the number, with no space before the closing
  // backtick.
  if (!reason.empty()) text += " " + std::string(reason);
  return text + "`";
}

Result<Updater> Updater::build(const UpdaterSettings& settings, ReleaseHttp& http) {
  using Failure = Result<Updater>;
  if (settings.endpoints.empty()) return Failure::failure(std::string(kNoEndpointsText));
  auto running = parse_version(settings.current_version);
  if (!running) return Failure::failure("the running version is invalid: " + running.error());
  // The parsed key is dropped and only its text is kept; parsing it here makes a bad key fail
  // before any request is sent.
  if (auto key = parse_public_key(settings.pubkey); !key) return Failure::failure(key.error());
  std::vector<std::string> addresses;
  if (settings.bundle_type != "bin" && settings.bundle_type != "deb") {
    return Failure::failure("the updater's bundle type is unknown: " + settings.bundle_type);
  }
  // The version is written back from its parsed form, so a configured "v1.2.0" fills the
  // placeholder as "1.2.0".
  const EndpointValues values = this_build(running.value().to_string(), settings.bundle_type);
  for (const std::string& endpoint : settings.endpoints) {
    std::string address = fill_endpoint(endpoint, values);
    // Checked after filling in, because the values become part of the address. One bad address
    // refuses the whole set.
    if (!is_download_url(address)) {
      return Failure::failure("the updater's endpoint is not an http or https address: " + address);
    }
    addresses.push_back(std::move(address));
  }
  return Updater(std::move(addresses), settings.pubkey, std::move(running).value(), settings.bundle_type, http);
}

Result<std::optional<ReleaseManifest>> Updater::check() const {
  using R = Result<std::optional<ReleaseManifest>>;
  // Holds only request and manifest errors. If the first endpoint cannot be reached and the second
  // answers 500, the first one's error is reported; if 500 is the only answer, the general text
  // is.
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
    auto manifest = parse_manifest(answer.value().body, platform_key(bundle_type_));
    if (!manifest) {
      remembered = manifest.error();
      continue;
    }
    // A valid manifest that is not newer settles the question, so later endpoints are not asked.
    if (!offers_update(manifest.value(), running_)) return std::optional<ReleaseManifest>();
    return std::optional<ReleaseManifest>(std::move(manifest).value());
  }
  return R::failure(remembered.value_or(std::string(kNoValidReleaseText)));
}

Result<std::vector<std::uint8_t>> Updater::download(const ReleaseManifest& release, const Progress& on_chunk) const {
  std::vector<std::uint8_t> package;
  Status downloaded = http_->download(release.url, [&](std::span<const std::uint8_t> chunk,
                                                       std::optional<std::string_view> length) {
    if (on_chunk) on_chunk(chunk.size(), announced_total(length));
    package.insert(package.end(), chunk.begin(), chunk.end());
  });
  // The pieces received before a failure are dropped; a caller gets the complete body or an error.
  if (!downloaded) return Result<std::vector<std::uint8_t>>::failure(downloaded.error());
  return package;
}

Status Updater::download_and_install(const ReleaseManifest& release, const Progress& on_chunk,
                                     const std::function<void()>& on_downloaded, ProgramInstaller& installer) const {
  // Checked before the download: a program that may not replace itself need not fetch anything.
  if (Status ready = installer.can_replace_program(); !ready) return ready;
  auto package = download(release, on_chunk);
  if (!package) return fail(package.error());
  if (on_downloaded) on_downloaded();
  return install_package(package.value(), release.signature, pubkey_, release.version, running_, installer);
}

Result<std::vector<std::uint8_t>> Updater::download_package(const ReleaseManifest& release,
                                                            const Progress& on_chunk) const {
  using R = Result<std::vector<std::uint8_t>>;
  auto package = download(release, on_chunk);
  if (!package) return package;
  // Verification comes first, so the format check only sees bytes that passed it.
  if (Status verified = verify_package(package.value(), release.signature, pubkey_, release.version, running_);
      !verified) {
    return R::failure(verified.error());
  }
  if (Status format = check_debian_package_format(package.value()); !format) return R::failure(format.error());
  return package;
}

}  // namespace vyt::updater
