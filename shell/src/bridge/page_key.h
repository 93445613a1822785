#pragma once
// Which caller in the web view is the top frame of the page now shown. WebKit shows the message
// handler to every frame of the view and tells the handler nothing about the frame a call came
// from, so each load of the top frame gets a fresh random key that only the script injected into
// that frame holds (in a closure, never on a global) and adds to every call it makes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vyt {

class PageKeys {
 public:
  static constexpr std::size_t kRandomBytes = 32;
  using Random = std::array<std::uint8_t, kRandomBytes>;

  // A load of the top frame starts: returns the key its document's script is to carry, made from
  // `random` (bytes of the system's secure random source). The page now shown keeps its own key
  // until the load commits, so a load that never does leaves it working.
  std::string begin_load(const Random& random);
  // That load committed: from now on its key alone is accepted.
  void commit_load();
  // Whether `key` is the key of the document now shown (compared in constant time).
  bool admits(std::string_view key) const;

 private:
  std::string pending_;
  std::string current_;  // empty until a load commits: nothing is admitted then
};

}  // namespace vyt
