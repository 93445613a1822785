/*
 * Judges by its first bytes whether a downloaded package is of the expected kind: an ELF program
 * for this build, or a Debian package. Both checks test the length before they index, then compare
 * fixed positions, and read nothing beyond the headers. They say nothing about who made the bytes
 * or whether the rest is intact.
 */
#include "updater/executable_format.h"

#include <bit>
#include <string_view>

namespace vyt::updater {
namespace {

// Offsets and values of the ELF identification and header (the same in both classes up to
// e_machine).
constexpr std::size_t kClassAt = 4, kDataAt = 5, kTypeAt = 16, kMachineAt = 18;
constexpr std::uint8_t kClass32 = 1, kClass64 = 2, kDataLsb = 1, kDataMsb = 2;
constexpr std::uint16_t kTypeExec = 2, kTypeDyn = 3;
constexpr std::size_t kHeaderSize32 = 52, kHeaderSize64 = 64;

constexpr std::uint8_t kThisClass = sizeof(void*) == 8 ? kClass64 : kClass32;
constexpr std::size_t kThisHeaderSize = sizeof(void*) == 8 ? kHeaderSize64 : kHeaderSize32;
constexpr std::uint8_t kThisData = std::endian::native == std::endian::little ? kDataLsb : kDataMsb;

// Reads in this build's byte order, so it is right only once the data byte has been found equal to
// kThisData. In little-endian order the bytes 3E 00 give 62, the x86-64 machine number.
std::uint16_t read16(std::span<const std::uint8_t> b, std::size_t at) {
  return kThisData == kDataLsb ? static_cast<std::uint16_t>(b[at] | b[at + 1] << 8)
                               : static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

}  // namespace

Status check_executable_format(std::span<const std::uint8_t> p) {
  const Status invalid = fail("invalid updater binary format");
  // A full header is required, which covers the highest offset read below, 19.
  if (p.size() < kThisHeaderSize) return invalid;
  if (p[0] != 0x7f || p[1] != 'E' || p[2] != 'L' || p[3] != 'F') return invalid;
  if (p[kClassAt] != kThisClass || p[kDataAt] != kThisData) return invalid;
  const std::uint16_t type = read16(p, kTypeAt);
  if (type != kTypeExec && type != kTypeDyn) return invalid;
  if (read16(p, kMachineAt) != kThisElfMachine) return invalid;
  return ok_status();
}

Status check_debian_package_format(std::span<const std::uint8_t> package) {
  constexpr std::string_view magic = "!<arch>\n";
  constexpr std::string_view first = "debian-binary";
  // The archive's magic, then the first member's 60-byte header, which starts with its name.
  if (package.size() < magic.size() + 60) return fail(kNotDebianPackageText);
  // The 8 bytes of magic and the 16-byte name field of the first member.
  const std::string_view head(reinterpret_cast<const char*>(package.data()), magic.size() + 16);
  if (!head.starts_with(magic) || !head.substr(magic.size()).starts_with(first)) return fail(kNotDebianPackageText);
  // The name must end here, at index 8 + 13 = 21, by padding or by the "/" some ar writers add;
  // "debian-binary2" is refused.
  const char after = head[magic.size() + first.size()];
  if (after != ' ' && after != '/') return fail(kNotDebianPackageText);
  return ok_status();
}

}  // namespace vyt::updater
