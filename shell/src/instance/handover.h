#pragma once
// One instance per user session. The running instance listens on a Unix socket named after the
// identifier in the user's runtime folder; a second launch connects, sends one line, waits for the
// answer and ends. The running instance reads the line only to know that it came, reveals its
// window and answers "ok\n".
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vyt {

inline constexpr std::string_view kHandoverAck = "ok\n";
// A longer line is not a hand-over; the running instance stops reading there.
inline constexpr std::size_t kMaxHandoverLine = 64 * 1024;

struct Handover {
  std::string cwd;
  std::vector<std::string> args;  // the second process's command line, executable first
};

// "<runtime dir>/<identifier>.sock"
std::string instance_socket_path(std::string_view runtime_dir, std::string_view identifier);

// One line of JSON {"cwd": ..., "args": [...]} ended by "\n"; bytes that are not UTF-8 become U+FFFD.
std::string encode_handover(const Handover& handover);
// The line with or without its "\n".
Result<Handover> decode_handover(std::string_view line);

}  // namespace vyt
