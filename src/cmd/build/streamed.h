// The build that reads the project once: the copy step stages only what the checks and the package's top
// level read, and streams app/'s entries into app.tgz, which goes into the package file as it is built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "cmd/build/pack.h"
#include "cmd/build/progress.h"
#include "vardopack/app_tgz.h"
#include "vardopack/manifest.h"
#include "vardopack/package.h"
#include "vardoutil/fs/copy_dir.h"

namespace cmd::build {

class StreamedBuild final : public vardoutil::CopyConsumer {
 public:
  // The streamed build of project, or null when only the staged copy gives the same outcome: the project
  // ships an app.tgz, has no app/ directory, names a UI directory other than a plain directory right
  // below app/, has a manifest that cannot be read now, or is the working directory's ancestor; or the
  // bits of copied entries cannot be told, app/ holds 7 GiB or more, or the package's temporary file
  // cannot be made. Reads the manifest, the one reading of it the build makes.
  static std::unique_ptr<StreamedBuild> Plan(const std::filesystem::path& project, const std::filesystem::path& staging,
                                             const std::filesystem::path& working, const PackSettings& settings);

  vardoutil::TopEntryRoute Route(std::string_view topName) override;
  const vardoutil::EarlyFile* ReadBefore(std::string_view topName) override;
  bool AlsoCopy(std::string_view name) override;
  void Entry(const vardoutil::HandedEntry& entry) override;
  void Contents(std::string_view bytes) override;

  // What pack does, once the project has been copied through this consumer into stagingDir and checked.
  PackReport Pack(vardopack::Manifest& manifest, const std::filesystem::path& stagingDir);

 private:
  StreamedBuild(const PackSettings& settings, std::uint32_t mask);

  PackSettings settings_;
  vardoutil::TgzWriteOptions appTgzOptions_;
  std::uint32_t mask_;
  vardoutil::EarlyFile manifest_;
  std::set<std::string, std::less<>> uiDirs_;
  std::unique_ptr<vardopack::StreamedPackage> package_;
  std::unique_ptr<vardopack::AppTgzStream> appTgz_;
};

}  // namespace cmd::build
