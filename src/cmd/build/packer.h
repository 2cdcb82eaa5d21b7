// The one reading of a project: the walk copies into the staging directory what the checks and the
// package's top level read, and streams the payload into app.tgz, which goes into the package file as
// it is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "cmd/build/progress.h"
#include "util/byte_sink.h"
#include "util/error.h"
#include "vardopack/app_tgz.h"
#include "vardopack/manifest.h"
#include "vardopack/package.h"
#include "vardoutil/fs/copy_dir.h"

namespace cmd::build {

struct PackSettings {
  // SOURCE_DATE_EPOCH: no later modification time goes into either archive.
  std::optional<std::int64_t> mtimeCeiling{};
  // Told when the package's last phase begins, and fed its bytes.
  ProgressLine* progress = nullptr;
};

// The paths of a project that a build wants in its staging directory: whole trees, or single entries
// with the directories on their way.
class WantedPaths {
 public:
  void AddTree(std::string path);
  void AddEntry(std::string path);
  // Whether the entry at path (below the project's top, "/"-separated) goes into the staging directory.
  bool Wants(std::string_view path) const;
  const std::set<std::string, std::less<>>& Trees() const { return trees_; }

 private:
  bool leadsTo(std::string_view path, const std::set<std::string, std::less<>>& paths) const;

  std::set<std::string, std::less<>> trees_;
  std::set<std::string, std::less<>> entries_;
};

class Packer final : public vardoutil::CopyConsumer {
 public:
  // Reads the manifest first (the only reading of it when it is a plain file) to learn what the checks
  // will look at, decides where the payload comes from, and makes the package's temporary file beside
  // its place in workingDir.
  static std::unique_ptr<Packer> Plan(const std::filesystem::path& project, const std::filesystem::path& staging,
                                      const std::filesystem::path& workingDir, const PackSettings& settings);
  ~Packer() override;

  // The copy step: the walk, then whatever a staged link leads to inside the project that the walk had
  // passed before it met the link. Reading and copying failures only; the package's own are kept for Pack.
  util::Result<> ReadProject(vardoutil::ByteProgress* progress);
  // What ReadProject reads, for a progress display to size itself by.
  std::uint64_t BytesToRead() const;

  // With the staged project checked: the rest of app.tgz and of the package, put in place as
  // <appname>.ozb. Returns that name.
  util::Result<std::string> Pack(vardopack::Manifest& manifest);

  vardoutil::EntryRoute Route(std::string_view path, vardoutil::FileKind kind) override;
  const vardoutil::EarlyFile* ReadBefore(std::string_view path) override;
  void Entry(const vardoutil::HandedEntry& entry) override;
  void Contents(std::string_view bytes) override;
  void LinkCopied(std::string_view path, std::string_view target) override;

 private:
  Packer(std::filesystem::path project, std::filesystem::path staging, const PackSettings& settings);

  void planStaging(vardopack::Manifest& manifest);
  void planPackage(const std::filesystem::path& workingDir, const std::string& appname);
  util::Result<> catchUp(const std::string& path, const vardoutil::CopyOptions& options);
  vardoutil::CopyOptions copyOptions(vardoutil::ByteProgress* progress) const;

  std::filesystem::path project_;
  std::filesystem::path staging_;
  PackSettings settings_;
  vardoutil::TgzWriteOptions appTgzOptions_;
  std::string payloadRoot_;  // "app" or "bin" when its entries are handed over, "" when it is staged
  vardopack::AppTgzStream::Payload payload_ = vardopack::AppTgzStream::Payload::kNone;
  WantedPaths wanted_;
  vardoutil::EarlyFile manifest_;
  bool manifestReadEarly_ = false;
  std::string appname_;
  std::uint32_t appTgzMode_ = 0644;
  std::unique_ptr<util::ByteSink> discard_;
  std::unique_ptr<vardopack::StreamedPackage> package_;
  util::Result<> packageState_;
  std::unique_ptr<vardopack::AppTgzStream> appTgz_;
};

}  // namespace cmd::build
