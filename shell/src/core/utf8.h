#pragma once
// UTF-8 helpers for texts that arrive as raw bytes (request paths, files).
#include <cstddef>
#include <string>
#include <string_view>

namespace vyt {

bool is_valid_utf8(std::string_view bytes);

// Each maximal invalid sequence becomes one U+FFFD, so the result is valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

// The code points of UTF-8 text, each invalid sequence read as one U+FFFD.
std::u32string code_points(std::string_view text);

// The first `count` code points of valid UTF-8 text; never cuts a character.
std::string_view first_code_points(std::string_view text, std::size_t count);

}  // namespace vyt
