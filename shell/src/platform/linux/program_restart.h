#pragma once
#include <string>
#include <vector>

#include "core/result.h"

namespace vyt::linux_platform {

// Starts `program` with `args` (args[0] included) once this process has ended: a child waits for
// the end of a pipe that only this process holds, then executes the program. So the new program
// never meets this one: the instance socket, its lock and every port are free by then, and it
// becomes the instance. The caller ends the process right after. The environment is inherited.
Status start_after_exit(const std::string& program, const std::vector<std::string>& args);

// Writes `line` and a line break to standard output with one write, after anything stdio holds.
void write_stdout_line(const std::string& line);

}  // namespace vyt::linux_platform
