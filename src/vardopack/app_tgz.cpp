// Building the inner archive app.tgz of a staged project and recording its digest in the manifest.
#include "vardopack/app_tgz.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "util/format.h"
#include "vardopack/desktop_ui.h"
#include "vardopkg/compress/md5.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/remove_tree.h"
#include "vardoutil/fs/status.h"
#include "vardoutil/tgz/compress.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;
using vardoutil::CleanPath;

struct Members {
  fs::path base;
  std::vector<fs::path> paths;
};

util::Result<Members> appTgzMembers(Manifest& manifest, const fs::path& projectDir) {
  Members members;
  const fs::path app = CleanPath(projectDir / "app");
  if (vardoutil::IsFileExist(app)) {
    TRY_ASSIGN(const auto names, vardoutil::ListDirectory(app));
    for (const auto& name : names) members.paths.push_back(app / vardoutil::PathFromText(name));
    members.base = app;
  } else {
    members.paths.push_back(CleanPath(projectDir / "bin"));
    members.base = CleanPath(projectDir);
  }
  members.paths.push_back(CleanPath(projectDir / "config"));
  // An empty desktop_uidir names no UI directory to pack, though the checks then look at "ui".
  const std::string uidir = manifest.Get("desktop_uidir");
  if (uidir.empty()) return members;
  for (const desktopUiDirInfo& info : parseDesktopUiDir(uidir, manifest.Get("appname"))) {
    const fs::path path = CleanPath(members.base / vardoutil::PathFromText(info.uiDirName));
    if (std::find(members.paths.begin(), members.paths.end(), path) == members.paths.end()) {
      members.paths.push_back(path);
    }
  }
  return members;
}

// Whether path names an entry strictly below dir once the symbolic links on the way are resolved (the
// entry itself may be a link). Archived members are removed only then: a UI directory such as
// "ui:../../elsewhere", or an app/ that is a link to the user's own tree, must not cost the user files.
bool isBelow(const fs::path& path, const fs::path& dir) {
  std::error_code error;
  const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
  if (error) return false;
  const fs::path root = fs::weakly_canonical(dir, error);
  if (error || path.filename().empty() || path.filename() == "." || path.filename() == "..") return false;
  const fs::path relative = (parent / path.filename()).lexically_relative(root);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Writes app.tgz as CompressMultipleToTgz does, digesting the bytes on their way to the file, so that
// the archive is not read back for its checksum. Returns the digest.
util::Result<std::string> writeAppTgz(const fs::path& appTgz, const std::vector<fs::path>& members,
                                      const vardoutil::TgzWriteOptions& options) {
  TRY_ASSIGN(vardoutil::OsFile file, vardoutil::OsFile::Create(appTgz));
  vardopkg::compress::Md5Sink digest(file);
  const util::Result<> written = vardoutil::WriteTgz(digest, members, options);
  const util::Result<> closed = file.Close();
  TRY(written);
  TRY(closed);
  return digest.HexDigest();
}

util::Result<> recordChecksum(Manifest& manifest, const fs::path& appTgz, const std::string& digest) {
  // An empty digest would go into the package as if it were one; the installer could never verify it.
  if (digest.empty()) return util::Fail(util::Format("get checksum of file %s failed", vardoutil::PathText(appTgz)));
  if (manifest.Get("checksum") == digest) return {};
  manifest.Set("checksum", digest);
  if (auto saved = manifest.SaveToFile(); !saved) {
    return util::Fail(
        util::Format("save manifest file %s failed: %w", vardoutil::PathText(manifest.File()), saved.error()));
  }
  return {};
}

// Everything archived but config/ goes from the staged copy, which leaves app/ empty; the staging
// directory takes the empty folder with it.
void removeArchived(const Members& members, const fs::path& projectDir) {
  const fs::path config = CleanPath(projectDir / "config");
  for (const fs::path& member : members.paths) {
    if (member != config && isBelow(member, projectDir)) (void)vardoutil::RemoveTree(member);
  }
}

// An app.tgz the project ships and that could not be removed goes into the package as it is, once its
// UI entries pass.
util::Result<AppTgzOutcome> keepShipped(const fs::path& appTgz, Manifest& manifest) {
  TRY(checkUIConfigFromAppTgz(appTgz, manifest));
  return AppTgzOutcome::kKeptExisting;
}

util::Result<AppTgzOutcome> build(Manifest& manifest, const fs::path& projectDir, const fs::path& appTgz,
                                  const vardoutil::TgzWriteOptions& options) {
  TRY_ASSIGN(const Members members, appTgzMembers(manifest, projectDir));
  TRY(checkUIConfig(members.base, manifest));
  const auto digest = writeAppTgz(appTgz, members.paths, options);
  if (!digest) {
    return util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(appTgz), digest.error()));
  }
  removeArchived(members, projectDir);
  TRY(recordChecksum(manifest, appTgz, *digest));
  return AppTgzOutcome::kBuilt;
}

