// Reads a tar stream entry by entry: ustar, PAX and GNU header forms, presented as one header per entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vardoutil/tgz/reader.h"
#include "vardoutil/tgz/tar_format.h"

namespace vardoutil {

struct TarHeader {
  // A legacy NUL type flag arrives as '5' when the name ends in "/" and as '0' otherwise.
  char typeflag = '0';
  // After PAX "path" and GNU long names; "/" separated, as stored (it may carry a trailing "/").
  std::string name;
  // After PAX "linkpath" and GNU long link names.
  std::string linkname;
  std::int64_t mode = 0;
  // The length of the entry's contents; 0 for links, directories, devices and pipes.
  std::int64_t size = 0;
};

class TarReader final : public Reader {
 public:
  explicit TarReader(Reader& source) : source_(source) {}
  TarReader(const TarReader&) = delete;
  TarReader& operator=(const TarReader&) = delete;

  // Passes over whatever of the current entry's contents is unread and returns the next entry's header, or
  // nothing at the end of the archive (a zero block, or the input ending cleanly between entries).
  util::Result<std::optional<TarHeader>> Next();

  // Reads the current entry's contents; returns 0 at their end.
  util::Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  struct Pending;
  util::Result<std::optional<TarHeader>> readEntry(Pending& pending);
  util::Result<std::string> readMetadata(const std::string& headerName, std::int64_t size);
  util::Result<> parsePax(std::string_view records, const std::string& headerName, Pending& pending);
  util::Result<> skipSparseExtensions(const tar::UstarHeader& header, const std::string& name);

  Reader& source_;
  std::int64_t remaining_ = 0;
  std::int64_t padding_ = 0;
  std::string current_;
  bool ended_ = false;
};

}  // namespace vardoutil
