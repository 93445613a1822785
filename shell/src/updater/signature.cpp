/*
 * Checks a package's bytes against a minisign-style signature with libsodium. Key and signature
 * arrive as Base64 of small text files whose own key and signature lines are Base64 again, so both
 * parsers decode twice. verify_signature parses the key, then the signature file, compares their
 * key ids, verifies the package bytes and lastly the trusted comment. The comment is returned
 * after all of that has succeeded, which lets a caller base decisions on its text.
 */
#include "updater/signature.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vyt::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The decoded signature file. The first line's comment is checked for its prefix and then dropped,
// since neither signature covers it.
struct SignatureFile {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

void ensure_sodium() {
  // Safe to call from any thread and any number of times; fails only without a random source.
  if (sodium_init() < 0) std::abort();
}

// Strict standard Base64 with padding and nothing else around it.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Three bytes for each four characters, plus three spare for a length that is not a multiple of
  // four; the vector is cut to the real length after decoding.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are set to be ignored, so spaces and line breaks count as foreign. Because an
  // end pointer is passed, libsodium may stop at a foreign character and still report success;
  // comparing `end` with the end of the text is what refuses "QUJD\n".
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines of a decoded file, without their line breaks ("\n" or "\r\n"); a final break ends the
// last line rather than starting an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The returned views point into `text`, so the decoded string must outlive them; both parsers
  // keep it in a local until they return.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::optional<std::string> decode_file(std::string_view base64_file) {
  auto bytes = base64_decode(base64_file);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

Result<SignatureFile> parse_signature_file(std::string_view base64_file) {
  using R = Result<SignatureFile>;
  const auto text = decode_file(base64_file);
  if (!text) return R::failure("malformed signature: not Base64");
  const auto lines = lines_of(*text);
  if (lines.size() != 4) return R::failure("malformed signature: expected four lines");
  if (!lines[0].starts_with(kUntrustedPrefix)) return R::failure("malformed signature: missing untrusted comment");
  const auto sig = base64_decode(lines[1]);
  // Two algorithm letters, eight bytes of key id and the 64-byte signature make 74 bytes. The
  // exact size is checked first, so the fixed offsets used below stay in range.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return R::failure("malformed signature: bad signature line");
  SignatureFile f;
  // The case of the second letter decides what was signed: "Ed" the bytes themselves, "ED" their
  // hash.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    f.prehashed = false;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    f.prehashed = true;
  } else {
    return R::failure("malformed signature: unknown signature algorithm");
  }
  std::copy_n(sig->begin() + 2, 8, f.key_id.begin());
  std::copy_n(sig->begin() + 10, crypto_sign_BYTES, f.signature.begin());
  if (!lines[2].starts_with(kTrustedPrefix)) return R::failure("malformed signature: missing trusted comment");
  // Copied into its own string, as the line is a view of a local that ends with this function.
  f.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return R::failure("malformed signature: bad global signature");
  std::copy(global->begin(), global->end(), f.global_signature.begin());
  return f;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view base64_file) {
  using R = Result<PublicKey>;
  ensure_sodium();
  const auto text = decode_file(base64_file);
  if (!text) return R::failure("malformed public key: not Base64");
  const auto lines = lines_of(*text);
  if (lines.size() != 2) return R::failure("malformed public key: expected two lines");
  if (!lines[0].starts_with(kUntrustedPrefix)) return R::failure("malformed public key: missing untrusted comment");
  const auto key = base64_decode(lines[1]);
  // Two algorithm letters, eight bytes of key id and the 32-byte key make 42 bytes.
  if (!key || key->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES) return R::failure("malformed public key: bad key line");
  // The key is marked "Ed" for both signature kinds; "ED" appears in signatures alone.
  if ((*key)[0] != 'E' || (*key)[1] != 'd') return R::failure("malformed public key: unknown key algorithm");
  PublicKey pk;
  std::copy_n(key->begin() + 2, 8, pk.key_id.begin());
  std::copy_n(key->begin() + 10, crypto_sign_PUBLICKEYBYTES, pk.key.begin());
  return pk;
}

Result<std::string> verify_signature(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                                     std::string_view base64_public_key_file) {
  using R = Result<std::string>;
  ensure_sodium();
  const auto key = parse_public_key(base64_public_key_file);
  if (!key) return R::failure(key.error());
  const auto sig = parse_signature_file(base64_signature_file);
  if (!sig) return R::failure(sig.error());
  const PublicKey& pk = key.value();
  const SignatureFile& s = sig.value();
  // Gives a wrong key its own failure text. A matching id proves nothing by itself; the
  // verifications below decide.
  if (s.key_id != pk.key_id) return R::failure("the signature was made with another key");

  int verified;
  if (s.prehashed) {
    // The digest must have its full 64 bytes and no hash key, or it would differ from the one that
    // was signed.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(s.signature.data(), digest.data(), digest.size(), pk.key.data());
  } else {
    verified = crypto_sign_verify_detached(s.signature.data(), data.data(), data.size(), pk.key.data());
  }
  if (verified != 0) return R::failure("invalid signature");

  // The trusted comment is bound to this very signature.
  std::vector<std::uint8_t> global(s.signature.begin(), s.signature.end());
  // The global signature covers the 64 signature bytes followed by the comment without its
  // "trusted comment: " prefix. A comment taken from another package's signature file therefore
  // fails here.
  global.insert(global.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  if (crypto_sign_verify_detached(s.global_signature.data(), global.data(), global.size(), pk.key.data()) != 0) {
    return R::failure("invalid signature: the trusted comment does not match");
  }
  return s.trusted_comment;
}

}  // namespace vyt::updater
