#pragma once
// What the running instance does with a forwarded launch: a lone deep link of a configured
// scheme becomes the current link and is announced, then the window comes forward.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::host {

// The lower-cased scheme of an absolute URL ("scheme:rest"), or nullopt when the text does not
// parse as one (no scheme, a bad scheme character, white space or control characters).
std::optional<std::string> url_scheme(std::string_view url);

// The deep link of a launch: exactly two arguments (program path first) and the second a URL
// of one of `schemes`.
std::optional<std::string> deep_link_of_launch(std::span<const std::string> args,
                                               std::span<const std::string_view> schemes);

class SecondLaunchTarget {
 public:
  virtual ~SecondLaunchTarget() = default;
  // Makes `link` the current deep link and announces it to the page.
  virtual void take_deep_link(const std::string& link) = 0;
  virtual bool has_main_window() = 0;
  virtual void unminimize() = 0;  // results are dropped
  virtual void set_focus() = 0;
};

void on_second_instance(SecondLaunchTarget& target, std::span<const std::string> args,
                        std::span<const std::string_view> schemes);

}  // namespace corvane::host
