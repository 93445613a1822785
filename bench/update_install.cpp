// Times one step of an update on a package already held in memory, as after its download:
//   vyt-update-bench install <package> <signature.b64> <public-key.b64> <program>
//     verifies the package and installs it over <program>;
//   vyt-update-bench copy <package> <target>
//     copies the package file to <target> and syncs it, the yardstick.
// Prints one JSON line: the milliseconds taken and the process's peak resident memory.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/program_installer.h"
#include "updater/install_package.h"
#include "updater/signature.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// VmHWM belongs to this program's address space; getrusage's peak would carry over the peak of
// the process that started this one.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int install(const char* package_path, const char* signature_path, const char* key_path, const char* program) {
  // Held in memory once, as the download holds it.
  std::ifstream in(package_path, std::ios::binary);
  const std::vector<std::uint8_t> package(std::istreambuf_iterator<char>(in), {});
  const std::string signature = read_all(signature_path), key = read_all(key_path);
  const std::string lock = std::string(program) + ".lock";
  vyt::linux_platform::ExecutableReplacer replacer(program, lock);

  const auto start = Clock::now();
  const auto verified = vyt::updater::verify_signature(package, signature, key);
  const double verify_ms = ms_since(start);
  const auto start_all = Clock::now();
  // The bench signs its package as 1.0.1 and installs it over a 1.0.0.
  const auto offered = vyt::updater::parse_version("1.0.1").value();
  const auto running = vyt::updater::parse_version("1.0.0").value();
  const auto installed = vyt::updater::install_package(package, signature, key, offered, running, replacer);
  const double all_ms = ms_since(start_all);
  if (!verified.ok() || !installed.ok()) {
    std::fprintf(stderr, "%s\n", verified.ok() ? installed.error().c_str() : verified.error().c_str());
    return 1;
  }
  std::printf("{\"verify_ms\":%.2f,\"install_ms\":%.2f,\"peak_rss_kib\":%ld}\n", verify_ms, all_ms, peak_rss_kib());
  return 0;
}

int copy(const char* package_path, const char* target) {
  const auto start = Clock::now();
  std::filesystem::copy_file(package_path, target, std::filesystem::copy_options::overwrite_existing);
  const int fd = ::open(target, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) return 1;
  ::close(fd);
  const double ms = ms_since(start);
  std::printf("{\"ms\":%.2f,\"peak_rss_kib\":%ld}\n", ms, peak_rss_kib());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "install" && argc == 6) return install(argv[2], argv[3], argv[4], argv[5]);
  if (mode == "copy" && argc == 4) return copy(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s install <package> <signature.b64> <key.b64> <program> | copy <package> <target>\n",
               argv[0]);
  return 2;
}
