#include "platform/win32/foreground.hpp"

#include <atomic>

namespace corvane::platform::win32 {
namespace {

std::atomic<ForegroundGrant> grant_in_use{&::AllowSetForegroundWindow};

}  // namespace

// Refused, the running instance comes forward as far as the system lets it anyway.
void allow_foreground(DWORD pid) { (void)grant_in_use.load()(pid); }

ForegroundGrant set_foreground_grant(ForegroundGrant grant) { return grant_in_use.exchange(grant); }

}  // namespace corvane::platform::win32
