// The one reading of a project: its manifest and the plan made from it, the members the checks and the
// package's top take, read into the staging directory, then, once the checks pass, the payload streamed
// into app.tgz, which goes into the package file as it is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cmd/build/plan.h"
#include "cmd/build/progress.h"
#include "util/byte_sink.h"
#include "util/error.h"
#include "vardopack/app_tgz.h"
#include "vardopack/manifest.h"
#include "vardopack/package.h"
#include "vardoutil/fs/locate.h"
#include "vardoutil/fs/staged_tree.h"
#include "vardoutil/fs/tree_host.h"
#include "vardoutil/fs/walk.h"

namespace cmd::build {

struct PackSettings {
  // SOURCE_DATE_EPOCH: no later modification time goes into either archive.
  std::optional<std::int64_t> mtimeCeiling{};
  // Told when the package's last phase begins, and fed its bytes.
  ProgressLine* progress = nullptr;
};

class Packer {
 public:
  Packer(std::filesystem::path project, std::filesystem::path staging, std::filesystem::path workingDir,
         const PackSettings& settings, vardoutil::TreeHost& host = vardoutil::HostTree());
  ~Packer();

  // Opens the project, reads its manifest into the staging directory and makes the plan.
  util::Result<> Plan();
  // What Stage and StreamPayload read, for a progress display to size itself by.
  std::uint64_t BytesToRead();
  // Reads into the staging directory what the checks and the package's top take: the package's members, the
  // UI directories app.tgz takes from the project, and whatever else the checks look at, each where it
  // stands in the project, links on the way resolved there; the rest of the top is only visited. A link the
  // checks would follow out of the project fails with util::ErrorKind::kOutsideProject once everything
  // else has been read (so do links that never end, with util::ErrorKind::kLinkLoop).
  util::Result<> Stage(vardoutil::ByteProgress* progress);

  // What app.tgz's assembly checks before any of it is written: app/'s listing, the UI entries and app/config.
  util::Result<> CheckAppTgz(vardopack::Manifest& manifest);

  // The payload, only visited (after a failed check: it fails where reading it would).
  util::Result<> VisitPayload();
  // The payload read into app.tgz, itself written into the package's temporary file beside its place.
  util::Result<> StreamPayload(vardoutil::ByteProgress* progress);
  // The rest of app.tgz and of the package, put in place as <appname>.ozb. Returns that name.
  util::Result<std::string> Pack(vardopack::Manifest& manifest);

 private:
  util::Result<std::string> readManifest(vardoutil::Walker& walker);
  util::Result<std::set<std::string>> namesIn(vardoutil::Located& located);
  util::Result<> stageMember(vardoutil::Walker& walker, const vardoutil::ListedEntry& entry);
  util::Result<> stageUiDir(vardoutil::Walker& walker, const std::string& dir);
  util::Result<> stageChecked(vardoutil::Walker& walker, const std::string& path, bool read);
  util::Result<> walkPayload(vardoutil::Walker& walker, vardoutil::WalkMode mode, vardoutil::WalkSink* sink);
  void holdLinkFault(util::Result<> step);
  util::Result<vardoutil::Located> locate(const std::string& path, vardoutil::FollowLast follow);
  void createPackage();

  std::filesystem::path project_;
  std::filesystem::path staging_;
  std::filesystem::path workingDir_;
  PackSettings settings_;
  vardoutil::TgzWriteOptions appTgzOptions_;
  vardoutil::TreeHost& host_;
  std::unique_ptr<vardoutil::TreeHost::Directory> top_;
  std::string appname_;
  bool appAtTop_ = false;  // app is there, and not through a link: the payload's walk reads it
  BuildPlan plan_;
  // What the staging directory holds of each tree read, by its place below the project's top.
  std::map<std::string, vardoutil::StagedTree, std::less<>> trees_;
  // The UI directories app.tgz takes: whether each is there and, when it is, where it lies in the project
  // once links are resolved.
  std::map<std::string, std::pair<vardoutil::Located::End, std::string>, std::less<>> uiDirs_;
  // The checked paths that are there, through links.
  std::set<std::string, std::less<>> present_;
  util::Result<> linkFault_;
  // Whether the payload's root was there, for bin, which app.tgz names even when it is missing.
  vardoutil::Located::End payloadEnd_ = vardoutil::Located::End::kFound;
  std::unique_ptr<util::ByteSink> discard_;
  std::unique_ptr<vardopack::StreamedPackage> package_;
  util::Result<> packageState_;
  std::unique_ptr<vardopack::AppTgzStream> appTgz_;
};

}  // namespace cmd::build
