#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vyt {

// The system clipboard, as far as the page needs it. UI thread only.
class Clipboard {
 public:
  using FilesDone = std::function<void(std::vector<std::string> paths)>;
  virtual ~Clipboard() = default;
  // The files of this machine that the clipboard holds as copied files (a file manager's copy), as
  // absolute paths in their order; none when it holds no such files. `done` runs once, later, on
  // the UI thread.
  virtual void read_copied_files(FilesDone done) = 0;
};

}  // namespace vyt
