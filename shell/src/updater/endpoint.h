#pragma once
// The release endpoint's address with its placeholders filled in.
#include <string>
#include <string_view>

namespace vyt::updater {

struct EndpointValues {
  std::string current_version;
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// The values of this build, with the running version given.
EndpointValues this_build(std::string current_version, std::string_view bundle_type = "bin");

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, written plainly or with
// both braces percent-encoded (%7B%7B...%7D%7D, hex digits in either case). Inserted values are not
// searched again.
std::string fill_endpoint(std::string_view address, const EndpointValues& values);

}  // namespace vyt::updater
