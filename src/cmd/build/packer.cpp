// The one reading of a project: what goes into the staging directory, what streams into app.tgz, and the
// package those end in.
#include "cmd/build/packer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "cmd/build/checks.h"
#include "util/format.h"
#include "vardopack/desktop_ui.h"
#include "vardopack/ini_reader.h"
#include "vardopack/name_patterns.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/remove_tree.h"
#include "vardoutil/fs/status.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;
using vardoutil::FileKind;

// The top-level entries the checks read or the package takes as they are.
constexpr std::array<std::string_view, 8> kStagedEntries{"manifest", "cmd",     "config", "ICON.PNG",
                                                         "ICON_256.PNG", "LICENSE", "wizard", "i18n"};

// Takes app.tgz when no package can be written: the archive is still built, so that what fails in it is
// reported before the package's own failure, as the order of the steps has it.
class DiscardSink final : public util::ByteSink {
 public:
  util::Result<> Write(std::string_view) override { return {}; }
};

// Elements of a name below the project's top, joined by "/"; either may be empty.
std::string joinedPath(std::string_view parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  if (name.empty()) return std::string(parent);
  return std::string(parent) + "/" + std::string(name);
}

// Copies a whole tree the walk had passed, reporting its links with their place in the project.
class CopyAll final : public vardoutil::CopyConsumer {
 public:
  CopyAll(vardoutil::CopyConsumer& owner, std::string prefix) : owner_(owner), prefix_(std::move(prefix)) {}
  vardoutil::EntryRoute Route(std::string_view, FileKind) override { return {.copy = true, .hand = false}; }
  const vardoutil::EarlyFile* ReadBefore(std::string_view) override { return nullptr; }
  void Entry(const vardoutil::HandedEntry&) override {}
  void Contents(std::string_view) override {}
  void LinkCopied(std::string_view path, std::string_view target) override {
    owner_.LinkCopied(joinedPath(prefix_, path), target);
  }

 private:
  vardoutil::CopyConsumer& owner_;
  std::string prefix_;
};

// A name below the project's top cleaned lexically, "" for the top itself.
std::string cleanedName(std::string_view name) {
  const std::string cleaned = vardoutil::CleanPathText(name, '/');
  return cleaned == "." ? "" : cleaned;
}

// Seconds since 1970 now, rounded as the archive rounds a file's modification time.
std::int64_t nowSeconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  return seconds.count() + (now - seconds >= std::chrono::milliseconds(500) ? 1 : 0);
}

// The bits a new file gets in dir, umask or default ACL and all: app.tgz's in the package.
std::uint32_t newFileMode(const fs::path& dir) {
  const fs::path probe = dir / "app.tgz";
  auto file = vardoutil::OsFile::Create(probe);
  if (!file) return 0644;
  const auto status = vardoutil::LstatPath(probe);
  (void)file->Close();
  (void)vardoutil::RemoveTree(probe);
  return status ? status->mode & 07777 : 0644;
}

bool isKind(const fs::path& path, FileKind kind) {
  const auto status = vardoutil::LstatPath(path);
  return status && status->kind == kind;
}

}  // namespace

void WantedPaths::AddTree(std::string path) { trees_.insert(std::move(path)); }

void WantedPaths::AddEntry(std::string path) { entries_.insert(std::move(path)); }

bool WantedPaths::Wants(std::string_view path) const {
  if (trees_.contains("")) return true;
  for (std::size_t slash = path.find('/');; slash = path.find('/', slash + 1)) {
    if (trees_.contains(path.substr(0, slash))) return true;
    if (slash == std::string_view::npos) break;
  }
  return entries_.contains(path) || leadsTo(path, trees_) || leadsTo(path, entries_);
}

bool WantedPaths::leadsTo(std::string_view path, const std::set<std::string, std::less<>>& paths) const {
  const std::string below = std::string(path) + "/";
  const auto next = paths.lower_bound(below);
  return next != paths.end() && next->starts_with(below);
}

Packer::Packer(fs::path project, fs::path staging, const PackSettings& settings)
    : project_(std::move(project)),
      staging_(std::move(staging)),
      settings_(settings),
      appTgzOptions_{.mtimeCeiling = settings.mtimeCeiling} {}

Packer::~Packer() = default;

