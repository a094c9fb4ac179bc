// fake_powershell: stands in for powershell.exe answering discovery's query of the running
// Roblox Studio. It prints what the real query prints: the executable path of the first
// RobloxStudioBeta process, followed by a line break, or nothing when no Studio runs.
//
// Driven by the environment, so that a run of another test that meets it gets nothing:
//   CORVANE_FAKE_STUDIO_PROCESS  the path to print; unset: no Studio runs
//   CORVANE_FAKE_TOOL_LOG        each run appends "powershell" and its arguments, "|" before
//                                each, as one UTF-8 line
//   CORVANE_FAKE_DELAY_MS        how long to think before printing
//   CORVANE_FAKE_PADDING         how many bytes of blank lines to print before the path
//   CORVANE_FAKE_FLOOD=powershell  prints lines without end once it has printed the path
//   CORVANE_FAKE_HANG_AFTER=powershell  never ends once it has printed
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

bool variable(const wchar_t* name, std::wstring& value) {
  wchar_t buffer[32768];
  const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
  if (length == 0 || length >= 32768) return false;
  value.assign(buffer, length);
  return true;
}

// False once the reader has gone.
bool write_all(HANDLE to, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    DWORD wrote = 0;
    if (!::WriteFile(to, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr)) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

int main() {
  std::wstring value;
  if (variable(L"CORVANE_FAKE_TOOL_LOG", value)) {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::string line = "powershell";
    for (int i = 1; args != nullptr && i < count; ++i) line += "|" + utf8(args[i]);
    ::LocalFree(args);
    const HANDLE log = ::CreateFileW(value.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
      write_all(log, line + "\n");
      ::CloseHandle(log);
    }
  }
  if (variable(L"CORVANE_FAKE_DELAY_MS", value)) ::Sleep(static_cast<DWORD>(std::stoul(value)));
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (variable(L"CORVANE_FAKE_PADDING", value)) write_all(out, std::string(std::stoul(value), '\n'));
  if (variable(L"CORVANE_FAKE_STUDIO_PROCESS", value)) write_all(out, utf8(value.c_str()) + "\r\n");
  if (variable(L"CORVANE_FAKE_FLOOD", value) && value == L"powershell") {
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "WARNING: more output\r\n";
    while (write_all(out, lines)) {
    }
  }
  if (variable(L"CORVANE_FAKE_HANG_AFTER", value) && value == L"powershell")
    for (;;) ::Sleep(INFINITE);
  return 0;
}