// The UI directories below base that PackAppTgz adds after app/'s entries and config/, in its order.
std::vector<fs::path> unlistedUiDirs(Manifest& manifest, const fs::path& base, const std::set<std::string>& listed,
                                     const fs::path& config) {
  std::vector<fs::path> seen{config};
  for (const std::string& name : listed) seen.push_back(CleanPath(base / vardoutil::PathFromText(name)));
  std::vector<fs::path> added;
  const std::string uidir = manifest.Get("desktop_uidir");
  if (uidir.empty()) return added;
  for (const desktopUiDirInfo& info : parseDesktopUiDir(uidir, manifest.Get("appname"))) {
    const fs::path path = CleanPath(base / vardoutil::PathFromText(info.uiDirName));
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    added.push_back(path);
  }
  return added;
}

}  // namespace

AppTgzStream::AppTgzStream(util::ByteSink& out, const vardoutil::TgzWriteOptions& options)
    : options_(options), digest_(out), gzip_(digest_, options.gzip), tar_(gzip_) {}

void AppTgzStream::keep(util::Result<> step) {
  if (state_ && !step) state_ = std::move(step);
}

void AppTgzStream::Add(const vardoutil::HandedEntry& entry, std::int64_t mtime) {
  if (entry.name.find('/') == std::string::npos) listed_.insert(entry.name);
  if (!state_) return;
  vardoutil::TarEntry header{.name = entry.name, .mode = entry.mode, .size = entry.size,
                             .mtime = options_.mtimeCeiling ? std::min(mtime, *options_.mtimeCeiling) : mtime,
                             .linkTarget = entry.linkTarget};
  switch (entry.kind) {
    case vardoutil::FileKind::kDirectory: header.type = vardoutil::tar::type::kDirectory; break;
    case vardoutil::FileKind::kSymlink: header.type = vardoutil::tar::type::kSymlink; break;
    default: header.type = vardoutil::tar::type::kRegular; break;
  }
  keep(tar_.WriteHeader(header));
}

void AppTgzStream::Contents(std::string_view bytes) {
  if (state_) keep(tar_.Write(bytes));
}

util::Result<> AppTgzStream::Finish(Manifest& manifest, const fs::path& projectDir) {
  const fs::path appTgz = projectDir / "app.tgz";
  const fs::path base = CleanPath(projectDir / "app");
  const fs::path config = CleanPath(projectDir / "config");
  const std::vector<fs::path> uiDirs = unlistedUiDirs(manifest, base, listed_, config);
  TRY(checkUIConfig(base, manifest));
  if (state_) {
    std::vector<fs::path> rest{config};
    rest.insert(rest.end(), uiDirs.begin(), uiDirs.end());
    keep(vardoutil::WriteTarEntries(tar_, rest, options_));
  }
  keep(tar_.Close());
  keep(gzip_.Close());
  if (!state_) {
    return util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(appTgz), state_.error()));
  }
  return recordChecksum(manifest, appTgz, digest_.HexDigest());
}

util::Result<AppTgzOutcome> PackAppTgzWithDelAppTgz(Manifest& manifest, const fs::path& projectDir,
                                                    const vardoutil::TgzWriteOptions& options) {
  const fs::path appTgz = projectDir / "app.tgz";
  if (vardoutil::IsFileExist(appTgz)) {
    std::error_code error;
    fs::remove(appTgz, error);
    if (error) return keepShipped(appTgz, manifest);
  }
  return build(manifest, projectDir, appTgz, options);
}

util::Result<AppTgzOutcome> PackAppTgz(Manifest& manifest, const fs::path& projectDir,
                                       const vardoutil::TgzWriteOptions& options) {
  const fs::path appTgz = projectDir / "app.tgz";
  if (vardoutil::IsFileExist(appTgz)) return keepShipped(appTgz, manifest);
  return build(manifest, projectDir, appTgz, options);
}

}  // namespace vardopack
