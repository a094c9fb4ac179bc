#pragma once
// The scan of /proc for the processes that hold a child's pipes or carry its mark.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform::posix {

// The name of the environment entry that marks a child's descendants.
inline constexpr std::string_view kDescendantMark = "CORVANE_DESCENDANT_OF=";

// The pipe that `fd` is, by the number /proc names it with.
std::optional<ino_t> pipe_inode(int fd);

// Kills every other process that holds one of `pipes`, or that carries one of `marks` in its
// environment: a descendant that left the child's process group and session (setsid) would
// otherwise keep the pipes open, or just live on, after the child is gone. Each process is
// held through a pidfd while it is looked at, so the signal cannot reach another process that
// got its pid meanwhile.
void kill_descendants(const std::vector<unsigned long>& pipes, const std::vector<std::string>& marks);

}  // namespace corvane::platform::posix
