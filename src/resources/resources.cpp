// The sample-project store.
#include "resources/resources.h"

#include "util/format.h"

namespace resources {

// Opens embedded files by scanning them for the exact path, through one shared store that is built
// on the first call to Resources().
util::Result<std::string_view> Store::Open(std::string_view path) const {
  for (const EmbeddedFile& file : files_) {
    if (file.path == path) return file.data;
  }
  return util::Fail(util::Format("open %s: file does not exist", path));
}

const Store& Resources() {
  static const Store store(EmbeddedFiles());
  return store;
}

}  // namespace resources
