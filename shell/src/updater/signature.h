#pragma once
// Verification of a release package against its signature with the configured public key. Both
// arrive as Base64 of the signer's files: the public key file (comment line, key line) and the
// signature file (comment line, signature line, trusted comment line, global signature line).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vyt::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Fails with "malformed public key: …".
Result<PublicKey> parse_public_key(std::string_view base64_file);

// Ed25519 over the bytes ("Ed") or over their BLAKE2b-512 hash ("ED"), made with the key of the
// same key id, and a trusted comment whose global signature verifies. Failure texts: "malformed
// public key…", "malformed signature…", "the signature was made with another key", "invalid
// signature", "invalid signature: the trusted comment does not match". Answers the trusted comment,
// which only the signer can have written.
Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                        std::string_view base64_public_key_file);

}  // namespace vyt::updater
