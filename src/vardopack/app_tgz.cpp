// Building the inner archive app.tgz while the project is read, and recording its digest in the manifest.
#include "vardopack/app_tgz.h"

#include <algorithm>
#include <string>
#include <vector>

#include "util/format.h"
#include "vardopack/desktop_ui.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/status.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;
using vardoutil::CleanPath;

struct Members {
  fs::path base;  // where the UI directories are
  std::vector<fs::path> paths;
};

// The payload's members: those handed over, named in the staged project, or read from it.
util::Result<Members> payloadMembers(AppTgzStream::Payload payload, const std::vector<std::string>& handed,
                                     const fs::path& projectDir) {
  Members members;
  const fs::path app = CleanPath(projectDir / "app");
  if (payload == AppTgzStream::Payload::kAppEntries) {
    members.base = app;
    for (const std::string& name : handed) members.paths.push_back(app / vardoutil::PathFromText(name));
    return members;
  }
  if (payload == AppTgzStream::Payload::kNone && vardoutil::IsFileExist(app)) {
    TRY_ASSIGN(const auto names, vardoutil::ListDirectory(app));
    for (const auto& name : names) members.paths.push_back(app / vardoutil::PathFromText(name));
    members.base = app;
    return members;
  }
  members.base = CleanPath(projectDir);
  members.paths.push_back(CleanPath(projectDir / "bin"));
  return members;
}

// config/ and the UI directories after the payload, each once.
void appendConfigAndUiDirs(Manifest& manifest, const fs::path& projectDir, Members& members) {
  members.paths.push_back(CleanPath(projectDir / "config"));
  // An empty desktop_uidir names no UI directory to pack, though the checks then look at "ui".
  const std::string uidir = manifest.Get("desktop_uidir");
  if (uidir.empty()) return;
  for (const desktopUiDirInfo& info : parseDesktopUiDir(uidir, manifest.Get("appname"))) {
    const fs::path path = CleanPath(members.base / vardoutil::PathFromText(info.uiDirName));
    if (std::find(members.paths.begin(), members.paths.end(), path) == members.paths.end()) {
      members.paths.push_back(path);
    }
  }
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

}  // namespace

AppTgzStream::AppTgzStream(util::ByteSink& out, Payload payload, const vardoutil::TgzWriteOptions& options)
    : payload_(payload), options_(options), digest_(out), gzip_(digest_, options.gzip), tar_(gzip_) {}

void AppTgzStream::keep(util::Result<> step) {
  if (state_ && !step) state_ = std::move(step);
}

void AppTgzStream::Add(const vardoutil::HandedEntry& entry, std::int64_t mtime) {
  if (entry.path.find('/') == std::string::npos) handed_.push_back(entry.path);
  if (!state_) return;
  vardoutil::TarEntry header{.name = entry.path, .mode = entry.mode, .size = entry.size,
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
  TRY_ASSIGN(Members members, payloadMembers(payload_, handed_, projectDir));
  const std::size_t handedMembers = payload_ == Payload::kNone ? 0 : members.paths.size();
  appendConfigAndUiDirs(manifest, projectDir, members);
  TRY(checkUIConfig(members.base, manifest));
  if (state_) {
    const std::vector<fs::path> rest(members.paths.begin() + static_cast<std::ptrdiff_t>(handedMembers),
                                     members.paths.end());
    keep(vardoutil::WriteTarEntries(tar_, rest, options_));
  }
  keep(tar_.Close());
  keep(gzip_.Close());
  if (!state_) {
    return util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(appTgz), state_.error()));
  }
  return recordChecksum(manifest, appTgz, digest_.HexDigest());
}

}  // namespace vardopack
