// The permission set's glob patterns, over paths and over labels and addresses. Pattern and
// subject are kept short: the matcher's cost grows quickly with the stars of a pattern.
#include "bridge/glob.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  const auto parts = pieces(text(data, size), '\n', 2);
  if (parts.size() < 2 || parts[0].size() > 24 || parts[1].size() > 64) return 0;
  const std::string_view pattern = parts[0], subject = parts[1];
  const bool path = vyt::path_glob_match(pattern, subject);
  const bool any = vyt::text_glob_match(pattern, subject);
  // A "*" over text also crosses "/", so whatever matches as a path matches as text.
  if (pattern.find("**") == std::string_view::npos && pattern.find('?') == std::string_view::npos) {
    if (path) require(any, "a path match is a text match");
  }
  if (pattern.find_first_of("*?") == std::string_view::npos) {
    require(path == (pattern == subject) && any == (pattern == subject), "a pattern without wildcards is the text itself");
  }
  return 0;
}
