// Resolving a path inside a project element by element, with the directories on the way kept open, so that
// ".." goes back up the way the path came down, never above the top.
#include "vardoutil/fs/locate.h"

#include <deque>

#include "util/format.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// As many links as a path may pass, as POSIX systems count them.
constexpr int kMaxLinks = 40;

// Empty pieces are dropped, so "a//b/" gives "a" and "b", and "" or "/" gives nothing. "." and
// ".." are kept for Locate to interpret.
std::deque<std::string> elementsOf(std::string_view path) {
  std::deque<std::string> elements;
  std::size_t start = 0;
  while (start <= path.size()) {
    // The cap turns npos into the text's end for the last piece; start then becomes size + 1,
    // which ends the loop.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) elements.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return elements;
}

// A root name alone is enough: on Windows "C:x" has no root directory, yet it does not start from
// the link's place.
bool isAbsolute(std::string_view target) {
  const fs::path written = PathFromText(target);
  return target.starts_with('/') || written.has_root_directory() || written.has_root_name();
}

std::string joined(const std::vector<std::string>& names, std::string_view last) {
  std::string path;
  for (const std::string& name : names) path += name + "/";
  return path + std::string(last);
}

}  // namespace

bool IsLinkFault(const util::Error& error) {
  return error.Kind() == util::ErrorKind::kOutsideProject || error.Kind() == util::ErrorKind::kLinkLoop;
}

util::Error LeadsOutside(std::string_view link, std::string_view target) {
  return util::Error(util::Format("the link %q leads outside the project, to %q", link, target),
                     util::ErrorKind::kOutsideProject, std::string(link));
}

// names and located.way grow and shrink together, one element for each directory open below the
// top, so ".." is a pop from both. With app/up linking to "../src", "app/up/real/f" opens app,
// reads the link and leaves "..", "src", "real", "f" pending; ".." drops app again, and the entry
// is found at "src/real/f".
util::Result<Located> Locate(TreeHost& host, TreeHost::Directory& top, std::string_view path, FollowLast follow) {
  Located located;
  std::vector<std::string> names;  // the way below the top, links resolved
  std::deque<std::string> pending = elementsOf(path);
  if (pending.empty()) return util::Fail(util::Format("no entry named %q", path));
  int links = 0;
  std::string lastLink;  // the link followed last, and what it said, for a climb above the top
  std::string lastTarget;
  // Evaluated anew at each call, since way changes. The directories live on the heap, so a pointer
  // to one stays good when way grows or located is moved to the caller.
  const auto parent = [&]() -> TreeHost::Directory& { return located.way.empty() ? top : *located.way.back(); };
  while (!pending.empty()) {
    const std::string element = std::move(pending.front());
    pending.pop_front();
    if (element == ".") continue;
    if (element == "..") {
      // Checked before the pops, which need a non-empty vector. If no link was followed, the path
      // itself climbs out and stands for both link and target.
      if (names.empty()) return util::Fail(lastLink.empty() ? LeadsOutside(path, path) : LeadsOutside(lastLink, lastTarget));
      names.pop_back();
      located.way.pop_back();
      continue;
    }
    ListedEntry entry = ListedEntry::Named(element);
    auto status = host.Status(parent(), entry);
    if (!status) {
      if (status.error().Kind() != util::ErrorKind::kNotFound) return util::Fail(status.error());
      located.end = Located::End::kMissing;
      return located;
    }
    // After a link is expanded, this means the last element of its target, so a chain of links is
    // followed to its end. "to-src/." makes the link not last, so it is followed even under kNo,
    // while "to-src/" does not.
    const bool last = pending.empty();
    if (status->kind == FileKind::kSymlink && (!last || follow == FollowLast::kYes)) {
      TRY_ASSIGN(const std::string target, host.ReadLink(parent(), entry));
      // The count runs over the whole path and is not reset: the 41st link fails.
      if (++links > kMaxLinks) {
        return util::Fail(util::Error(util::Format("the link %q goes round in a circle", joined(names, element)),
                                      util::ErrorKind::kLinkLoop));
      }
      if (target.empty()) {
        located.end = Located::End::kMissing;
        return located;
      }
      lastLink = joined(names, element);
      lastTarget = target;
      // This must come before the split, which drops the leading "/" and would turn "/etc" into an
      // "etc" inside the project.
      if (isAbsolute(target)) return util::Fail(LeadsOutside(lastLink, target));
      const std::deque<std::string> through = elementsOf(target);
      // The target goes ahead of what is left of the path. The link was not added to names, so its
      // target resolves from the directory that holds it.
      pending.insert(pending.begin(), through.begin(), through.end());
      continue;
    }
    if (last) {
      located.end = Located::End::kFound;
      located.path = joined(names, element);
      located.parent = &parent();
      located.entry = std::move(entry);
      located.status = *status;
      return located;
    }
    // More elements follow, so even "file/.." ends here.
    if (status->kind != FileKind::kDirectory) {
      located.end = Located::End::kNotDirectory;
      return located;
    }
    EntryStatus opened;
    TRY_ASSIGN(auto directory, host.OpenDirectory(parent(), entry, opened));
    located.way.push_back(std::move(directory));
    names.push_back(element);
  }
  // The path, or a link on it, ended in "." or "..": it names a directory already on the way.
  if (names.empty()) {
    // "empty/.." comes here: it climbs back to the top without a link, and the top has no entry of
    // its own to return.
    if (lastLink.empty()) return util::Fail(util::Format("no entry named %q", path));
    return util::Fail(util::Error(util::Format("the link %q leads to the project itself", lastLink),
                                  util::ErrorKind::kLinkLoop));
  }
  // The directory was opened as a step on the way, but the caller gets it as an entry of its
  // parent. For app/self linking to ".", names holds "app", which becomes the entry, with the top
  // as its parent.
  located.entry = ListedEntry::Named(names.back());
  names.pop_back();
  located.way.pop_back();
  located.parent = &parent();
  TRY_ASSIGN(located.status, host.Status(*located.parent, located.entry));
  located.end = Located::End::kFound;
  located.path = joined(names, located.entry.name);
  return located;
}

}  // namespace vardoutil
