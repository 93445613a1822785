/*
 * Checks how fill_endpoint puts a build's values into an update address. Each table row pairs an
 * address with the exact text it must become. A placeholder counts only when its opening and
 * closing braces are written the same way, both plain or both percent-encoded; other text must
 * come back unchanged.
 */
#include "updater/endpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vyt::updater::fill_endpoint;

TEST(Endpoint, FillsPlainAndPercentEncodedPlaceholders) {
  const auto values = vyt::updater::this_build("1.0.0");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://api.example/api/updates/{{target}}/{{current_version}}", "https://api.example/api/updates/linux/1.0.0"},
      {"https://api.example/api/updates/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D",
       "https://api.example/api/updates/linux/1.0.0"},
      {"https://api.example/u/%7b%7barch%7d%7d?b=%7B%7bbundle_type%7d%7D", "https://api.example/u/x86_64?b=bin"},
      {"{{target}}-{{arch}}-{{bundle_type}}-{{current_version}}", "linux-x86_64-bin-1.0.0"},
      {"{{{target}}}", "{linux}"},
      // Not placeholders: unknown names, other spellings, mixed or half-encoded braces.
      {"{{Target}} {{ target }} {{version}} {target} %7B%7Btarget}} {{target%7D%7D %257B%257Btarget%257D%257D",
       "{{Target}} {{ target }} {{version}} {target} %7B%7Btarget}} {{target%7D%7D %257B%257Btarget%257D%257D"},
      {"", ""},
  };
  for (const auto& [address, filled] : cases) EXPECT_EQ(fill_endpoint(address, values), filled) << address;
}

TEST(Endpoint, InsertedValuesAreNotFilledAgain) {
  // The version value here spells the target placeholder. Replacing one name after another over
  // the growing result would fill it a second time, so the expected text keeps both values
  // verbatim.
  const vyt::updater::EndpointValues values{"{{target}}", "%7B%7Barch%7D%7D", "a", "b"};
  EXPECT_EQ(fill_endpoint("/{{current_version}}/{{target}}", values), "/{{target}}/%7B%7Barch%7D%7D");
}

}  // namespace
