// Hand-made tar streams and gzip members, damaged on purpose where a test needs it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vardoutil/tgz/tar_format.h"

namespace test_support {

struct Entry {
  std::string name;
  char typeflag = vardoutil::tar::type::kRegular;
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
  static vardoutil::tar::UstarHeader Header(const Entry& entry);
  TarBuilder& Raw(std::string_view bytes);
  TarBuilder& Block(const vardoutil::tar::UstarHeader& header);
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

}  // namespace test_support
