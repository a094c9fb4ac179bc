#include "host/identity_files.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "platform/private_files.hpp"
#include "platform/protected_data.hpp"

namespace corvane::host {
namespace {

constexpr const char* kInvalidDeviceId = "Invalid device id";
constexpr const char* kCouldNotSaveDeviceId = "Could not save the device id";
constexpr const char* kInvalidToken = "Invalid cloud session token";
constexpr const char* kCouldNotSaveSession = "Could not save the cloud session";
constexpr const char* kCouldNotReadSession = "Could not read the saved cloud session";
constexpr const char* kCouldNotRemoveSession = "Could not remove the saved cloud session";

bool is_token_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Writes `bytes` as `file`, making the folder first.
[[nodiscard]] std::expected<void, std::error_code> store(const std::filesystem::path& file, std::string_view bytes,
                                                         const platform::PrivateWrite& options) {
  if (auto made = platform::create_private_folder(file.parent_path()); !made) return std::unexpected(made.error());
  return platform::write_private_file(file, bytes, options);
}

// The device id stored in `file`, when it holds a valid one.
std::optional<std::string> stored_device_id(const std::filesystem::path& file) {
  auto stored = platform::read_private_file(file);
  if (!stored || !is_valid_utf8(*stored)) return std::nullopt;
  const auto id = trim(*stored);
  if (!is_valid_device_id(id)) return std::nullopt;
  return std::string(id);
}

// The token sealed for the current user (on Windows; elsewhere as it is), flushed to disk.
bool store_session(const std::filesystem::path& file, std::string_view token) {
  const auto sealed = platform::seal_for_user(token);
  return sealed && store(file, *sealed, {.flush = true});
}

// A token file of the unsealed format: text, which a sealed file never is (it holds NULs).
bool is_plain_text(std::string_view bytes) {
  return is_valid_utf8(bytes) && bytes.find('\0') == std::string_view::npos;
}

}  // namespace

bool is_valid_session_token(std::string_view token) {
  return token.size() == 43 && std::all_of(token.begin(), token.end(), is_token_byte);
}

bool is_valid_device_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool ok =
        (i == 8 || i == 13 || i == 18 || i == 23) ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!ok) return false;
  }
  return true;
}

std::expected<std::string, std::string> device_id(const AppData& app, std::string_view fresh) {
  auto file = device_id_path(app);
  if (!file) return std::unexpected(file.error());
  if (auto id = stored_device_id(*file)) return std::move(*id);
  if (!is_valid_device_id(fresh)) return std::unexpected(std::string(kInvalidDeviceId));
  if (!file->has_parent_path()) return std::unexpected(std::string(kAppDataUnavailable));
  if (!platform::create_private_folder(file->parent_path())) return std::unexpected(std::string(kCouldNotSaveDeviceId));
  // An id is stored only under the folder's lock, after looking again: of callers racing to
  // store one (the first, or one in place of a damaged file), the first stores it and every
  // later one answers that one.
  const auto locked = platform::lock_private_folder(file->parent_path());
  if (!locked) return std::unexpected(std::string(kCouldNotSaveDeviceId));
  if (auto id = stored_device_id(*file)) return std::move(*id);
  if (!platform::write_private_file(*file, fresh)) return std::unexpected(std::string(kCouldNotSaveDeviceId));
  return std::string(fresh);
}

std::expected<void, std::string> cloud_session_save(const AppData& app, std::string_view token) {
  if (!is_valid_session_token(token)) return std::unexpected(std::string(kInvalidToken));
  auto file = cloud_session_path(app);
  if (!file) return std::unexpected(file.error());
  if (!file->has_parent_path()) return std::unexpected(std::string(kAppDataUnavailable));
  if (!store_session(*file, token)) return std::unexpected(std::string(kCouldNotSaveSession));
  return {};
}

std::expected<std::optional<std::string>, std::string> cloud_session_load(const AppData& app) {
  auto file = cloud_session_path(app);
  if (!file) return std::unexpected(file.error());
  auto content = platform::read_private_file(*file);
  if (!content) {
    if (content.error() == std::errc::no_such_file_or_directory) return std::optional<std::string>{};
    return std::unexpected(std::string(kCouldNotReadSession));
  }
  std::string text;
  if (auto opened = platform::unseal_for_user(*content)) {
    text = std::move(*opened);
  } else if (is_plain_text(*content)) {
    // Saved before tokens were sealed: read once, then kept sealed (a failure keeps it plain).
    text = std::move(*content);
    if (is_valid_session_token(trim(text))) (void)store_session(*file, trim(text));
  } else {
    // Damaged, or sealed by another user or machine: nobody can use it, so no session.
    (void)platform::remove_private_file(*file);
    return std::optional<std::string>{};
  }
  if (!is_valid_utf8(text)) return std::unexpected(std::string(kCouldNotReadSession));
  return std::optional<std::string>{std::string(trim(text))};
}

std::expected<void, std::string> cloud_session_clear(const AppData& app) {
  auto file = cloud_session_path(app);
  if (!file) return std::unexpected(file.error());
  if (!platform::remove_private_file(*file)) return std::unexpected(std::string(kCouldNotRemoveSession));
  // A temporary copy that a crashed save left behind goes too, as far as it can: the answer
  // is about the token file alone.
  platform::remove_private_leftovers(*file);
  return {};
}

}  // namespace corvane::host
