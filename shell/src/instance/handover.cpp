/*
 * Names the instance socket and translates the hand-over message to and from one line of JSON.
 * decode_handover checks length, line form and field types before it fills a Handover, and reports
 * failure as a Result.
 */
#include "instance/handover.h"

#include <nlohmann/json.hpp>

namespace vyt {

std::string instance_socket_path(std::string_view runtime_dir, std::string_view identifier) {
  std::string path(runtime_dir);
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(identifier) + ".sock";
}

std::string encode_handover(const Handover& handover) {
  const nlohmann::json message{{"cwd", handover.cwd}, {"args", handover.args}};
  // The indent of -1 keeps the JSON on one line, and line breaks inside arguments are escaped, so
  // the only raw "\n" is the final one. The replace handler keeps dump from throwing on invalid
  // UTF-8.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

Result<Handover> decode_handover(std::string_view line) {
  // Removed before the length check, so the limit counts the text alone.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.size() > kMaxHandoverLine) return Result<Handover>::failure("hand-over message too long");
  if (line.find('\n') != std::string_view::npos) return Result<Handover>::failure("hand-over message is not one line");
  const auto doc = nlohmann::json::parse(line, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("cwd") || !doc.at("cwd").is_string() ||
      !doc.contains("args") || !doc.at("args").is_array()) {
    return Result<Handover>::failure("not a hand-over message");
  }
  Handover h;
  h.cwd = doc.at("cwd").get<std::string>();
  for (const auto& a : doc.at("args")) {
    // One argument that is not a string rejects the whole message; an empty list is accepted.
    if (!a.is_string()) return Result<Handover>::failure("not a hand-over message");
    h.args.push_back(a.get<std::string>());
  }
  return h;
}

}  // namespace vyt
