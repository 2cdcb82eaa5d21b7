// Fuzzes the reader stack and the extractor: any input, gzip or plain, is unpacked into a scratch directory,
// which must hold nothing afterwards but what was unpacked below its destination.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vardoutil/tgz/buffered_reader.h"
#include "vardoutil/tgz/extract.h"
#include "vardoutil/tgz/gzip_reader.h"
#include "vardoutil/tgz/memory_reader.h"
#include "vardoutil/tgz/tar_reader.h"

namespace fs = std::filesystem;

namespace {

// Entries may take away their own permissions; give them back so that the tree can be removed.
void makeRemovable(const fs::path& dir) {
  std::error_code error;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (entry.is_symlink(error)) continue;
    if (entry.is_directory(error)) makeRemovable(entry.path());
  }
}

void removeTree(const fs::path& dir) {
  std::error_code error;
  makeRemovable(dir);
  fs::remove_all(dir, error);
}

// One folder per process, removed when the process ends: a fuzzing run in fork mode starts many processes.
class Scratch {
 public:
  Scratch() : root_(fs::temp_directory_path() / ("fuzz_extract." + std::to_string(::getpid()))) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { removeTree(root_); }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

const fs::path& scratch() {
  static const Scratch folder;
  return folder.Root();
}

void extract(const std::uint8_t* data, std::size_t size, const fs::path& destination) {
  vardoutil::MemoryReader memory(std::string_view(reinterpret_cast<const char*>(data), size));
  vardoutil::BufferedReader buffered(memory);
  auto magic = buffered.Peek(2);
  if (!magic) return;
  if (*magic == "\x1f\x8b") {
    auto gzip = vardoutil::GzipReader::Open(buffered);
    if (!gzip) return;
    vardoutil::TarReader tar(**gzip);
    (void)vardoutil::ExtractTarGzByReader(tar, destination);
    return;
  }
  vardoutil::TarReader tar(buffered);
  (void)vardoutil::ExtractTarGzByReader(tar, destination);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code error;
  removeTree(scratch());
  fs::create_directories(scratch() / "fence", error);
  extract(data, size, scratch() / "fence" / "out");
  // Anything beside the destination means an entry got out.
  for (const auto& entry : fs::directory_iterator(scratch() / "fence", error)) {
    if (entry.path().filename() != "out") std::abort();
  }
  if (fs::directory_iterator(scratch(), error)->path().filename() != "fence") std::abort();
  return 0;
}
