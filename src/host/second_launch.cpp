#include "host/second_launch.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace corvane::host {

std::optional<std::string> url_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(url[0])) return std::nullopt;
  for (char c : url.substr(0, colon))
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  return ascii_lower(url.substr(0, colon));
}

std::optional<std::string> deep_link_of_launch(std::span<const std::string> args,
                                               std::span<const std::string_view> schemes) {
  if (args.size() != 2) return std::nullopt;
  const auto scheme = url_scheme(args[1]);
  if (!scheme || std::find(schemes.begin(), schemes.end(), *scheme) == schemes.end()) return std::nullopt;
  return args[1];
}

void on_second_instance(SecondLaunchTarget& target, std::span<const std::string> args,
                        std::span<const std::string_view> schemes) {
  if (auto link = deep_link_of_launch(args, schemes)) target.take_deep_link(*link);
  if (!target.has_main_window()) return;
  target.unminimize();
  target.set_focus();
}

}  // namespace corvane::host
