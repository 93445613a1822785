#pragma once
// Reads a command's arguments with the invalid-argument texts the page sees:
//   invalid args `enabled` for command `set_new_chat_enabled`: command set_new_chat_enabled missing required key enabled
//   invalid args `enabled` for command `set_new_chat_enabled`: invalid type: string "yes", expected a boolean
// Keys a command does not read are ignored. An optional key that is absent or null reads as nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation.h"
#include "core/result.h"

namespace vyt {

class Args {
 public:
  explicit Args(const Invocation& call);

  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::vector<std::string>> strings(std::string_view key) const;
  // Texts that name paths: one with a control character is refused as an invalid value.
  Result<std::vector<std::string>> path_texts(std::string_view key) const;
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  // A number that names a resource the shell holds (0 to 2^32-1).
  Result<std::uint32_t> resource_id(std::string_view key) const;
  // A boolean field of an object argument (`options.createNew`); absent, null or an absent
  // object read as nothing.
  Result<std::optional<bool>> optional_boolean_in(std::string_view object_key, std::string_view key) const;
  // The refusal of an argument's value: "invalid args `<key>` for command `<command>`: <reason>".
  std::string invalid(std::string_view key, const std::string& reason) const;
  // A progress channel's id as the page's createChannel makes it: 1-128 of [A-Za-z0-9_-].
  Result<std::string> channel(std::string_view key) const;

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string missing(std::string_view key) const;

  const nlohmann::json& args_;
  std::string command_;  // the bare command name, also for plug-in commands
};

// How the JSON reader names a value it did not expect, e.g. `string "x"`, `integer `5``, `map`.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace vyt
