#pragma once
// Puts a new executable in place of the running program's file.
#include <cstdint>
#include <span>

#include "core/result.h"

namespace vyt {

class ProgramInstaller {
 public:
  virtual ~ProgramInstaller() = default;
  // Replaces the program file with `executable` in one step: the file is either the old one or the
  // whole new one, also for an install that runs at the same time. A folder the user cannot write
  // fails with a text containing "read-only" or "os error 30". Called only with a verified package.
  virtual Status replace_program(std::span<const std::uint8_t> executable) = 0;
  // Whether the program may replace its file at all, asked before anything is downloaded: one its
  // package manager installed may not (failing with a text containing "read-only").
  virtual Status can_replace_program() { return ok_status(); }
};

}  // namespace vyt
