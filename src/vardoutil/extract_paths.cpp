// Cleaning entry names and resolving symbolic links for the extractor's confinement checks.
#include "vardoutil/extract_paths.h"

#include <algorithm>
#include <vector>

#include "util/format.h"

namespace fs = std::filesystem;

namespace vardoutil {
namespace {

// Linux gives up after 40 links in one lookup; a loop ends here the same way.
constexpr int kMaxSymlinks = 40;

// On POSIX a backslash is an ordinary character in a name and must not split it.
constexpr bool kBackslashSeparates = fs::path::preferred_separator == '\\';

bool isSeparator(char c) { return c == '/' || (kBackslashSeparates && c == '\\'); }

}  // namespace

// The char8_t string makes fs::path read the bytes as UTF-8 on every host; a plain char string
// would be read in the native narrow encoding on Windows.
fs::path pathFromUtf8(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string pathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Works on the text alone and never looks at the disk. "a/./b/../c" becomes "a/c", "../../x" stays
// as it is, "/../x" becomes "/x" since nothing lies above the root, and an empty name becomes ".".
// The kept elements are views into name.
std::string cleanName(std::string_view name) {
  const bool rooted = !name.empty() && isSeparator(name.front());
  std::vector<std::string_view> kept;
  std::size_t climbs = 0;
  std::size_t begin = 0;
  while (begin <= name.size()) {
    std::size_t end = begin;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string_view element = name.substr(begin, end - begin);
    begin = end + 1;
    if (element.empty() || element == ".") continue;
    if (element != "..") {
      kept.push_back(element);
    } else if (!kept.empty()) {
      // A ".." takes back the last kept name. Only with none left does it count as a climb, so all
      // climbs come before the names in the result.
      kept.pop_back();
    } else if (!rooted) {
      ++climbs;
    }
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < climbs; ++i) out += out.empty() || out.back() == '/' ? ".." : "/..";
  for (const std::string_view element : kept) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += element;
  }
  return out.empty() ? "." : out;
}

// A NUL is refused because it would end the name early in a C call, and a root name because it
// would select a drive or share. After cleaning, ".." can stand only at the front, so testing the
// start is enough: "a/../../b" becomes "../b" and is refused, while "..a" passes.
bool isLocalName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!name.empty() && isSeparator(name.front())) return false;
  if (pathFromUtf8(name).has_root_name()) return false;
  const std::string cleaned = cleanName(name);
  return cleaned != ".." && !cleaned.starts_with("../");
}

// Walks the path one component at a time, replacing each link by its target. Components that do
// not exist are kept as named, so the path may lead to something not yet created.
util::Result<fs::path> resolvePath(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : path, error);
  if (error) return util::Fail(util::Format("resolve %s: %s", pathToUtf8(path), error.message()));
  fs::path resolved = absolute.root_path();
  // The components still to walk, the next one last, so that a link's target can be put in front of them.
  std::vector<fs::path> pending;
  // Reversed so that the first component is taken first from the back: with c pending, pushing a/b
  // leaves c, b, a.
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
      // Links before this point are already replaced, so ".." means the parent of a link's target,
      // not of the link. At the root it stays there.
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved / component;
    const auto status = fs::symlink_status(next, error);
    if (error || status.type() != fs::file_type::symlink) {
      resolved = std::move(next);
      continue;
    }
    // Counts links over the whole walk: the 40th is still followed, the 41st fails.
    if (++links > kMaxSymlinks) {
      return util::Fail(util::Format("resolve %s: too many levels of symbolic links", pathToUtf8(path)));
    }
    const fs::path target = fs::read_symlink(next, error);
    if (error) return util::Fail(util::Format("readlink %s: %s", pathToUtf8(next), error.message()));
    // An absolute target restarts from its root, on the current drive if it names none. A relative
    // one goes on from resolved, which is still the directory holding the link.
    if (target.has_root_directory()) resolved = target.has_root_name() ? target.root_path()
                                                                        : resolved.root_name() / target.root_directory();
    push(target.relative_path());
  }
  return resolved;
}

// Compares text by whole components, so both paths should already be resolved. Under "/a", "/a/b"
// is inside, "/ab" is not (its relative form is "../ab"), and "/a" itself counts as inside.
bool isWithin(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace vardoutil
