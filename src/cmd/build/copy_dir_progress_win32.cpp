// The counting CopyDir on Windows: the walk there does not count yet, so the copy's bytes arrive all at
// once when it has ended.
#include "cmd/build/copy_dir.h"

namespace cmd::build {

util::Result<> CopyDir(const std::filesystem::path& source, const std::filesystem::path& destination,
                       vardoutil::ByteProgress* copied) {
  TRY(CopyDir(source, destination));
  if (copied) copied->done = copied->total.load();
  return {};
}

}  // namespace cmd::build
