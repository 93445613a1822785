#pragma once
#include <functional>
#include <string>

namespace vyt {

enum class MessageKind { Info, Warning, Error };

// Native message boxes. Non-blocking: the answer arrives through the callback on the UI thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void message(const std::string& title, const std::string& text, MessageKind kind,
                       std::function<void()> closed) = 0;
  virtual void confirm(const std::string& title, const std::string& text, const std::string& ok_label,
                       const std::string& cancel_label, std::function<void(bool)> answered) = 0;
};

}  // namespace vyt
