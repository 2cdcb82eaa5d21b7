// The table of sample archives: which entries each archive holds, in order, and the permission bits
// stored for them. The packer builds the archives from it and the tests check them against it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace resources {

struct SampleEntry {
  std::string name;  // relative to the archive's top-level directory; empty for that directory itself
  bool directory = false;
  std::uint32_t mode = 0;
};

struct SampleArchive {
  std::string path;  // "<set>/<sample>", the store path without ".tgz" and the tree below the samples
  std::vector<SampleEntry> entries;

  std::string StorePath() const { return path + ".tgz"; }
  // The archive's top-level directory: the last component of path.
  std::string TopDirectory() const { return path.substr(path.rfind('/') + 1); }
  // The entry's name inside the archive: the top-level directory, then the entry's name.
  std::string ArchiveName(const SampleEntry& entry) const;
};

// Parses the table's text; a malformed line fails with its line number.
util::Result<std::vector<SampleArchive>> ParseSampleTable(std::string_view text);

}  // namespace resources