std::unique_ptr<Packer> Packer::Plan(const fs::path& project, const fs::path& staging, const fs::path& workingDir,
                                     const PackSettings& settings) {
  auto packer = std::unique_ptr<Packer>(new Packer(project, staging, settings));
  const fs::path manifestPath = project / "manifest";
  // Whatever cannot be read now is read again by the walk, which then fails as it should; a named pipe or
  // a device is never opened here, where it could block.
  std::error_code error;
  auto contents = fs::is_regular_file(manifestPath, error) ? vardoutil::ReadWholeFile(manifestPath)
                                                           : util::Fail("not a regular file");
  auto document = contents ? vardopack::ReadIni(*contents) : std::unexpected(contents.error());
  vardopack::Manifest manifest(
      document ? std::make_unique<vardopack::IniDocument>(std::move(*document)) : std::make_unique<vardopack::IniDocument>(),
      manifestPath);
  const auto status = vardoutil::LstatPath(manifestPath);
  if (contents && status && status->kind == FileKind::kRegular) {
    packer->manifest_ = {.contents = std::move(*contents), .mode = status->mode & 0777};
    packer->manifestReadEarly_ = true;
  }
  packer->planStaging(manifest);
  packer->planPackage(workingDir, document ? manifest.Get("appname") : std::string());
  return packer;
}

// The payload streams when it is a plain directory, app/ or, without one, bin/; anything else is staged
// and packed from the copy as it is. The checks' UI directory files are staged, and so are the UI
// directories that app.tgz takes from the copy: those that are not one of app/'s own entries.
void Packer::planStaging(vardopack::Manifest& manifest) {
  for (const std::string_view name : kStagedEntries) wanted_.AddTree(std::string(name));
  if (isKind(project_ / "app", FileKind::kDirectory)) {
    payloadRoot_ = "app";
    payload_ = vardopack::AppTgzStream::Payload::kAppEntries;
    wanted_.AddEntry("app");
  } else if (vardoutil::IsFileExist(project_ / "app")) {
    wanted_.AddTree("app");
  } else if (isKind(project_ / "bin", FileKind::kDirectory)) {
    payloadRoot_ = "bin";
    payload_ = vardopack::AppTgzStream::Payload::kBin;
  } else {
    wanted_.AddTree("bin");
  }
  const std::string base = vardoutil::IsFileExist(project_ / "app") ? "app" : "";
  const std::string appname = manifest.Get("appname");
  const std::string uidir = manifest.Get("desktop_uidir");
  for (const std::string& name : desktopUIDirs(uidir, appname)) {
    if (vardopack::IsInsideUiBase(name)) wanted_.AddEntry(joinedPath(base, cleanedName(name) + "/config"));
  }
  for (const vardopack::desktopUiDirInfo& info : vardopack::parseDesktopUiDir(uidir, appname)) {
    if (!vardopack::IsInsideUiBase(info.uiDirName)) continue;
    const std::string dir = joinedPath(base, cleanedName(info.uiDirName));
    const bool handed = payloadRoot_ == "app" && dir != "app" && dir.find('/', 4) == std::string::npos;
    if (uidir.empty() || handed) {
      wanted_.AddEntry(dir + "/config");
    } else {
      wanted_.AddTree(dir);
    }
  }
}

void Packer::planPackage(const fs::path& workingDir, const std::string& appname) {
  appTgzMode_ = newFileMode(staging_);
  if (vardopack::kAppNamePattern.MatchString(appname)) {
    appname_ = appname;
    auto package = vardopack::StreamedPackage::Create(workingDir / vardoutil::PathFromText(appname + ".ozb"));
    if (package) {
      package_ = std::move(*package);
    } else {
      packageState_ = std::unexpected(package.error());
    }
  } else {
    // The checks refuse this manifest before anything is packed.
    packageState_ = util::Fail("the manifest changed during the build");
  }
  util::ByteSink* out = package_.get();
  if (!out) {
    discard_ = std::make_unique<DiscardSink>();
    out = discard_.get();
  }
  appTgz_ = std::make_unique<vardopack::AppTgzStream>(*out, payload_, appTgzOptions_);
}

vardoutil::CopyOptions Packer::copyOptions(vardoutil::ByteProgress* progress) const {
  vardoutil::CopyOptions options{.progress = progress, .leaveOut = {staging_}};
  if (package_) options.leaveOut.push_back(package_->TemporaryPath());
  return options;
}

util::Result<> Packer::ReadProject(vardoutil::ByteProgress* progress) {
  const vardoutil::CopyOptions options = copyOptions(progress);
  TRY(vardoutil::CopyDir(project_, staging_, *this, options));
  std::set<std::string, std::less<>> done;
  for (;;) {
    std::vector<std::string> pending;
    for (const std::string& tree : wanted_.Trees()) {
      if (!done.contains(tree)) pending.push_back(tree);
    }
    if (pending.empty()) return {};
    for (const std::string& tree : pending) {
      done.insert(tree);
      TRY(catchUp(tree, options));
    }
  }
}

