/*
 * Exercises verify_signature and parse_public_key with minisign keys and signature files made at
 * run time. The fixture builds two signers, one pseudo-random package and its prehashed and legacy
 * signature files once for the suite, and the tests only read them. The main test copies the
 * package for each case, lets the case alter package, signature or key, and compares the exact
 * error text. The helpers split a signature file into lines, change one and join them again, so
 * that a case can damage one part and leave the others as they were.
 */
#include "updater/signature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "signing.h"

namespace {

using vyt::test::base64;
using vyt::test::Signer;
using vyt::test::unbase64;
using vyt::updater::parse_public_key;
using vyt::updater::verify_signature;
using Bytes = std::vector<std::uint8_t>;

// Splits at "\n" and drops it. A final newline yields no empty last line, a last line without one
// is still kept, and an empty file gives no lines, so the at() calls on the result would throw.
std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = file.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(file.substr(start, nl - start));
  }
  if (start < file.size()) lines.push_back(file.substr(start));
  return lines;
}

// The line ending also follows the last line, so joining the result of lines_of restores an LF
// file that ended in a newline.
std::string join(const std::vector<std::string>& lines, const char* eol = "\n") {
  std::string out;
  for (const auto& l : lines) out += l + eol;
  return out;
}

// The signature file with one of its lines changed.
std::string with_line(const std::string& file, std::size_t index, const std::string& line) {
  // Index 0 is the untrusted comment, 1 the signature line, 2 the trusted comment and 3 the global
  // signature. at() throws on a missing line instead of writing out of bounds.
  auto lines = lines_of(file);
  lines.at(index) = line;
  return join(lines);
}

// The signature line with its first two bytes (the algorithm) or the key id replaced.
std::string with_algorithm(const std::string& file, const char* algorithm) {
  std::string raw = unbase64(lines_of(file).at(1));
  // The callers pass two characters, so the decoded line keeps its length and the verifier gets
  // past the length check to the algorithm itself.
  raw.replace(0, 2, algorithm);
  return with_line(file, 1, base64(raw));
}

class Signatures : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. mt19937 gives the same sequence for seed 7 on every
  // platform, so the package bytes repeat from run to run. Both signature files must be made after
  // the package is filled, since they sign its content.
  static void SetUpTestSuite() {
    signer_ = std::make_unique<Signer>();
    other_ = std::make_unique<Signer>();
    std::mt19937 random(7);
    package_.resize(100'000);
    for (auto& b : package_) b = static_cast<std::uint8_t>(random());
    prehashed_ = signer_->signature_file(package_);
    legacy_ = signer_->signature_file(package_, /*legacy=*/true);
  }
  // Frees the signers when the suite ends instead of leaving them to static destruction at program
  // exit.
  static void TearDownTestSuite() {
    signer_.reset();
    other_.reset();
  }

  static std::unique_ptr<Signer> signer_, other_;
  static Bytes package_;
  static std::string prehashed_, legacy_;  // signature files of package_
};
std::unique_ptr<Signer> Signatures::signer_, Signatures::other_;
Bytes Signatures::package_;
std::string Signatures::prehashed_, Signatures::legacy_;

// A case starts with a copy of the package, an empty signature and the signer's own public key. It
// therefore has to fill in the signature, and touches the other two only when they are what it
// tests.
struct Case {
  const char* name;
  // Builds the package, the Base64 signature and the Base64 public key to verify.
  std::function<void(Bytes& data, std::string& signature, std::string& key)> change;
  const char* expected;  // nullptr: verifies
};

