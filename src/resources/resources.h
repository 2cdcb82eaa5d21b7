// The sample-project store: read-only archives compiled into the program, opened by path.
#pragma once

#include <span>
#include <string_view>

#include "util/error.h"

namespace resources {

// One file of the store; data lives as long as the program.
struct EmbeddedFile {
  std::string_view path;
  std::string_view data;
};

// Every embedded file, in the order they were compiled in (defined by the generated code).
std::span<const EmbeddedFile> EmbeddedFiles();

class Store {
 public:
  explicit Store(std::span<const EmbeddedFile> files) : files_(files) {}

  // The bytes stored under path ("Mainland/native-application-sample.tgz"); a path not in the store
  // fails with a not-found error.
  util::Result<std::string_view> Open(std::string_view path) const;

  std::span<const EmbeddedFile> Files() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
};

// The program's store: the Mainland/ and International/ sample sets.
const Store& Resources();

}  // namespace resources
