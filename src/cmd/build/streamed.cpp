// The streamed build: what it takes to stream a project, and the consumer of its routed copy.
#include "cmd/build/streamed.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "cmd/build/checks.h"
#include "util/format.h"
#include "vardopack/desktop_ui.h"
#include "vardopack/ini_reader.h"
#include "vardopack/name_patterns.h"
#include "vardoutil/fs/byte_progress.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/status.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;
using vardoutil::TopEntryRoute;

// The top-level entries the checks read or the package takes as they are; app/ is streamed, and the rest
// of the project is only visited.
// app.tgz's tar header has one block of its own at the front of the package, written before its size is
// known. An app.tgz of 8 GiB or more needs an extended header in front of it, which only the staged road
// writes; a payload below this leaves room for every tar header and stored block app.tgz adds to it.
constexpr std::uint64_t kLargestStreamedPayload = std::uint64_t{7} << 30;

constexpr std::array<std::string_view, 8> kStagedEntries{"manifest", "cmd",     "config", "ICON.PNG",
                                                         "ICON_256.PNG", "LICENSE", "wizard", "i18n"};

bool isMissing(const fs::path& path) {
  const auto type = vardoutil::EntryTypeOf(path, vardoutil::FollowLinks::kNo);
  return type && *type == vardoutil::EntryType::kMissing;
}

bool isKind(const fs::path& path, vardoutil::FileKind kind) {
  const auto status = vardoutil::LstatPath(path);
  return status && status->kind == kind;
}

// One directory name, which the checks and the archive both find at app/<name>.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         vardoutil::PathFromText(name).filename() == vardoutil::PathFromText(name);
}

// Absent, or a real directory with, if anything, a regular config file: then staging the directory and
// its config gives the checks what the whole copy would.
bool isStageableUiDir(const fs::path& dir) {
  if (isMissing(dir)) return true;
  if (!isKind(dir, vardoutil::FileKind::kDirectory)) return false;
  const fs::path config = dir / "config";
  return isMissing(config) || isKind(config, vardoutil::FileKind::kRegular);
}

// Whether the working directory may lie below the project's top: the package's temporary file would then
// be read with what it is in. At the top it is only visited.
bool mayBeBelow(const fs::path& working, const fs::path& project) {
  std::error_code error;
  const fs::path inner = fs::weakly_canonical(working, error);
  if (error) return true;
  const fs::path outer = fs::weakly_canonical(project, error);
  if (error) return true;
  const fs::path relative = inner.lexically_relative(outer);
  return relative.empty() || (relative != "." && *relative.begin() != "..");
}

// Seconds since 1970 now, rounded as the archive rounds a file's modification time.
std::int64_t nowSeconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  return seconds.count() + (now - seconds >= std::chrono::milliseconds(500) ? 1 : 0);
}

}  // namespace

StreamedBuild::StreamedBuild(const PackSettings& settings, std::uint32_t mask)
    : settings_(settings), appTgzOptions_{.mtimeCeiling = settings.mtimeCeiling}, mask_(mask) {}

std::unique_ptr<StreamedBuild> StreamedBuild::Plan(const fs::path& project, const fs::path& staging,
                                                   const fs::path& working, const PackSettings& settings) {
  const auto mask = vardoutil::RoutedCopyMask(staging);
  if (!mask || !isKind(project, vardoutil::FileKind::kDirectory)) return nullptr;
  const fs::path app = project / "app";
  if (!isKind(app, vardoutil::FileKind::kDirectory) || !isMissing(project / "app.tgz")) return nullptr;
  if (mayBeBelow(working, project)) return nullptr;
  if (vardoutil::RegularFileBytes({app}) >= kLargestStreamedPayload) return nullptr;
  const fs::path manifestPath = project / "manifest";
  const auto status = vardoutil::LstatPath(manifestPath);
  if (!status || status->kind != vardoutil::FileKind::kRegular) return nullptr;
  auto contents = vardoutil::ReadWholeFile(manifestPath);
  if (!contents) return nullptr;
  auto document = vardopack::ReadIni(*contents);
  if (!document) return nullptr;
  vardopack::Manifest early(std::make_unique<vardopack::IniDocument>(std::move(*document)), manifestPath);
  const std::string appname = early.Get("appname");
  if (!vardopack::kAppNamePattern.MatchString(appname)) return nullptr;

  auto build = std::unique_ptr<StreamedBuild>(new StreamedBuild(settings, *mask));
  const std::string uidir = early.Get("desktop_uidir");
  std::vector<std::string> names = desktopUIDirs(uidir, appname);
  for (const auto& info : vardopack::parseDesktopUiDir(uidir, appname)) names.push_back(info.uiDirName);
  for (const std::string& name : names) {
    if (!isPlainName(name) || !isStageableUiDir(app / vardoutil::PathFromText(name))) return nullptr;
    build->uiDirs_.insert(name);
  }
  auto package = vardopack::StreamedPackage::Create(working / vardoutil::PathFromText(appname + ".ozb"));
  if (!package) return nullptr;
  build->package_ = std::move(*package);
  build->manifest_ = {.contents = std::move(*contents), .mode = status->mode & 0777};
  build->appTgz_ = std::make_unique<vardopack::AppTgzStream>(*build->package_, build->appTgzOptions_);
  return build;
}

TopEntryRoute StreamedBuild::Route(std::string_view topName) {
  if (topName == "app") return TopEntryRoute::kHandOver;
  if (std::find(kStagedEntries.begin(), kStagedEntries.end(), topName) != kStagedEntries.end()) {
    return TopEntryRoute::kCopy;
  }
  return TopEntryRoute::kVisit;
}

const vardoutil::EarlyFile* StreamedBuild::ReadBefore(std::string_view topName) {
  return topName == "manifest" ? &manifest_ : nullptr;
}

bool StreamedBuild::AlsoCopy(std::string_view name) {
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) return uiDirs_.contains(name);
  return name.substr(slash + 1) == "config" && uiDirs_.contains(name.substr(0, slash));
}

void StreamedBuild::Entry(const vardoutil::HandedEntry& entry) { appTgz_->Add(entry, nowSeconds()); }

void StreamedBuild::Contents(std::string_view bytes) { appTgz_->Contents(bytes); }

PackReport StreamedBuild::Pack(vardopack::Manifest& manifest, const fs::path& stagingDir) {
  PackReport report;
  const std::string appname = manifest.Get("appname");
  if (auto finished = appTgz_->Finish(manifest, stagingDir); !finished) {
    report.package = std::unexpected(finished.error());
    return report;
  }
  std::int64_t mtime = nowSeconds();
  if (settings_.mtimeCeiling) mtime = std::min(mtime, *settings_.mtimeCeiling);
  vardoutil::TgzWriteOptions options;
  options.mtimeCeiling = settings_.mtimeCeiling;
  options.progress = settings_.progress ? settings_.progress->Begin(Phase::kPackage) : nullptr;
  if (auto written = package_->Finish(stagingDir, 0666 & ~mask_, mtime, options); !written) {
    report.package =
        util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(stagingDir), written.error()));
  } else {
    report.package = util::Format("%s.ozb", appname);
  }
  return report;
}

}  // namespace cmd::build
