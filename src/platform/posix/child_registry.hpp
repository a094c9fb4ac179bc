#pragma once
// Children started here and not yet reaped, with their pipes, so that a program told to end
// can end them all (end_all_children) without the locks of their owners.
#include <sys/types.h>

#include "platform/process.hpp"

namespace corvane::platform::posix {

// Records a child just started, with the pipes and mark that find its descendants.
void register_child(pid_t pid, ChildPipes pipes);

// Forgets a child that someone else reaped.
void forget_child(pid_t pid);

// Reaps `pid` (which has ended) and forgets it under the registry's lock, so a pid the
// registry holds is still that child's; the wait status.
int reap_child(pid_t pid);

}  // namespace corvane::platform::posix
