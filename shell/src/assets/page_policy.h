#pragma once
// The Content-Security-Policy header of a served HTML page: the configured policy extended by the
// page's script and style hashes and by a fresh nonce for every nonce placeholder in the page.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/embedded_data.h"

namespace vyt {

// A page marks an inline element it wants admitted by writing the placeholder as its nonce
// attribute; each occurrence is replaced by its own random number when the page is served.
inline constexpr std::string_view kScriptNoncePlaceholder = "{{vyt_script_nonce}}";
inline constexpr std::string_view kStyleNoncePlaceholder = "{{vyt_style_nonce}}";

using NonceSource = std::function<std::uint64_t()>;

// Directives in the order written, each with its sources.
using PolicyDirectives = std::vector<std::pair<std::string, std::vector<std::string>>>;

PolicyDirectives parse_policy(std::string_view text);
std::string write_policy(const PolicyDirectives& directives);

// Rewrites the placeholders in `page` and returns the header value for it.
std::string page_policy(std::string_view configured, std::span<const HashSource> hashes, std::string& page,
                        const NonceSource& nonces);

}  // namespace vyt
