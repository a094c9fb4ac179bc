#pragma once
// The one thread every child is started from (see process.cpp for why).
#include <functional>

namespace corvane::platform::posix {

// Runs `work` on the spawner thread and waits for it. The thread lives until the program ends,
// so that a child's parent-death signal fires only then; it is joined when the program exits.
void run_on_spawner_thread(const std::function<void()>& work);

}  // namespace corvane::platform::posix
