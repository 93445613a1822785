#include "bridge/page_key.h"

namespace vyt {

std::string PageKeys::begin_load(const Random& random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(random.size() * 2);
  for (const std::uint8_t byte : random) {
    key += kHex[byte >> 4];
    key += kHex[byte & 0xF];
  }
  pending_ = key;
  return key;
}

void PageKeys::commit_load() {
  current_ = std::move(pending_);
  pending_.clear();
}

bool PageKeys::admits(std::string_view key) const {
  if (current_.empty() || key.size() != current_.size()) return false;
  // Every character is looked at, so the time taken tells nothing about how much of a guess was right.
  unsigned char differ = 0;
  for (std::size_t i = 0; i < key.size(); ++i) differ |= static_cast<unsigned char>(key[i] ^ current_[i]);
  return differ == 0;
}

}  // namespace vyt
