// Finding an entry of a project by a path below its top, through the links on the way as the project
// itself lays them out: a link is resolved where it stands in the project, and one that leads out of the
// project (an absolute target, or one that climbs above the top) is refused rather than followed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "vardoutil/fs/tree_host.h"

namespace vardoutil {

enum class FollowLast { kNo, kYes };

struct Located {
  enum class End {
    kFound,         // entry is there; status is its own (a link's, when the last link is not followed)
    kMissing,       // an element of the path is not there
    kNotDirectory,  // an element before the last is not a directory (nor a link to one)
  };
  End end = End::kMissing;
  ListedEntry entry;
  EntryStatus status;
  std::string path;  // where the entry is below the top, links resolved, "/"-joined
  // The entry's directory (the top, or the last of the directories opened on the way, which the value owns).
  TreeHost::Directory* parent = nullptr;
  std::vector<std::unique_ptr<TreeHost::Directory>> way;
};

// The failure for a link that leads out of the project: link is its place below the top.
util::Error LeadsOutside(std::string_view link, std::string_view target);

// Finds path (below top, "/"-separated; "" is refused) by the project's own links. A link that leads
// outside fails with LeadsOutside's error, of kind util::ErrorKind::kOutsideProject; more than 40 links on
// the way fail with "the link <link> goes round in a circle", and a link to the project's top itself (a
// circle too) with "the link <link> leads to the project itself", both of kind util::ErrorKind::kLinkLoop.
bool IsLinkFault(const util::Error& error);
util::Result<Located> Locate(TreeHost& host, TreeHost::Directory& top, std::string_view path, FollowLast follow);

}  // namespace vardoutil
