// A file opened for the archive writer and its readers, with messages in the form "<operation> <path>: <reason>".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/byte_sink.h"
#include "util/error.h"
#include "vardoutil/fs/fd.h"

namespace vardoutil {

// An open file; closed on destruction when Close was not called.
class OsFile final : public util::ByteSink {
 public:
  // Read-write, created with 0666 before the umask, truncated when it exists.
  static util::Result<OsFile> Create(const std::filesystem::path& path);
  static util::Result<OsFile> OpenRead(const std::filesystem::path& path);
  // Read-write, open to its owner alone; never through a link, and never an existing file ("file exists").
  static util::Result<OsFile> CreateNew(const std::filesystem::path& path);

  OsFile(OsFile&& other) noexcept = default;
  OsFile& operator=(OsFile&& other) noexcept = default;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;
  ~OsFile() override = default;

  // Reads up to size bytes; 0 means the end of the file.
  util::Result<std::size_t> Read(char* buffer, std::size_t size);
  util::Result<> Write(std::string_view bytes) override;
  // Overwrites bytes already written at offset; later writes still go to the end.
  util::Result<> WriteAt(std::uint64_t offset, std::string_view bytes);
  util::Result<> Close();

 private:
  OsFile(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}

  UniqueFd fd_;
  std::string name_;
};

}  // namespace vardoutil
