// Which entry names stay below the destination, and resolving symbolic links for the extractor's confinement
// checks.
#include "vardoutil/tgz/extract_paths.h"

#include <algorithm>
#include <vector>

#include "util/format.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"

namespace fs = std::filesystem;

namespace vardoutil {
namespace {

// Linux gives up after 40 links in one lookup; a loop ends here the same way.
constexpr int kMaxSymlinks = 40;

}  // namespace

bool IsLocalName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!name.empty() && (name.front() == '/' || name.front() == kHostSeparator)) return false;
  if (PathFromText(name).has_root_name()) return false;
  const std::string cleaned = CleanPathText(name, '/');
  return cleaned != ".." && !cleaned.starts_with("../");
}

util::Result<fs::path> ResolvePath(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : path, error);
  if (error) return util::Fail(PathError("resolve", path, error));
  fs::path resolved = absolute.root_path();
  // The components still to walk, the next one last, so that a link's target can be put in front of them.
  std::vector<fs::path> pending;
  const auto push = [&pending](const fs::path& components) {
    const std::size_t at = pending.size();
    for (const auto& component : components) pending.push_back(component);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(at), pending.end());
  };
  push(absolute.relative_path());
  int links = 0;
  while (!pending.empty()) {
    const fs::path component = std::move(pending.back());
    pending.pop_back();
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved / component;
    const auto status = fs::symlink_status(next, error);
    if (error || status.type() != fs::file_type::symlink) {
      resolved = std::move(next);
      continue;
    }
    if (++links > kMaxSymlinks) {
      return util::Fail(util::Format("resolve %s: too many levels of symbolic links", PathText(path)));
    }
    const fs::path target = fs::read_symlink(next, error);
    if (error) return util::Fail(PathError("readlink", next, error));
    if (target.has_root_directory()) resolved = target.has_root_name() ? target.root_path()
                                                                        : resolved.root_name() / target.root_directory();
    push(target.relative_path());
  }
  return resolved;
}

bool IsWithin(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace vardoutil
