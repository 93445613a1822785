#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vyt {

// The files a file manager copied.
struct CopiedFiles {
  std::vector<std::string> paths;  // absolute paths, in their order
  // The names of copied files whose paths are not UTF-8 (the page could not name them back), for
  // the user to be told, with what is not UTF-8 shown as replacement characters.
  std::vector<std::string> not_utf8;
  bool empty() const { return paths.empty() && not_utf8.empty(); }
};

// The system clipboard, as far as the page needs it. UI thread only.
class Clipboard {
 public:
  using FilesDone = std::function<void(CopiedFiles files)>;
  virtual ~Clipboard() = default;
  // The files of this machine that the clipboard holds as copied files (a file manager's copy);
  // none when it holds no such files. `done` runs once, later, on
  // the UI thread.
  virtual void read_copied_files(FilesDone done) = 0;
};

}  // namespace vyt
