// Build tool: packs the web build, or the configuration and the icons, into a generated C++ source
// that the shell links into its read-only data. The two are packed apart so that a change of the
// web application rebuilds only what carries it.
//
//   vyt_pack_assets --dist <web build folder> [--quality <0-11>] --out <file.cpp>
//   vyt_pack_assets --config <config folder> --api-base <origin> [--update-endpoint <address>]
//                   [--update-pubkey <Base64>] [--works-origin <origin>] [--version <semver>]
//                   --out <file.cpp>
//
// --works-origin fills {{works_origin}}: the host the service hands out works' content from,
// which the page policy admits for fetches, pictures and media.
//
// The updater's endpoint and public key fill {{update_endpoint}} and {{update_pubkey}} of the
// configuration; --version replaces the product's version (a test build makes a second program
// that differs in nothing else).
//
// Every file of the web build becomes one complete Brotli stream (quality 11 unless --quality
// says less, 22-bit window) under the key "/" + its relative path; the index is sorted by key so
// that the shell finds an asset by binary search. Each .js/.mjs file also yields a 'sha256-…' policy source, and each HTML
// page the hashes of its inline scripts and styles.
#include <glib.h>

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path dist;
  fs::path config;
  std::string api_base;
  std::optional<std::string> update_endpoint;
  std::optional<std::string> update_pubkey;
  std::optional<std::string> version;
  std::optional<std::string> works_origin;
  std::optional<int> quality;
  fs::path out;
};

struct Asset {
  std::string key;
  std::string compressed;
};

struct Hash {
  bool style = false;
  std::string source;
};

[[noreturn]] void die(const std::string& message) {
  std::cerr << "vyt_pack_assets: " << message << "\n";
  std::exit(1);
}

int parse_quality(const std::string& value) {
  const bool digits = !value.empty() && value.size() <= 2 &&
                      std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); });
  if (!digits || std::stoi(value) > 11) die("--quality takes a number from 0 to 11");
  return std::stoi(value);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) die("missing value after " + std::string(arg));
    const std::string value = argv[++i];
    if (arg == "--dist") o.dist = value;
    else if (arg == "--config") o.config = value;
    else if (arg == "--api-base") o.api_base = value;
    else if (arg == "--out") o.out = value;
    else if (arg == "--update-endpoint") o.update_endpoint = value;
    else if (arg == "--update-pubkey") o.update_pubkey = value;
    else if (arg == "--version") o.version = value;
    else if (arg == "--works-origin") o.works_origin = value;
    else if (arg == "--quality") o.quality = parse_quality(value);
    else die("unknown option " + std::string(arg));
  }
  const bool web = !o.dist.empty() && o.config.empty() && o.api_base.empty();
  const bool config = o.dist.empty() && !o.config.empty() && !o.api_base.empty();
  if (web && (o.update_endpoint || o.update_pubkey || o.version || o.works_origin)) die("the updater and version options go with --config");
  if (config && o.quality) die("--quality goes with --dist");
  if (o.out.empty() || web == config) {
    die("usage: vyt_pack_assets --dist DIR --out FILE | --config DIR --api-base ORIGIN --out FILE");
  }
  return o;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string compress(const std::string& input, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) size = input.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(std::string_view bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string source = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return source;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Hashes of the inline <script> (no src attribute) and <style> elements of an HTML page, in
// document order. A plain scan is enough for the pages the web build writes.
std::vector<Hash> inline_hashes(const std::string& html) {
  std::vector<Hash> hashes;
  const std::string text = lower(html);
  std::size_t pos = 0;
  while (true) {
    const std::size_t script = text.find("<script", pos);
    const std::size_t style = text.find("<style", pos);
    const std::size_t open = std::min(script, style);
    if (open == std::string::npos) break;
    const bool is_style = open == style;
    const std::size_t tag_end = text.find('>', open);
    if (tag_end == std::string::npos) break;
    const std::string close = is_style ? "</style" : "</script";
    const std::size_t body_end = text.find(close, tag_end + 1);
    if (body_end == std::string::npos) break;
    const std::string tag = text.substr(open, tag_end - open);
    bool has_src = false;
    for (std::size_t at = tag.find("src"); at != std::string::npos; at = tag.find("src", at + 1)) {
      const bool boundary = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
      std::size_t after = at + 3;
      while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
      if (boundary && after < tag.size() && tag[after] == '=') has_src = true;
    }
    if (is_style || !has_src) {
      hashes.push_back({is_style, sha256_source(std::string_view(html).substr(tag_end + 1, body_end - tag_end - 1))});
    }
    pos = body_end + close.size();
  }
  return hashes;
}

// An http(s) origin without path, as "scheme://host[:port]"; dies naming `option` otherwise.
std::pair<std::string, std::string> split_origin(std::string base, const std::string& option) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string scheme;
  std::string rest;
  if (base.rfind("https://", 0) == 0) {
    scheme = "https";
    rest = base.substr(8);
  } else if (base.rfind("http://", 0) == 0) {
    scheme = "http";
    rest = base.substr(7);
  } else {
    die(option + " must be an http or https origin: " + base);
  }
  if (rest.empty() || rest.find_first_of("/?#@ ") != std::string::npos) {
    die(option + " must be an origin without path: " + base);
  }
  return {scheme, rest};
}

