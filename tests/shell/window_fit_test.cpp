#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window_fit.hpp"

namespace corvane::host {
namespace {

// Records every operation asked for; the answers are set per case.
struct RecordingWindow final : FitWindow {
  std::expected<std::optional<PhysicalSize>, Error> monitor;
  std::expected<PhysicalSize, Error> size;
  std::string fail;  // the operation that fails, with this kind
  ErrorKind fail_kind = ErrorKind::refused;
  std::vector<std::string> calls;

  std::expected<std::optional<PhysicalSize>, Error> current_work_area() override {
    calls.push_back("current_monitor");
    return monitor;
  }
  std::expected<PhysicalSize, Error> outer_size() override {
    calls.push_back("outer_size");
    return size;
  }
  std::expected<void, Error> op(const std::string& name) {
    calls.push_back(name);
    if (fail == name) return std::unexpected(Error{fail_kind, name + " failed"});
    return {};
  }
  std::expected<void, Error> set_size(PhysicalSize s) override {
    return op("set_size " + std::to_string(s.width) + "x" + std::to_string(s.height));
  }
  std::expected<void, Error> center() override { return op("center"); }
  std::expected<void, Error> maximize() override { return op("maximize"); }
};

TEST(WindowFit, ShrinksCentresAndMaximisesOnlyWhatDoesNotFit) {
  struct Case {
    PhysicalSize work;
    PhysicalSize outer;
    std::vector<std::string> after_queries;
  };
  for (const Case& c : {
           Case{{1366, 728}, {1296, 859}, {"set_size 1229x655", "center", "maximize"}},
           Case{{1400, 850}, {1300, 900}, {"set_size 1260x765", "center", "maximize"}},
           Case{{1280, 820}, {1280, 820}, {}},
           Case{{1920, 1080}, {1296, 859}, {}},
           Case{{1000, 2000}, {1001, 10}, {"set_size 900x10", "center", "maximize"}},
           Case{{4294967295u, 10}, {4294967295u, 11}, {"set_size 3865470565x9", "center", "maximize"}},
       }) {
    RecordingWindow w;
    w.monitor = std::optional<PhysicalSize>(c.work);
    w.size = c.outer;
    EXPECT_TRUE(fit_window_to_work_area(w));
    std::vector<std::string> want{"current_monitor", "outer_size"};
    want.insert(want.end(), c.after_queries.begin(), c.after_queries.end());
    EXPECT_EQ(w.calls, want);
  }
}

TEST(WindowFit, QueryFailuresChangeNothing) {
  for (int variant = 0; variant < 3; ++variant) {
    RecordingWindow w;
    w.monitor = std::optional<PhysicalSize>(PhysicalSize{100, 100});
    w.size = PhysicalSize{500, 500};
    if (variant == 0) w.monitor = std::optional<PhysicalSize>();
    if (variant == 1) w.monitor = std::unexpected(Error{ErrorKind::not_found, "no monitor"});
    if (variant == 2) w.size = std::unexpected(Error{ErrorKind::not_found, "no size"});
    EXPECT_TRUE(fit_window_to_work_area(w));
    EXPECT_EQ(w.calls, (std::vector<std::string>{"current_monitor", "outer_size"}));
  }
}

TEST(WindowFit, FirstFailingOperationEndsTheHookWithItsError) {
  struct Case {
    std::string fail;
    ErrorKind kind;
  };
  for (const Case& c : {Case{"set_size 90x90", ErrorKind::refused}, Case{"center", ErrorKind::not_found},
                        Case{"maximize", ErrorKind::io}}) {
    RecordingWindow w;
    w.monitor = std::optional<PhysicalSize>(PhysicalSize{100, 100});
    w.size = PhysicalSize{500, 500};
    w.fail = c.fail;
    w.fail_kind = c.kind;
    const auto result = fit_window_to_work_area(w);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (Error{c.kind, c.fail + " failed"}));
    EXPECT_EQ(w.calls.back(), c.fail);
  }
}

}  // namespace
}  // namespace corvane::host
