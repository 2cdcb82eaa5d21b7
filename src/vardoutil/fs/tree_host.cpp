// What every host's walk primitives share.
#include "vardoutil/fs/tree_host.h"

#include "vardoutil/fs/path_text.h"

namespace vardoutil {

// A rewrite that keeps the size still shows in the times; where a host leaves changed at 0 in
// both, size and modified decide alone.
bool ContentsMayDiffer(const EntryStatus& before, const EntryStatus& after) {
  return before.size != after.size || before.modified != after.modified || before.changed != after.changed;
}

ListedEntry ListedEntry::Named(std::string_view name) {
  ListedEntry entry;
  entry.name = std::string(name);
  entry.hostName = PathFromText(name).native();
  return entry;
}

}  // namespace vardoutil
