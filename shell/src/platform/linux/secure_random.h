#pragma once
#include <cstdint>
#include <span>

namespace vyt::linux_platform {

// Fills `out` from the kernel's secure random source (getrandom). Ends the program when the
// source fails: a key made of anything weaker would be guessable.
void secure_random(std::span<std::uint8_t> out);

}  // namespace vyt::linux_platform
