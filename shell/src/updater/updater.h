#pragma once
// The updater: asks the release endpoint for a newer version, and downloads, verifies and
// installs the package it names. Built afresh from the configuration for every check or install.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/program_installer.h"
#include "platform/release_http.h"
#include "updater/manifest.h"
#include "updater/version.h"

namespace vyt::updater {

inline constexpr std::string_view kNoEndpointsText = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoValidReleaseText = "Could not fetch a valid release JSON from the remote";

// "`Download request failed with status: 404 Not Found`", the backticks included.
std::string download_status_text(unsigned status, std::string_view reason);

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // with their placeholders
  std::string pubkey;                  // Base64 of the public key file
  std::string current_version;         // the running program's
  // How the program was installed, as {{bundle_type}} says it: "bin" replaces its own executable,
  // "deb" reads the package's download ("linux-x86_64-deb") and never replaces anything.
  std::string bundle_type = "bin";
};

class Updater {
 public:
  using Progress = std::function<void(std::uint64_t chunk_length, std::uint64_t total)>;

  // Fails without endpoints ("Updater does not have any endpoints set."), with an endpoint that is
  // not an http(s) address once filled in, or with a running version or public key that does not
  // parse. `http` must outlive the updater.
  static Result<Updater> build(const UpdaterSettings& settings, ReleaseHttp& http);

  // Tries the endpoints in order: 204 means no update and ends the search; another status outside
  // 200-299, a network failure or an unreadable manifest moves on to the next. The manifest of a
  // newer release, nothing when the offered one is not newer, or the last remembered failure
  // (else "Could not fetch a valid release JSON from the remote").
  Result<std::optional<ReleaseManifest>> check() const;

  // Downloads the release's package into memory, calling `on_chunk` for every piece before it is
  // added and `on_downloaded` once the body is complete; then verifies and installs it.
  Status download_and_install(const ReleaseManifest& release, const Progress& on_chunk,
                              const std::function<void()>& on_downloaded, ProgramInstaller& installer) const;

  // For a program its package manager installed: downloads the release's package and verifies it
  // as an install would (signature, signed version, a Debian package); the caller saves it for
  // the user, who installs it.
  Result<std::vector<std::uint8_t>> download_package(const ReleaseManifest& release, const Progress& on_chunk) const;

  const std::vector<std::string>& addresses() const { return addresses_; }

 private:
  Updater(std::vector<std::string> addresses, std::string pubkey, Version running, std::string bundle_type,
          ReleaseHttp& http)
      : addresses_(std::move(addresses)),
        pubkey_(std::move(pubkey)),
        running_(std::move(running)),
        bundle_type_(std::move(bundle_type)),
        http_(&http) {}

  Result<std::vector<std::uint8_t>> download(const ReleaseManifest& release, const Progress& on_chunk) const;

  std::vector<std::string> addresses_;
  std::string pubkey_;
  Version running_;
  std::string bundle_type_;
  ReleaseHttp* http_;
};

}  // namespace vyt::updater
