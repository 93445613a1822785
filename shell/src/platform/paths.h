#pragma once
#include <string>

#include "core/result.h"

namespace vyt {

// Well-known folders of the user (XDG on Linux).
class Paths {
 public:
  virtual ~Paths() = default;
  virtual Result<std::string> app_data_dir() = 0;      // the user's data folder followed by the identifier
  virtual Result<std::string> home_dir() = 0;
  // The shell's own temporary folder (made and checked at start), not the system's shared one.
  virtual Result<std::string> temp_dir() = 0;
  virtual Result<std::string> downloads_dir() = 0;
  virtual Result<std::string> desktop_dir() = 0;
  virtual Result<std::string> documents_dir() = 0;
  virtual Result<std::string> pictures_dir() = 0;
  virtual Result<std::string> videos_dir() = 0;
  virtual Result<std::string> autostart_dir() = 0;     // where login-start entries live
  // The shell's own settings folder (the user's configuration folder followed by the identifier),
  // which no write scope reaches.
  virtual Result<std::string> config_dir() = 0;
  // What starts the program: an install's launcher on PATH, else the program's own file.
  virtual Result<std::string> executable_path() = 0;
};

}  // namespace vyt
