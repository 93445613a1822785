#pragma once
// A release endpoint and download server in memory, for the updater and the flows above it.
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/program_installer.h"
#include "platform/release_http.h"

namespace vyt::test {

using Bytes = std::vector<std::uint8_t>;

class FakeReleaseHttp : public ReleaseHttp {
 public:
  struct Answer {
    unsigned status = 200;
    std::string body;
    std::string network_error;  // when set, no answer at all
  };
  struct Download {
    std::vector<Bytes> chunks;
    std::optional<std::string> content_length;
    std::string failure;  // returned after the chunks
  };

  // Answers by address, in turn; the last one is repeated.
  std::map<std::string, std::deque<Answer>> answers;
  std::map<std::string, Download> downloads;
  std::vector<std::string> asked;  // "manifest <url>" / "download <url>", in order

  Result<HttpAnswer> get_manifest(const std::string& url) override {
    asked.push_back("manifest " + url);
    auto it = answers.find(url);
    if (it == answers.end() || it->second.empty()) return HttpAnswer{404, "{}"};
    Answer a = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    if (!a.network_error.empty()) return Result<HttpAnswer>::failure(a.network_error);
    return HttpAnswer{a.status, a.body};
  }

  Status download(const std::string& url, const ChunkHandler& on_chunk) override {
    asked.push_back("download " + url);
    const auto it = downloads.find(url);
    if (it == downloads.end()) return fail("no download at " + url);
    for (const Bytes& chunk : it->second.chunks) {
      on_chunk(chunk, it->second.content_length ? std::optional<std::string_view>(*it->second.content_length)
                                                : std::nullopt);
    }
    if (!it->second.failure.empty()) return fail(it->second.failure);
    return ok_status();
  }

  // A 200 answer with a manifest offering `version` for this platform.
  static Answer release(const std::string& version, const std::string& url, const std::string& signature) {
    nlohmann::json m = {{"version", version},
                        {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
    return {200, m.dump(), ""};
  }
};

// Records the packages that reached it; fails with `failure` when set.
class RecordingInstaller : public ProgramInstaller {
 public:
  std::vector<Bytes> installed;
  std::string failure;
  std::string refusal;  // can_replace_program's failure, when set
  Status can_replace_program() override { return refusal.empty() ? ok_status() : fail(refusal); }
  Status replace_program(std::span<const std::uint8_t> executable) override {
    installed.emplace_back(executable.begin(), executable.end());
    if (!failure.empty()) return fail(failure);
    return ok_status();
  }
};

// An ELF executable for this machine: the test program's own first pages (the header is what is
// checked), with `mark` at the end so that two packages differ.
inline Bytes elf_package(std::uint8_t mark = 0) {
  // Only the bytes kept are read: the test executable is tens of megabytes under the sanitizers.
  Bytes b(10000, 0);
  std::ifstream in("/proc/self/exe", std::ios::binary);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  b.back() = mark;
  return b;
}

// Cut into pieces of at most `size` bytes.
inline std::vector<Bytes> chunks_of(const Bytes& bytes, std::size_t size) {
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < bytes.size(); i += size) {
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), i + size)));
  }
  return out;
}

}  // namespace vyt::test
