// Running a program with both output streams captured, on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "tests/cli/harness.h"

namespace cli {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Quotes one argument so that the C runtime's command-line splitting gives it back unchanged: backslashes
// are literal except before a double quote, where they and the quote need escaping.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

void readAll(HANDLE pipe, std::string& sink) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink.append(buffer, got);
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

bool makePipe(Pipe& pipe) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) return false;
  // Only the child's end may be inherited, or the pipe never reports its end.
  return SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
}

// Sets TMP and TEMP, where the system's temporary directory is looked up, for as long as it lives.
class ScopedTemporaryDirectory {
 public:
  explicit ScopedTemporaryDirectory(const std::wstring& path) {
    for (Variable& variable : variables_) {
      variable.had = readVariable(variable.name, variable.value);
      SetEnvironmentVariableW(variable.name, path.c_str());
    }
  }
  ~ScopedTemporaryDirectory() {
    for (const Variable& variable : variables_) {
      SetEnvironmentVariableW(variable.name, variable.had ? variable.value.c_str() : nullptr);
    }
  }
  ScopedTemporaryDirectory(const ScopedTemporaryDirectory&) = delete;
  ScopedTemporaryDirectory& operator=(const ScopedTemporaryDirectory&) = delete;

 private:
  struct Variable {
    const wchar_t* name;
    bool had = false;
    std::wstring value;
  };

  static bool readVariable(const wchar_t* name, std::wstring& value) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return false;
    value.resize(size);
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return true;
  }

  Variable variables_[2] = {{L"TMP", false, {}}, {L"TEMP", false, {}}};
};

}  // namespace

std::string HostPath(const std::string& builtPath) {
  // Under wine the build machine's root is drive Z:.
  return builtPath.starts_with('/') ? "Z:" + builtPath : builtPath;
}

namespace {

// Where the output streams go when not to the pipes that capture them.
struct Redirection {
  bool unwritableOutput = false;     // standard output on NUL, which is opened for reading only
  std::optional<GoneReader> gone{};  // on a pipe whose reader has gone
};

bool isGone(const Redirection& redirection, GoneReader stream) {
  return redirection.gone && (*redirection.gone == stream || *redirection.gone == GoneReader::kBoth);
}

// Runs a command line with standard output and standard error captured, but for what redirection sends
// elsewhere.
Outcome runLine(std::wstring line, const std::filesystem::path& workingDirectory, const Redirection& redirection) {
  Outcome outcome;
  Pipe out;
  Pipe err;
  Pipe dead;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
  if (!makePipe(out) || !makePipe(err) || !makePipe(dead) || nul == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot make pipes, error " << GetLastError();
    return outcome;
  }
  CloseHandle(dead.read);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = redirection.unwritableOutput             ? nul
                       : isGone(redirection, GoneReader::kOutput) ? dead.write
                                                                  : out.write;
  startup.hStdError = isGone(redirection, GoneReader::kError) ? dead.write : err.write;
  PROCESS_INFORMATION process{};
  const std::wstring directory = workingDirectory.wstring();
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      directory.empty() ? nullptr : directory.c_str(), &startup, &process);
  CloseHandle(out.write);
  CloseHandle(err.write);
  CloseHandle(dead.write);
  CloseHandle(nul);
  if (started) {
    // Standard error on its own thread, so that neither pipe can fill up while we wait on the other.
    std::thread errReader(readAll, err.read, std::ref(outcome.err));
    readAll(out.read, outcome.out);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    outcome.status = static_cast<int>(status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    ADD_FAILURE() << "cannot start the command line, error " << GetLastError();
  }
  CloseHandle(out.read);
  CloseHandle(err.read);
  return outcome;
}

std::wstring commandLine(const std::string& program, const std::vector<std::wstring>& args) {
  std::wstring line;
  appendQuoted(line, widen(program));
  for (const std::wstring& arg : args) appendQuoted(line, arg);
  return line;
}

std::vector<std::wstring> widenAll(const std::vector<std::string>& args) {
  std::vector<std::wstring> wide;
  for (const std::string& arg : args) wide.push_back(widen(arg));
  return wide;
}

}  // namespace

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workingDirectory) {
  return runLine(commandLine(program, widenAll(args)), workingDirectory, {});
}

Outcome RunWide(const std::vector<std::wstring>& args, const std::filesystem::path& workingDirectory) {
  return runLine(commandLine(BinaryPath(), args), workingDirectory, {});
}

Outcome RunWithUnwritableOutput(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory) {
  return runLine(commandLine(BinaryPath(), widenAll(args)), workingDirectory, {.unwritableOutput = true});
}

Outcome RunWithTemporaryDirectory(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory,
                                  const std::filesystem::path& tmp) {
  const ScopedTemporaryDirectory temporary(tmp.wstring());
  return runLine(commandLine(BinaryPath(), widenAll(args)), workingDirectory, {});
}

Outcome RunWithReaderGone(GoneReader gone, const std::vector<std::string>& args,
                          const std::filesystem::path& workingDirectory, const std::filesystem::path& tmp) {
  // The child inherits the temporary directory from our environment, which is put back afterwards.
  const ScopedTemporaryDirectory temporary(tmp.wstring());
  return runLine(commandLine(BinaryPath(), widenAll(args)), workingDirectory, {.gone = gone});
}

}  // namespace cli
