#pragma once
#include <string_view>

namespace vyt {

// The media type the web view gets for an asset, from its file extension (case-insensitive).
// Unknown extensions are served as opaque bytes.
std::string_view content_type_for(std::string_view path);

}  // namespace vyt
