#pragma once
#include <chrono>
#include <string>

#include "platform/release_http.h"

namespace vyt::linux_platform {

// The updater's requests with libsoup 3, blocking, from the worker thread that asks: every call
// makes a session of its own (with its own main context), so calls on several threads share
// nothing. Certificates are checked against the system's store, proxies are the system's.
class SoupReleaseHttp final : public ReleaseHttp {
 public:
  // `timeout`: how long connecting may take and how long an answer may send nothing at all
  // before the request fails. Whole seconds (libsoup's unit), at least one.
  explicit SoupReleaseHttp(std::chrono::seconds timeout = std::chrono::seconds(30));

  Result<HttpAnswer> get_manifest(const std::string& url) override;
  Status download(const std::string& url, const ChunkHandler& on_chunk) override;

 private:
  unsigned timeout_seconds_;
};

}  // namespace vyt::linux_platform
