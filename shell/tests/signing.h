/*
 * Signs test data by running the minisign program as a child process, so that the code under test
 * is checked against an independent implementation. A Signer owns one temporary folder, which
 * holds its key pair, the data files to sign, their signatures and the tool's log. Signing writes
 * the data to a file, runs the tool and reads the signature file back. A tool that cannot start or
 * that fails ends in a std::runtime_error. The Base64 helpers work on whole file texts, comment
 * lines included.
 */
#pragma once
// Key pairs and signatures made by the minisign tool at test time (the tool is found on PATH), and
// the Base64 in which the manifest and the configuration carry them.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// POSIX leaves this declaration to the program; run() passes it on so that the tool inherits the
// tests' environment.
extern char** environ;

namespace vyt::test {

// Three bytes become four characters, and a shorter tail is padded with '=': "Man" gives "TWFu",
// "Ma" gives "TWE=" and "M" gives "TQ==". Empty input gives an empty string.
inline std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Plain char may be signed; without the casts a byte of 0x80 or more would be sign-extended
    // and overwrite the higher bits of n.
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s : {18, 12, 6, 0}) out += kAlphabet[n >> s & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[n >> 18 & 63], kAlphabet[n >> 12 & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kAlphabet[n >> 18 & 63], kAlphabet[n >> 12 & 63], kAlphabet[n >> 6 & 63], '='};
  }
  return out;
}

// Only for well-formed input written by the tool or by base64() above.
inline std::string unbase64(std::string_view text) {
  // Whatever is not matched above '+' is taken as '/', so the caller must keep padding and line
  // breaks away from it.
  auto value = [](char c) -> unsigned {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0' + 52);
    return c == '+' ? 62u : 63u;
  };
  std::string out;
  for (std::size_t i = 0; i + 3 < text.size(); i += 4) {
    // Padding counts as zero bits, and the tests below leave out the bytes it stands for. "TQ=="
    // gives 19 << 18 | 16 << 12 = 0x4D0000, of which only the top byte, 'M', is written.
    const unsigned n = value(text[i]) << 18 | value(text[i + 1]) << 12 |
                       (text[i + 2] == '=' ? 0 : value(text[i + 2]) << 6) | (text[i + 3] == '=' ? 0 : value(text[i + 3]));
    out += static_cast<char>(n >> 16);
    if (text[i + 2] != '=') out += static_cast<char>(n >> 8 & 255);
    if (text[i + 3] != '=') out += static_cast<char>(n & 255);
  }
  return out;
}

// A file that cannot be opened reads as an empty string, not as an error.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A key pair of its own, without a password, in a temporary folder removed at the end.
class Signer {
 public:
  Signer() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vyt-sign-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    run({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
  }
  ~Signer() { std::filesystem::remove_all(dir_); }
  // The destructor deletes the folder, so a copy would take the keys away from the object it was
  // copied from.
  Signer(const Signer&) = delete;
  Signer& operator=(const Signer&) = delete;

  // The public key file's text, and as the configuration carries it.
  std::string public_key_file() const { return read_text(dir_ / "key.pub"); }
  std::string public_key() const { return base64(public_key_file()); }

  // The signature file's text for `data`: prehashed by default, the legacy form on request; signed
  // as version 1.0.1 unless the trusted comment says otherwise.
  std::string signature_file(const std::vector<std::uint8_t>& data, bool legacy = false,
                             const std::string& trusted_comment = "version:1.0.1") const {
    // A fresh number for each call keeps an earlier data file and its signature from being
    // overwritten.
    const auto file = dir_ / ("data-" + std::to_string(counter_++));
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // tool opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
    std::vector<std::string> args = {"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(),
                                     "-x", file.string() + ".minisig", "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    run(args);
    return read_text(file.string() + ".minisig");
  }
  std::string signature(const std::vector<std::uint8_t>& data, bool legacy = false,
                        const std::string& trusted_comment = "version:1.0.1") const {
    return base64(signature_file(data, legacy, trusted_comment));
  }

 private:
  void run(const std::vector<std::string>& args) const {
    const std::string log = (dir_ / "tool.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With an empty standard input, a prompt from the tool meets end of file instead of waiting on
    // a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of descriptor 1, so that error output lands in the same log, which
    // is truncated at each run.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which stay alive until the child is started; the
    // list must end with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Failure comes back as the return value, not through errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start minisign (is it installed?)");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("minisign failed: " + read_text(log));
    }
  }

  std::filesystem::path dir_;
  // Mutable because signing is const for callers but still uses up a file number.
  mutable int counter_ = 0;
};

}  // namespace vyt::test
