#pragma once
// The script the shell injects into its own page: the command channel and event listening.
#include <string>
#include <string_view>

namespace corvane::shell {

// Name of the script-message handler the injected script posts to.
inline constexpr std::string_view kChannelName = "corvane";
// The page function the shell calls to deliver an event (payload as JSON text).
inline constexpr std::string_view kEventReceiver = "__CORVANE_EVENT__";
// Attribute that makes an element a handle for moving the window.
inline constexpr std::string_view kDragAttribute = "data-corvane-drag-region";

// The injected script with the per-launch key built in.
std::string page_script(std::string_view launch_key);

}  // namespace corvane::shell
