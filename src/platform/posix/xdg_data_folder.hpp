#pragma once
// The XDG base-directory rule for the data folder, apart from the process environment so it
// can be checked with any values.
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::platform::posix {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; relative or empty
// values are ignored, as the XDG rule asks.
std::optional<std::filesystem::path> xdg_data_folder(const std::optional<std::string>& xdg_data_home,
                                                     const std::optional<std::string>& home);

}  // namespace corvane::platform::posix
