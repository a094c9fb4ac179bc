#include "host/window_fit.hpp"

#include <algorithm>

namespace corvane::host {

namespace {
std::uint32_t nine_tenths(std::uint32_t value) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) * 9 / 10);
}
}  // namespace

PhysicalSize restore_size(PhysicalSize outer, PhysicalSize work_area) {
  return {std::min(outer.width, nine_tenths(work_area.width)), std::min(outer.height, nine_tenths(work_area.height))};
}

std::expected<void, Error> fit_window_to_work_area(FitWindow& window) {
  const auto monitor = window.current_work_area();
  const auto size = window.outer_size();
  if (!monitor || !*monitor || !size) return {};
  const PhysicalSize work = **monitor;
  if (size->width <= work.width && size->height <= work.height) return {};
  if (auto done = window.set_size(restore_size(*size, work)); !done) return done;
  if (auto done = window.center(); !done) return done;
  return window.maximize();
}

}  // namespace corvane::host
