#pragma once
// Passing on the right to bring a window to the front. Windows lets only the process that the
// user works with take the foreground, so a launch that hands itself over to the running
// instance passes that right on to it first.
#include <windows.h>

namespace corvane::platform::win32 {

// Lets the process `pid` bring a window of its own to the front. The system's answer is not
// used: it refuses when this process has no such right to pass on, and then nothing is lost.
void allow_foreground(DWORD pid);

// What allow_foreground calls: the system's AllowSetForegroundWindow, unless `grant` has been
// put in its place (by tests: wine does not lock the foreground, so only the call can be seen).
// Returns the one it replaced.
using ForegroundGrant = BOOL(WINAPI*)(DWORD pid);
ForegroundGrant set_foreground_grant(ForegroundGrant grant);

}  // namespace corvane::platform::win32
