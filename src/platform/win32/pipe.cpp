#include "platform/pipe.hpp"

#include <algorithm>
#include <string>

#include "platform/win32/handles.hpp"

namespace corvane::platform {
namespace {

// A pipe's reader and writer both see a gone peer as one of these.
bool is_broken(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

// Big enough that one message of the usual size goes in one write.
constexpr DWORD kPipeBufferBytes = 64 * 1024;

}  // namespace

PipeEnd::PipeEnd(PipeEnd&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

PipeEnd::~PipeEnd() { close(); }

void PipeEnd::close() noexcept {
  if (handle_ != kNoHandle) {
    ::CloseHandle(handle_);
    handle_ = kNoHandle;
  }
}

std::expected<std::size_t, std::string> PipeEnd::read_some(std::span<char> buffer) {
  DWORD got = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (::ReadFile(handle_, buffer.data(), size, &got, nullptr)) return static_cast<std::size_t>(got);
  const DWORD error = ::GetLastError();
  if (is_broken(error)) return std::size_t{0};  // the writer has gone: end of file
  return std::unexpected(win32::error_text(error));
}

std::expected<std::size_t, std::string> PipeEnd::write_some(std::span<const char> bytes) {
  DWORD put = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
  if (!::WriteFile(handle_, bytes.data(), size, &put, nullptr)) return std::unexpected(win32::error_text());
  if (put == 0) return std::unexpected(std::string("the pipe took no bytes"));
  return static_cast<std::size_t>(put);
}

bool PipeEnd::has_bytes_waiting() const noexcept {
  DWORD waiting = 0;
  return PeekNamedPipe(handle_, nullptr, 0, nullptr, &waiting, nullptr) != 0 && waiting > 0;
}

// An anonymous pipe here has no write that cannot wait (its no-wait mode is a relic kept for
// LAN Manager, not to be relied on): write_now takes nothing, and the writer thread writes.
std::expected<void, std::string> PipeEnd::enable_write_now() { return {}; }

std::expected<std::size_t, std::string> PipeEnd::write_now(std::span<const char>) { return std::size_t{0}; }

std::expected<void, std::string> PipeEnd::write_gathered(std::span<const std::string> pieces) {
  // No gathering write for pipes here: one buffer, one write.
  std::size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  if (pieces.size() == 1) return write_all(pieces.front());
  std::string joined;
  joined.reserve(size);
  for (const std::string& piece : pieces) joined += piece;
  return write_all(joined);
}

std::expected<Pipe, std::string> make_pipe() {
  // Not inheritable: a child gets its own inheritable copy of its end (process.cpp), so no
  // other child started meanwhile can hold one of ours.
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, kPipeBufferBytes)) return std::unexpected(win32::error_text());
  return Pipe{PipeEnd{read}, PipeEnd{write}};
}

}  // namespace corvane::platform
