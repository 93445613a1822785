// Names of files the page creates and of downloads.
#include "files/downloads.h"
#include "files/file_names.h"

#include "core/utf8.h"
#include "fuzz_input.h"

// Runs the input through the file name helpers and aborts when a promised property breaks.
// Splitting and numbering work on the same parts, while the download name is made from the raw
// input, so it must hold for any bytes, even none.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  const std::string_view input = text(data, size);
  const vyt::NameParts parts = vyt::split_file_name(input);
  require(parts.base + parts.extension == input, "a split name joins back");
  require(parts.extension.empty() || parts.extension[0] == '.', "an extension keeps its dot");
  const std::string numbered = vyt::numbered_name(parts, vyt::kMaxNumberedName);
  // Checked at the largest number allowed, and strictly: an unchanged name fails too.
  require(numbered.size() > input.size(), "a numbered name adds its number");
  (void)vyt::stamped_name(parts, 1700000000000);
  const bool plain = vyt::is_plain_file_name(input);
  if (plain) require(input.find('/') == std::string_view::npos && input != "." && input != "..", "a plain name is one entry");
  const std::string_view last = vyt::last_segment(input);
  require(last.find('/') == std::string_view::npos, "the last segment holds no slash");

  const std::string offered = vyt::download_file_name(input);
  require(!offered.empty(), "a download always gets a name");
  require(vyt::is_valid_utf8(offered), "a download's name is valid UTF-8");
  require(vyt::is_plain_file_name(offered), "a download's name is one folder entry");
  // Read as unsigned, since UTF-8 bytes from 0x80 up could be negative as char and fail the test.
  for (const unsigned char c : offered) require(c >= 0x20 && c != 0x7F, "a download's name has no control character");
  return 0;
}