TEST_F(Signatures, EachFormVerifiesAndEveryAlterationIsRefused) {
  const Bytes& pkg = package_;
  // The lambdas below capture these copies by reference, which holds because the table is used up
  // within this function.
  const std::string pre = prehashed_, leg = legacy_;
  // The inner lambda captures the file by value: it outlives the parameter, so a reference capture
  // would be left to the lifetime of the caller's string.
  auto use = [](const std::string& file) { return [file](Bytes&, std::string& s, std::string&) { s = base64(file); }; };
  // The expected texts also pin the order of the checks. A foreign key id is reported before the
  // signature is tried, and a trusted comment mismatch is reported only once the package's own
  // signature has verified.
  const std::vector<Case> cases = {
      {"prehashed", use(pre), nullptr},
      {"legacy", use(leg), nullptr},
      {"line breaks CRLF", [&](Bytes&, std::string& s, std::string&) { s = base64(join(lines_of(pre), "\r\n")); },
       nullptr},
      {"tampered byte, prehashed", [&](Bytes& d, std::string& s, std::string&) { d[50'000] ^= 1; s = base64(pre); },
       "invalid signature"},
      {"tampered byte, legacy", [&](Bytes& d, std::string& s, std::string&) { d[0] ^= 0x80; s = base64(leg); },
       "invalid signature"},
      {"truncated package, prehashed", [&](Bytes& d, std::string& s, std::string&) { d.pop_back(); s = base64(pre); },
       "invalid signature"},
      {"truncated package, legacy", [&](Bytes& d, std::string& s, std::string&) { d.resize(4096); s = base64(leg); },
       "invalid signature"},
      {"byte appended", [&](Bytes& d, std::string& s, std::string&) { d.push_back(0); s = base64(pre); },
       "invalid signature"},
      {"empty package", [&](Bytes& d, std::string& s, std::string&) { d.clear(); s = base64(pre); },
       "invalid signature"},
      {"another key's public key",
       [&](Bytes&, std::string& s, std::string& k) { s = base64(pre); k = other_->public_key(); },
       "the signature was made with another key"},
      {"another key, key id forged to match",
       [&](Bytes&, std::string& s, std::string& k) {
         k = other_->public_key();
         // The decoded key line holds two algorithm bytes, an eight-byte key id and the key, so
         // the id is bytes 2 to 9. The signature line starts with the same layout.
         const std::string other_id = unbase64(lines_of(other_->public_key_file()).at(1)).substr(2, 8);
         std::string raw = unbase64(lines_of(pre).at(1));
         // With the ids equal the "another key" check no longer stops the case, and the failure
         // has to come from the signature computation.
         raw.replace(2, 8, other_id);
         s = base64(with_line(pre, 1, base64(raw)));
       },
       "invalid signature"},
      {"signed by another key for this package",
       [&](Bytes& d, std::string& s, std::string&) { s = other_->signature(d); },
       "the signature was made with another key"},
      {"signature of another package",
       [&](Bytes&, std::string& s, std::string&) { s = signer_->signature({1, 2, 3}); }, "invalid signature"},
      {"trusted comment swapped",
       [&](Bytes&, std::string& s, std::string&) { s = base64(with_line(pre, 2, "trusted comment: release 9.9.9")); },
       "invalid signature: the trusted comment does not match"},
      {"trusted comment and its global signature from another signature",
       [&](Bytes&, std::string& s, std::string&) {
         const auto donor = lines_of(signer_->signature_file({4, 5, 6}, false, "another release"));
         s = base64(with_line(with_line(pre, 2, donor[2]), 3, donor[3]));
       },
       "invalid signature: the trusted comment does not match"},
      {"prehashed signature read as legacy",
       [&](Bytes&, std::string& s, std::string&) { s = base64(with_algorithm(pre, "Ed")); }, "invalid signature"},
      {"legacy signature read as prehashed",
       [&](Bytes&, std::string& s, std::string&) { s = base64(with_algorithm(leg, "ED")); }, "invalid signature"},
      {"unknown algorithm", [&](Bytes&, std::string& s, std::string&) { s = base64(with_algorithm(pre, "Xy")); },
       "malformed signature: unknown signature algorithm"},
      {"signature file not Base64", [&](Bytes&, std::string& s, std::string&) { s = pre; },
       "malformed signature: not Base64"},
      {"Base64 with a foreign character",
       [&](Bytes&, std::string& s, std::string&) { s = base64(pre); s[10] = '!'; }, "malformed signature: not Base64"},
      {"Base64 cut short", [&](Bytes&, std::string& s, std::string&) { s = base64(pre); s.resize(s.size() - 3); },
       "malformed signature: not Base64"},
      {"empty signature", [&](Bytes&, std::string& s, std::string&) { s.clear(); },
       "malformed signature: expected four lines"},
      {"trusted lines missing",
       [&](Bytes&, std::string& s, std::string&) {
         auto l = lines_of(pre);
         // Keeps the untrusted comment and the signature line, so what is left is well formed but
         // two lines short.
         l.resize(2);
         s = base64(join(l));
       },
       "malformed signature: expected four lines"},
      {"no untrusted comment",
       [&](Bytes&, std::string& s, std::string&) { s = base64(with_line(pre, 0, "comment: signature")); },
       "malformed signature: missing untrusted comment"},
      {"signature line cut",
       [&](Bytes&, std::string& s, std::string&) {
         // A full signature line decodes to 2 + 8 + 64 = 74 bytes. Cutting to 73 and encoding
         // again keeps the Base64 valid, so only the length is wrong.
         s = base64(with_line(pre, 1, base64(unbase64(lines_of(pre)[1]).substr(0, 73))));
       },
       "malformed signature: bad signature line"},
      {"signature line not Base64",
       [&](Bytes&, std::string& s, std::string&) { s = base64(with_line(pre, 1, "RU*" + lines_of(pre)[1].substr(3))); },
       "malformed signature: bad signature line"},
      {"no trusted comment prefix",
       [&](Bytes&, std::string& s, std::string&) { s = base64(with_line(pre, 2, "trusted-comment: release 1.0.1")); },
       "malformed signature: missing trusted comment"},
      {"global signature cut",
       [&](Bytes&, std::string& s, std::string&) {
         // The global signature is 64 bytes, so 63 is one short while the Base64 stays valid.
         s = base64(with_line(pre, 3, base64(unbase64(lines_of(pre)[3]).substr(0, 63))));
       },
       "malformed signature: bad global signature"},
      {"public key not Base64",
       [&](Bytes&, std::string& s, std::string& k) { s = base64(pre); k = signer_->public_key_file(); },
       "malformed public key: not Base64"},
      {"public key as its bare key line",
       [&](Bytes&, std::string& s, std::string& k) {
         s = base64(pre);
         // The key line is itself Base64 and is encoded once more here. The outer layer therefore
         // decodes, but to one line instead of the comment and the key.
         k = base64(lines_of(signer_->public_key_file()).at(1));
       },
       "malformed public key: expected two lines"},
      {"public key line cut",
       [&](Bytes&, std::string& s, std::string& k) {
         s = base64(pre);
         auto l = lines_of(signer_->public_key_file());
         // A full key line decodes to 2 + 8 + 32 = 42 bytes, so 41 is one short.
         l[1] = base64(unbase64(l[1]).substr(0, 41));
         k = base64(join(l));
       },
       "malformed public key: bad key line"},
      {"empty public key", [&](Bytes&, std::string& s, std::string& k) { s = base64(pre); k.clear(); },
       "malformed public key: expected two lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case keeps one case's damage out of the next and out of the shared package.
    Bytes data = pkg;
    std::string signature, key = signer_->public_key();
    c.change(data, signature, key);
    const auto result = verify_signature(data, signature, key);
    if (c.expected == nullptr) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.expected);
    }
  }
}

TEST_F(Signatures, PublicKeyIdIsTheOneTheToolNames) {
  // The tool names the key id in the comment, as a 64-bit number of the little-endian bytes.
  const std::string file = signer_->public_key_file();
  const std::string comment = lines_of(file).at(0);
  const auto key = parse_public_key(base64(file));
  ASSERT_TRUE(key.ok()) << key.error();
  // Sixteen hex digits for 64 bits, plus the terminating zero.
  char hex[17];
  std::uint64_t id = 0;
  // Starting from byte 7 puts the last byte on top, which reads the id as little-endian whatever
  // the host's byte order. Bytes 01 02 followed by six zeros give 0x201, printed as 201.
  for (int i = 7; i >= 0; --i) id = id << 8 | key.value().key_id[static_cast<std::size_t>(i)];
  // Without leading zeros, as the tool prints it.
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(id));
  EXPECT_EQ(comment, std::string("untrusted comment: minisign public key ") + hex);
}

}  // namespace
