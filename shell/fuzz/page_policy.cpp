// The content security policy of served pages: the configured policy (the input's first line)
// extended for the page (the rest) with its hashes and a nonce per placeholder.
#include "assets/page_policy.h"

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  const auto parts = pieces(text(data, size), '\n', 2);
  const std::string_view configured = parts[0];
  std::string page(parts.size() > 1 ? parts[1] : std::string_view());

  const vyt::PolicyDirectives parsed = vyt::parse_policy(configured);
  require(vyt::parse_policy(vyt::write_policy(parsed)) == parsed, "a written policy reads back the same");

  const vyt::HashSource hashes[] = {{vyt::HashKind::Script, "'sha256-abc='"}, {vyt::HashKind::Style, "'sha256-def='"}};
  std::uint64_t next = 0;
  const std::string header = vyt::page_policy(configured, hashes, page, [&next] { return next++; });
  require(page.find(vyt::kScriptNoncePlaceholder) == std::string::npos &&
              page.find(vyt::kStyleNoncePlaceholder) == std::string::npos,
          "no placeholder is left in a served page");
  require(header.find_first_of("\r\n") == std::string::npos || configured.find_first_of("\r\n") != std::string_view::npos,
          "the page adds no line break to the header");
  return 0;
}
