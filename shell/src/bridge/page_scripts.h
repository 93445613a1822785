#pragma once
// The script the top frame of every page runs before its own code: `window.__VYT_SHELL__` (the
// marker, the entry of events from the shell, and the page's one way to call the shell), alert and
// confirm as native message boxes, and links meant for a new window sent to the system's opener.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vyt {

// The script message handler that page calls arrive at.
inline constexpr std::string_view kPageCallHandler = "vyt";

// `platform` is what the page reads as the shell's operating system; `key` is the key of the load
// the script is injected for (see page_key.h). The key stays inside the script's closure: no global
// and no function the page can reach holds it or shows it in its source text. `handed_in` is what
// the page takes once through the marker's takeHandedIn() (the stored session), written into the
// script as one JSON string literal that the script parses.
std::string page_script(std::string_view platform, std::string_view key, const nlohmann::json& handed_in);

}  // namespace vyt
