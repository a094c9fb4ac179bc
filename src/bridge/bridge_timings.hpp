#pragma once
// Every timing and size limit of the StudioMCP bridge, in one place. The defaults are the
// product's; tests shrink the durations.
#include <chrono>
#include <cstddef>
#include <string_view>

#include "common/app_identity.hpp"

namespace corvane::bridge {

using namespace std::chrono_literals;

struct BridgeTimings {
  // Sessions.
  std::chrono::milliseconds handshake_request_limit = 30s;  // each of initialize, tools/list
  std::chrono::milliseconds stuck_write_limit = 30s;        // a longer write makes a session dead
  // After StudioMCP has exited, how long answers it wrote may still arrive (a descendant may
  // hold its output open) before the requests still waiting fail.
  std::chrono::milliseconds exit_grace = 1s;

  // Discovery. How long a system program (the process query, a registry query) may run: long
  // enough for PowerShell's first start on a slow machine, and yet a hung one cannot hold up
  // discovery for ever, which runs under the bridge's session lock while every Studio command
  // waits for it. At the limit the program is killed with its process group, and the lines it
  // had printed by then still count.
  std::chrono::milliseconds discovery_helper_limit = 30s;

  // Studio listing.
  std::chrono::milliseconds listing_first_phase = 8s;
  std::chrono::milliseconds listing_second_phase = 3s;
  std::chrono::milliseconds listing_request_limit = 10s;
  std::chrono::milliseconds listing_pause = 500ms;

  // Tool relay.
  std::chrono::milliseconds studio_wait_limit = 15s;  // waiting for the target Studio to be listed
  std::chrono::milliseconds relay_probe_limit = 10s;
  std::chrono::milliseconds relay_probe_pause = 500ms;
  std::chrono::seconds relay_default_limit = 120s;
  std::chrono::seconds relay_max_limit = 1800s;
};

// Sizes.
inline constexpr std::size_t stderr_tail_limit = 1500;  // bytes of standard error kept
inline constexpr std::size_t stderr_read_size = 512;
inline constexpr std::size_t stdout_read_size = 8192;
// What a waiting request holds of the lines handed to it and not yet read: at most this many
// lines, and past the first at most this many bytes. The reader of StudioMCP's output reads a
// line beyond them itself, so that a flood of lines with a request's id costs bounded memory.
inline constexpr std::size_t unread_lines_limit = 64;
inline constexpr std::size_t unread_bytes_limit = std::size_t{1} << 20;
// A launcher batch file holds a few lines; a larger file read in discovery is none.
inline constexpr std::size_t launcher_size_limit = 64 * 1024;
// What discovery keeps of a system program's output: its answers are a few lines of paths. A
// program that prints more is ended at once, and the lines it had finished within this still
// count, as at the time limit.
inline constexpr std::size_t discovery_output_limit = 1024 * 1024;

// How long a waiter spins before it sleeps. Waking a sleeping thread costs tens of
// microseconds here, as much as a whole round trip to StudioMCP; a short spin lets the writer
// catch the next line, a request catch its answer and the reader the next answer without
// that cost (the reader looks whether bytes wait, before a read that would sleep).
inline constexpr std::chrono::microseconds answer_spin{100};
inline constexpr std::chrono::microseconds writer_spin{100};
inline constexpr std::chrono::microseconds reader_spin{100};
// At most this many waiting requests spin at once: with many in flight, spinning waiters
// would take the cores that the reader, the writer and StudioMCP itself need.
inline constexpr unsigned answer_spinners = 2;

// How often the exit watch looks whether the reader has finished during the grace.
inline constexpr std::chrono::milliseconds exit_poll_interval{10};

// What the bridge says of itself in the MCP handshake.
inline constexpr std::string_view mcp_protocol_version = "2024-11-05";
inline constexpr std::string_view mcp_client_name = app_product_name;
inline constexpr std::string_view mcp_client_version = app_version;

}  // namespace corvane::bridge