// The service origin as the configuration's placeholders need it.
std::map<std::string, std::string> api_placeholders(const std::string& base) {
  const auto [scheme, rest] = split_origin(base, "--api-base");
  return {
      {"{{api_host}}", rest},
      {"{{api_origin}}", scheme + "://" + rest},
      {"{{api_ws_origin}}", (scheme == "https" ? "wss://" : "ws://") + rest},
  };
}

std::string fill_placeholders(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

// The updater's settings go into JSON text, so they are checked to need no escaping there: an
// http(s) address without blanks, quotes or backslashes, and plain Base64.
std::map<std::string, std::string> update_placeholders(const Options& o) {
  std::map<std::string, std::string> values;
  if (o.update_endpoint) {
    const std::string& e = *o.update_endpoint;
    const bool http = e.rfind("https://", 0) == 0 || e.rfind("http://", 0) == 0;
    const bool clean = std::none_of(e.begin(), e.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u <= 0x20 || u == 0x7f || c == '"' || c == '\\';
    });
    if (!http || !clean) die("--update-endpoint must be an http or https address without blanks, quotes or backslashes: " + e);
    values["{{update_endpoint}}"] = e;
  }
  if (o.update_pubkey) {
    const std::string& k = *o.update_pubkey;
    const bool base64 = !k.empty() && std::all_of(k.begin(), k.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
    });
    if (!base64) die("--update-pubkey must be the Base64 of a public key file");
    values["{{update_pubkey}}"] = k;
  }
  return values;
}

std::vector<std::string> sorted_files(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A C++ string literal for arbitrary bytes, cut into lines. Octal escapes are always three
// digits, so a digit that follows one is never swallowed; '?' is escaped against trigraphs.
void write_literal(std::ostream& out, std::string_view bytes) {
  constexpr std::size_t kLine = 4096;
  if (bytes.empty()) {
    out << "\"\"";
    return;
  }
  char buf[5];
  for (std::size_t i = 0; i < bytes.size(); i += kLine) {
    out << (i == 0 ? "\"" : "\n\"");
    for (const char ch : bytes.substr(i, kLine)) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
        out << ch;
      } else {
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        out << buf;
      }
    }
    out << '"';
  }
}

void write_view(std::ostream& out, std::string_view text) {
  out << "std::string_view(";
  write_literal(out, text);
  out << ", " << text.size() << ")";
}

std::vector<Asset> compress_all(const fs::path& dist, const std::vector<std::string>& files, int quality) {
  std::vector<Asset> assets(files.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      assets[i] = {"/" + files[i], compress(read_file(dist / files[i]), quality)};
    }
  };
  const unsigned n = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  return assets;
}

void write_web(std::ostream& out, const fs::path& dist, int quality) {
  if (!fs::is_directory(dist)) die("no web build at " + dist.string());
  const std::vector<std::string> files = sorted_files(dist);
  std::vector<Asset> assets;
  try {
    assets = compress_all(dist, files, quality);
  } catch (const std::exception& e) {
    die(e.what());
  }

  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<Hash>>> pages;
  for (const std::string& file : files) {
    if (ends_with(file, ".js") || ends_with(file, ".mjs")) {
      script_hashes.push_back(sha256_source(read_file(dist / file)));
    } else if (ends_with(file, ".html")) {
      pages.emplace_back("/" + file, inline_hashes(read_file(dist / file)));
    }
  }

  out << "// Generated by vyt_pack_assets from " << dist.generic_string() << ". Do not edit.\n"
      << "#include \"assets/embedded_data.h\"\n\nnamespace vyt {\nnamespace {\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "const unsigned char kAsset" << i << "[] =\n";
    write_literal(out, assets[i].compressed);
    out << ";\n";
  }

  out << "\nconst EmbeddedAsset kAssets[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "    {";
    write_view(out, assets[i].key);
    out << ", kAsset" << i << ", " << assets[i].compressed.size() << "},\n";
  }
  out << "    {std::string_view(), nullptr, 0}};  // not part of the table\n";

  out << "\nconst HashSource kScriptHashes[] = {\n";
  for (const std::string& h : script_hashes) out << "    {HashKind::Script, \"" << h << "\"},\n";
  out << "    {HashKind::Script, std::string_view()}};  // not part of the list\n";

  for (std::size_t p = 0; p < pages.size(); ++p) {
    out << "\nconst HashSource kPage" << p << "[] = {\n";
    for (const Hash& h : pages[p].second) {
      out << "    {HashKind::" << (h.style ? "Style" : "Script") << ", \"" << h.source << "\"},\n";
    }
    out << "    {HashKind::Script, std::string_view()}};  // not part of the list\n";
  }
  out << "\nconst PageHashes kPages[] = {\n";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    out << "    {";
    write_view(out, pages[p].first);
    out << ", std::span<const HashSource>(kPage" << p << ", " << pages[p].second.size() << ")},\n";
  }
  out << "    {std::string_view(), {}}};  // not part of the list\n";

  out << "\nconst EmbeddedWeb kWeb{\n"
      << "    std::span<const EmbeddedAsset>(kAssets, " << assets.size() << "),\n"
      << "    std::span<const HashSource>(kScriptHashes, " << script_hashes.size() << "),\n"
      << "    std::span<const PageHashes>(kPages, " << pages.size() << ")};\n\n"
      << "}  // namespace\n\nconst EmbeddedWeb& embedded_web() { return kWeb; }\n\n}  // namespace vyt\n";
  std::cout << "packed " << assets.size() << " files and " << script_hashes.size() << " script hashes";
}

