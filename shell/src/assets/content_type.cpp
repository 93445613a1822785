/*
 * Maps a path to a media type by taking the text after the last dot of its last segment, lowering
 * its case and scanning a fixed table. No dot or no match gives the opaque byte type.
 */
#include "assets/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace vyt {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

// Extensions must be in lower case to match; their order is free, since the scan is linear. Keep
// the count exact: too small a number leaves empty pairs unnoticed only when it exceeds the
// entries, and a name ending in a dot would then get an empty type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kTypes{{
    {"avif", "image/avif"},
    {"bcmap", "application/octet-stream"},
    {"cjs", "text/javascript"},
    {"css", "text/css"},
    {"gif", "image/gif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"mjs", "text/javascript"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"pfb", "application/x-font-type1"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xml", "application/xml"},
    {"ogg", "audio/ogg"},
    {"md", "text/markdown"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Looking only at the last segment keeps a dot in a folder name, as in "/v1.2/readme", from
  // starting an extension.
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kOctetStream;
  // "/app.min.JS" yields "JS" here, then "js".
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return kOctetStream;
}

}  // namespace vyt
