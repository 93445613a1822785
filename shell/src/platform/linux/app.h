#pragma once

namespace vyt {

// The program: produces the context, hands over to a running instance or becomes it, and runs the
// window, the notification-area icon and the page's commands until 退出. Returns the exit code.
int run(int argc, char** argv);

}  // namespace vyt