void write_config(std::ostream& out, const fs::path& config, const Options& opt) {
  auto placeholders = api_placeholders(opt.api_base);
  auto app_placeholders = update_placeholders(opt);
  if (opt.works_origin) {
    const auto [scheme, rest] = split_origin(*opt.works_origin, "--works-origin");
    app_placeholders["{{works_origin}}"] = scheme + "://" + rest;
  }
  std::string app_config = fill_placeholders(fill_placeholders(read_file(config / "app.json"), placeholders), app_placeholders);
  for (const auto& [name, option] : {std::pair<std::string, std::string>{"{{update_endpoint}}", "--update-endpoint"},
                                      {"{{update_pubkey}}", "--update-pubkey"},
                                      {"{{works_origin}}", "--works-origin"}}) {
    if (app_config.find(name) != std::string::npos) die("app.json uses " + name + ": give it with " + option);
  }
  if (opt.version) {
    auto doc = nlohmann::ordered_json::parse(app_config, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("product") || !doc["product"].is_object()) {
      die("--version needs an app.json with a product object");
    }
    doc["product"]["version"] = *opt.version;
    app_config = doc.dump(2) + "\n";
  }
  const std::string permissions = fill_placeholders(read_file(config / "permissions.json"), placeholders);

  std::vector<std::pair<std::string, std::string>> icons;
  if (fs::is_directory(config / "icons")) {
    for (const std::string& name : sorted_files(config / "icons")) {
      if (ends_with(name, ".png")) icons.emplace_back("icons/" + name, read_file(config / "icons" / name));
    }
  }

  out << "// Generated by vyt_pack_assets from " << config.generic_string() << ". Do not edit.\n"
      << "#include \"assets/embedded_data.h\"\n\nnamespace vyt {\nnamespace {\n\n";
  for (std::size_t i = 0; i < icons.size(); ++i) {
    out << "const unsigned char kIcon" << i << "[] =\n";
    write_literal(out, icons[i].second);
    out << ";\n";
  }
  out << "\nconst EmbeddedFile kIcons[] = {\n";
  for (std::size_t i = 0; i < icons.size(); ++i) {
    out << "    {";
    write_view(out, icons[i].first);
    out << ", kIcon" << i << ", " << icons[i].second.size() << "},\n";
  }
  out << "    {std::string_view(), nullptr, 0}};  // not part of the list\n";

  out << "\nconst EmbeddedConfig kConfig{\n    ";
  write_view(out, app_config);
  out << ",\n    ";
  write_view(out, permissions);
  out << ",\n    std::span<const EmbeddedFile>(kIcons, " << icons.size() << ")};\n\n"
      << "}  // namespace\n\nconst EmbeddedConfig& embedded_config() { return kConfig; }\n\n}  // namespace vyt\n";
  std::cout << "packed the configuration and " << icons.size() << " icons";
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse_options(argc, argv);
  std::ostringstream out;
  if (!opt.dist.empty()) write_web(out, opt.dist, opt.quality.value_or(11));
  else write_config(out, opt.config, opt);

  const fs::path tmp = opt.out.string() + ".tmp";
  {
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    if (!file) die("cannot write " + tmp.string());
    file << out.str();
    if (!file.flush()) die("cannot write " + tmp.string());
  }
  fs::rename(tmp, opt.out);
  std::cout << " into " << opt.out.string() << "\n";
  return 0;
}
