// The walk of a project's trees over the host's primitives: routing by kind, reading, visiting, sizing, the
// entries left out and the check that a file did not change while it was read, the same on every host.
#include "vardoutil/fs/walk.h"

#include <algorithm>

#include "util/format.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Bytes read at a time: few calls per file, and a large file still moves the progress as it goes.
constexpr std::size_t kReadChunk = 1 << 20;
// A file whose status says it is empty is read to its end, as some pseudo files do not tell their size;
// one that gives more than this is being written meanwhile.
constexpr std::size_t kMaxUntoldSize = 16 * kReadChunk;

std::string childName(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

}  // namespace

util::Error ChangedWhileRead(const fs::path& path) {
  return util::Error(util::Format("file %s changed while it was read", PathText(path)));
}

Walker::Walker(TreeHost& host, const WalkOptions& options) : host_(host), progress_(options.progress) {
  for (const fs::path& path : options.leaveOut) {
    if (const auto identity = host_.IdentityOf(path)) leftOut_.push_back({PathText(path.filename()), *identity});
  }
}

bool Walker::LeftOut(TreeHost::Directory& parent, const ListedEntry& entry) {
  return std::any_of(leftOut_.begin(), leftOut_.end(), [&](const LeftOutEntry& out) {
    // Compared by name first, so that only a name that matches costs the question of which file it is.
    if (!host_.MayBeSameName(entry.name, out.name)) return false;
    return host_.IdentityOf(parent, entry) == out.identity;
  });
}

void Walker::count(std::uint64_t bytes) const {
  if (progress_) progress_->done += bytes;
}

util::Result<FileKind> Walker::kindOf(TreeHost::Directory& parent, const ListedEntry& entry) {
  if (entry.status) return entry.status->kind;
  if (entry.kind != FileKind::kOther) return entry.kind;
  TRY_ASSIGN(const EntryStatus status, host_.Status(parent, entry));
  return status.kind;
}

util::Result<> Walker::WalkChildren(TreeHost::Directory& directory, const std::string& prefix, WalkMode mode,
                                    WalkSink* sink) {
  auto entries = host_.List(directory);
  if (!entries) return mode == WalkMode::kSize ? util::Result<>() : util::Fail(entries.error());
  for (const ListedEntry& entry : *entries) {
    if (LeftOut(directory, entry)) continue;
    TRY(WalkEntry(directory, entry, childName(prefix, entry.name), mode, sink));
  }
  return {};
}

util::Result<> Walker::WalkEntry(TreeHost::Directory& parent, const ListedEntry& entry, const std::string& name,
                                 WalkMode mode, WalkSink* sink) {
  const auto kind = kindOf(parent, entry);
  if (!kind) return mode == WalkMode::kSize ? util::Result<>() : util::Fail(kind.error());
  switch (*kind) {
    case FileKind::kDirectory: return walkDirectory(parent, entry, name, mode, sink);
    case FileKind::kRegular:
      if (mode == WalkMode::kRead) return ReadFile(parent, entry, name, *sink);
      if (mode == WalkMode::kVisit) {
        EntryStatus status;
        TRY(host_.OpenFile(parent, entry, status));
        return {};
      }
      if (const auto status = entry.status ? util::Result<EntryStatus>(*entry.status) : host_.Status(parent, entry);
          status && progress_) {
        progress_->total += status->size;
      }
      return {};
    case FileKind::kSymlink: {
      if (mode == WalkMode::kSize) return {};
      TRY_ASSIGN(std::string target, host_.ReadLink(parent, entry));
      if (mode == WalkMode::kVisit) return {};
      return sink->Entry({.path = name, .kind = FileKind::kSymlink, .mode = 0777, .size = 0,
                          .linkTarget = std::move(target)});
    }
    default:
      if (mode == WalkMode::kSize) return {};
      return util::Fail(NotRegularFile(host_.PathOf(parent, entry), *kind));
  }
}

util::Result<> Walker::walkDirectory(TreeHost::Directory& parent, const ListedEntry& entry, const std::string& name,
                                     WalkMode mode, WalkSink* sink) {
  EntryStatus status;
  auto directory = host_.OpenDirectory(parent, entry, status);
  if (!directory) return mode == WalkMode::kSize ? util::Result<>() : util::Fail(directory.error());
  if (mode == WalkMode::kRead) {
    TRY(sink->Entry({.path = name, .kind = FileKind::kDirectory, .mode = status.mode & 01777, .size = 0,
                     .linkTarget = {}}));
  }
  return WalkChildren(**directory, name, mode, sink);
}

util::Result<> Walker::ReadFile(TreeHost::Directory& parent, const ListedEntry& entry, const std::string& name,
                                WalkSink& sink) {
  EntryStatus before;
  TRY_ASSIGN(const auto file, host_.OpenFile(parent, entry, before));
  const WalkedEntry walked{.path = name, .kind = FileKind::kRegular, .mode = before.mode & 0777,
                           .size = before.size, .linkTarget = {}};
  return readContents(*file, host_.PathOf(parent, entry), before, walked, sink);
}

util::Result<> Walker::readContents(TreeHost::File& file, const fs::path& path, const EntryStatus& before,
                                    WalkedEntry entry, WalkSink& sink) {
  buffer_.resize(kReadChunk);
  std::string untold;
  if (before.size == 0) {
    for (;;) {
      TRY_ASSIGN(const std::size_t got, host_.Read(file, buffer_.data(), buffer_.size()));
      if (got == 0) break;
      untold.append(buffer_.data(), got);
      if (untold.size() > kMaxUntoldSize) return util::Fail(ChangedWhileRead(path));
    }
    entry.size = untold.size();
  }
  TRY(sink.Entry(entry));
  std::uint64_t left = entry.size;
  if (!untold.empty()) {
    TRY(sink.Contents(untold));
    count(untold.size());
    left = 0;
  }
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
    TRY_ASSIGN(const std::size_t got, host_.Read(file, buffer_.data(), want));
    if (got == 0) break;
    TRY(sink.Contents({buffer_.data(), got}));
    count(got);
    left -= got;
  }
  // A file written meanwhile would be packed as neither its old nor its new self; one that grew would be
  // cut short without a word.
  TRY_ASSIGN(const EntryStatus after, host_.Status(file));
  if (left > 0 || ContentsMayDiffer(before, after)) return util::Fail(ChangedWhileRead(path));
  return {};
}

}  // namespace vardoutil
