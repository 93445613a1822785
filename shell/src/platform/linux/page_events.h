#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vyt::linux_platform {

// The script that hands `{event, payload}` to the page's dispatch: JSON written by the JSON
// writer (a valid expression, never text pasted into code), with U+2028 and U+2029 escaped, which
// JSON allows raw but older script parsers take for line ends.
std::string dispatch_script(const std::string& event, const nlohmann::json& payload);

// The same with a payload that is already JSON text from our own writer, kept as written (its
// key order included).
std::string dispatch_script_json_text(const std::string& event, const std::string& payload_json);

}  // namespace vyt::linux_platform
