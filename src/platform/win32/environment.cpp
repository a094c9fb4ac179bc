#include "platform/environment.hpp"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "platform/win32/handles.hpp"

namespace corvane::platform {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  // GetEnvironmentVariableW folds letter case in names, as Windows does everywhere.
  std::optional<std::string> lookup(std::string_view name) const override {
    if (!is_variable_name(name)) return std::nullopt;
    const std::wstring wide_name = win32::wide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      const DWORD length =
          ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();  // set, and empty
      }
      if (length < buffer.size()) return win32::narrow(std::wstring_view(buffer.data(), length));
      buffer.resize(length);  // the size needed, with its closing NUL
    }
  }

  std::vector<EnvironmentEntry> entries() const override {
    std::vector<EnvironmentEntry> out;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return out;
    for (const wchar_t* entry = block; *entry != L'\0';) {
      const std::wstring_view text(entry);
      // A leading "=" belongs to the name (the hidden per-drive folders, "=C:=C:\...").
      const auto equals = text.find(L'=', 1);
      if (equals != std::wstring_view::npos)
        out.push_back({win32::narrow(text.substr(0, equals)), win32::narrow(text.substr(equals + 1))});
      entry += text.size() + 1;
    }
    ::FreeEnvironmentStringsW(block);
    return out;
  }
};

}  // namespace

std::vector<std::string> program_arguments(int /*argc*/, char** /*argv*/) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return out;
  for (int i = 1; i < count; ++i) out.push_back(win32::narrow(arguments[i]));
  ::LocalFree(arguments);
  return out;
}

const Environment& process_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

}  // namespace corvane::platform
