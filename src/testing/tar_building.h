// Test helpers for the archive readers: hand-made tar streams, gzip members and a scratch directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

#include "vardoutil/tar_format.h"

namespace vardoutil::testing {

struct Entry {
  std::string name;
  char typeflag = tar::type::kRegular;
  std::uint32_t mode = 0644;
  std::string contents;
  std::string linkname;
};

Entry File(std::string name, std::string contents = "", std::uint32_t mode = 0644);
Entry Dir(std::string name, std::uint32_t mode = 0755);
Entry Symlink(std::string name, std::string target);
Entry HardLink(std::string name, std::string target);
Entry Typed(std::string name, char typeflag, std::string contents = "");

// Builds a tar stream block by block; each Add* appends one header (and its contents).
class TarBuilder {
 public:
  TarBuilder& Add(const Entry& entry);
  // A PAX extended header carrying records ("key", "value") pairs, formatted with their length prefix.
  TarBuilder& AddPax(std::initializer_list<std::pair<std::string, std::string>> records);
  // A GNU long name ('L') or long link name ('K') header.
  TarBuilder& AddGnuLong(char typeflag, const std::string& text);
  // A header block as Add makes it, for tests that then damage it; append it with Raw.
  static tar::UstarHeader Header(const Entry& entry);
  TarBuilder& Raw(std::string_view bytes);
  TarBuilder& Block(const tar::UstarHeader& header);
  // The end-of-archive marker.
  std::string Finish();
  const std::string& Bytes() const { return bytes_; }

 private:
  void pad();
  std::string bytes_;
};

std::string PaxRecord(std::string_view key, std::string_view value);

// One gzip member holding data.
std::string Gzip(std::string_view data);

// A private directory for one test, removed afterwards unless the test failed (then its path is printed).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view contents);
// The permission bits of path (not following a final link).
std::uint32_t ModeOf(const std::filesystem::path& path);

}  // namespace vardoutil::testing

namespace vardoutil::testing {

// Writes archive to a temporary file and extracts it with ExtractTarGzFile.
util::Result<> ExtractBytes(std::string_view archive, const std::filesystem::path& destination);

// Everything below root, sorted, one line each: "d dir", "f file=contents", "l link -> target".
std::vector<std::string> ListTree(const std::filesystem::path& root);

// Whether this platform lets the process create symbolic links.
bool CanCreateSymlinks(const std::filesystem::path& scratch);

}  // namespace vardoutil::testing