// Copies path into the staging directory unless it is there, or reached there through a staged link,
// with the directories on its way as they are in the project. A link on the way is copied as a link, and
// what it leads to is then wanted in turn.
util::Result<> Packer::catchUp(const std::string& path, const vardoutil::CopyOptions& options) {
  for (std::size_t slash = path.find('/');; slash = path.find('/', slash + 1)) {
    const std::string name = path.substr(0, slash);
    const bool last = slash == std::string::npos;
    const fs::path inCopy = staging_ / vardoutil::PathFromText(name);
    const fs::path inProject = project_ / vardoutil::PathFromText(name);
    if (const auto there = vardoutil::LstatPath(inCopy)) {
      if (last || there->kind != FileKind::kDirectory) return {};
      continue;
    }
    const auto status = vardoutil::LstatPath(inProject);
    if (!status) return {};
    if (status->kind == FileKind::kSymlink) {
      TRY_ASSIGN(const std::string target, vardoutil::ReadLinkTarget(inProject));
      std::error_code error;
      fs::create_symlink(vardoutil::PathFromText(target), inCopy, error);
      if (error) return util::Fail(vardoutil::OperationError("symlink", target + " " + vardoutil::PathText(inCopy), error));
      LinkCopied(name, target);
      return {};
    }
    if (status->kind == FileKind::kDirectory && last) {
      CopyAll all(*this, name);
      return vardoutil::CopyDir(inProject, inCopy, all, options);
    }
    if (last) {
      TRY(vardoutil::CopyFile(inProject, inCopy));
      if (options.progress) options.progress->done += status->size;
      return {};
    }
    if (status->kind != FileKind::kDirectory) return {};
    TRY(vardoutil::MakeDir(inCopy, static_cast<fs::perms>(status->mode & 01777)));
    std::error_code ignored;
    fs::permissions(inCopy, static_cast<fs::perms>(status->mode & 01777), ignored);
  }
}

std::uint64_t Packer::BytesToRead() const {
  std::vector<fs::path> paths;
  if (!payloadRoot_.empty()) paths.push_back(project_ / payloadRoot_);
  for (const std::string& tree : wanted_.Trees()) paths.push_back(project_ / vardoutil::PathFromText(tree));
  return vardoutil::RegularFileBytes(paths);
}

vardoutil::EntryRoute Packer::Route(std::string_view path, FileKind) {
  vardoutil::EntryRoute route{.copy = wanted_.Wants(path), .hand = false};
  if (payloadRoot_ == "app") route.hand = path.starts_with("app/");
  if (payloadRoot_ == "bin") route.hand = path == "bin" || path.starts_with("bin/");
  return route;
}

const vardoutil::EarlyFile* Packer::ReadBefore(std::string_view path) {
  return manifestReadEarly_ && path == "manifest" ? &manifest_ : nullptr;
}

void Packer::Entry(const vardoutil::HandedEntry& entry) {
  vardoutil::HandedEntry member = entry;
  // app/'s entries are app.tgz's top level; bin/ keeps its own name.
  if (payloadRoot_ == "app") member.path.erase(0, 4);
  appTgz_->Add(member, nowSeconds());
}

void Packer::Contents(std::string_view bytes) { appTgz_->Contents(bytes); }

// What a staged link leads to inside the project must be in the staging directory too, where the link
// now resolves; a link that leads out of the project, or is absolute, leads where it always did.
void Packer::LinkCopied(std::string_view path, std::string_view target) {
  const fs::path written = vardoutil::PathFromText(target);
  if (target.empty() || written.has_root_directory() || written.has_root_name()) return;
  const std::size_t slash = path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  const std::string resolved = cleanedName(joinedPath(dir, target));
  if (resolved == ".." || resolved.starts_with("../")) return;
  wanted_.AddTree(resolved);
}

util::Result<std::string> Packer::Pack(vardopack::Manifest& manifest) {
  const std::string appname = manifest.Get("appname");
  TRY(appTgz_->Finish(manifest, staging_));
  const auto failed = [&](const util::Error& error) {
    return util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(staging_), error));
  };
  if (!packageState_) return failed(packageState_.error());
  if (appname != appname_) return failed(util::Error("the manifest changed during the build"));
  std::int64_t mtime = nowSeconds();
  if (settings_.mtimeCeiling) mtime = std::min(mtime, *settings_.mtimeCeiling);
  vardoutil::TgzWriteOptions options;
  options.mtimeCeiling = settings_.mtimeCeiling;
  options.progress = settings_.progress ? settings_.progress->Begin(Phase::kPackage) : nullptr;
  if (auto written = package_->Finish(staging_, appTgzMode_, mtime, options); !written) return failed(written.error());
  return util::Format("%s.ozb", appname);
}

}  // namespace cmd::build
