// Signature and public key files of release packages, as Base64 of the signer's files. The first
// byte chooses what the rest is: a public key, or a signature of the bytes "package" checked with
// the key below, made for this target alone: its secret key was thrown away once it had signed the
// corpus's two signatures, with the trusted comments "trusted fuzz corpus" and "prehashed".
#include "updater/signature.h"

#include "fuzz_input.h"

namespace {
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOUI2REE2Q0M4MjNCMUM5RgpSV1NmSER1Q3pLWnRtd1VxamErM0J1NXBoeTNhR3Q2ZUF0ZXU2bGthOHJPTFYxM1RBRmEwQnJKbgo=";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vyt::fuzz;
  if (size == 0) return 0;
  const std::string_view rest = text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    (void)vyt::updater::parse_public_key(rest);
    return 0;
  }
  const std::string_view package = "package";
  const auto verified = vyt::updater::verify_signature(
      std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()), rest, kPublicKey);
  // Only the signer's own signature verifies, whatever else the file holds around it.
  if (verified) {
    require(verified.value() == "trusted fuzz corpus" || verified.value() == "prehashed",
            "only the signer's own trusted comments verify");
  }
  return 0;
}
