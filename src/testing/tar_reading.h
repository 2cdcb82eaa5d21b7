// Fixtures for the archive writer's tests: a kept-on-failure work directory, external reader tools,
// and a small in-process reader of the archives we write.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vardoutil::testing {

inline constexpr bool kWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

// A private directory per test, removed afterwards unless the test failed (then its path is printed).
class WorkDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Path(const std::string& relative) const { return dir_ / relative; }
  // Writes a file, creating its parent directories.
  std::filesystem::path WriteFile(const std::string& relative, const std::string& content) const;
  std::filesystem::path MakeDir(const std::string& relative) const;

  std::filesystem::path dir_;
};

std::string ReadWholeFile(const std::filesystem::path& path);

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};
CommandResult RunCommand(const std::string& command);
// Whether a program is on PATH; tests that need it are skipped without it.
bool HaveTool(const std::string& name);
std::string ShellQuote(const std::string& text);

struct ReadEntry {
  std::string name;
  char type = 0;
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::string linkTarget;
  std::string contents;
};

// Inflates a whole gzip file (exactly one member, nothing after it) and parses the tar stream, ustar
// and PAX path/linkpath/size/mtime records; an assertion failure names what is wrong.
std::vector<ReadEntry> ReadTgz(const std::filesystem::path& path);
std::vector<ReadEntry> ReadTar(const std::string& tar);
std::string Gunzip(const std::string& gzip);

// Equality of large byte strings, reported by size and first difference instead of a diff of megabytes.
::testing::AssertionResult SameBytes(std::string_view got, std::string_view want);

}  // namespace vardoutil::testing
