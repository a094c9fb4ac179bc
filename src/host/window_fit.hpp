#pragma once
// The window part of the start-up hook: a window larger than its monitor's work area opens
// maximised, with a restore size of at most nine tenths of the work area, centred.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/error.hpp"

namespace corvane::host {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// The window operations the hook needs; each takes effect before it returns.
class FitWindow {
 public:
  virtual ~FitWindow() = default;
  // The work-area size of the window's monitor; nullopt when there is no current monitor.
  [[nodiscard]] virtual std::expected<std::optional<PhysicalSize>, Error> current_work_area() = 0;
  [[nodiscard]] virtual std::expected<PhysicalSize, Error> outer_size() = 0;
  [[nodiscard]] virtual std::expected<void, Error> set_size(PhysicalSize size) = 0;
  [[nodiscard]] virtual std::expected<void, Error> center() = 0;
  [[nodiscard]] virtual std::expected<void, Error> maximize() = 0;
};

// min(w, 9W/10) x min(h, 9H/10), rounded down, both dimensions capped.
PhysicalSize restore_size(PhysicalSize outer, PhysicalSize work_area);

// Queries the monitor, then the size (both always); errors of those are dropped. A window that
// does not fit gets set_size, center, maximize; the first failure of those is returned.
[[nodiscard]] std::expected<void, Error> fit_window_to_work_area(FitWindow& window);

}  // namespace corvane::host
