// The one reading of a project: the plan, what goes into the staging directory, the payload streamed into
// app.tgz, and the package those end in.
#include "cmd/build/packer.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "util/format.h"
#include "util/output.h"
#include "vardopack/desktop_ui.h"
#include "vardopack/ini_reader.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/status.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;
using vardoutil::FileKind;
using vardoutil::Located;

// app.tgz's bits in the package: those of a file made under the usual umask, whatever the builder's.
constexpr std::uint32_t kAppTgzMode = 0644;

// Takes app.tgz when no package can be written: the archive is still built, so that what fails in it is
// reported before the package's own failure, as the order of the steps has it.
class DiscardSink final : public util::ByteSink {
 public:
  util::Result<> Write(std::string_view) override { return {}; }
};

// The manifest's copy in the staging directory, and its contents kept for the plan.
class ManifestSink final : public vardoutil::WalkSink {
 public:
  explicit ManifestSink(const fs::path& staging) : staged_(staging, "manifest") {}
  util::Result<> Entry(const vardoutil::WalkedEntry& entry) override { return staged_.Entry(entry); }
  util::Result<> Contents(std::string_view bytes) override {
    contents_.append(bytes);
    return staged_.Contents(bytes);
  }
  vardoutil::StagingSink& Staged() { return staged_; }
  const std::string& Read() const { return contents_; }

 private:
  vardoutil::StagingSink staged_;
  std::string contents_;
};

bool isPackageMember(std::string_view name) {
  return name != vardopack::kAppTgz &&
         std::find(vardopack::kPackageMembers.begin(), vardopack::kPackageMembers.end(), name) !=
             vardopack::kPackageMembers.end();
}

std::string lastName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The prefixes of a "/"-separated path, shortest first, the path itself last.
std::vector<std::string> prefixesOf(const std::string& path) {
  std::vector<std::string> prefixes;
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    prefixes.push_back(path.substr(0, slash));
  }
  prefixes.push_back(path);
  return prefixes;
}

// What the archives say of an entry that is not there, named where the staging directory would hold it.
util::Error missingMember(const fs::path& staging, const std::string& path, Located::End end) {
  const int error = end == Located::End::kNotDirectory ? ENOTDIR : ENOENT;
  return vardoutil::PathError("lstat", vardoutil::StagedPath(staging, path), vardoutil::ErrnoCode(error));
}

// Opens the directory a located entry is.
util::Result<std::unique_ptr<vardoutil::TreeHost::Directory>> openLocated(vardoutil::TreeHost& host,
                                                                          Located& located) {
  vardoutil::EntryStatus status;
  return host.OpenDirectory(*located.parent, located.entry, status);
}

}  // namespace

Packer::Packer(fs::path project, fs::path staging, fs::path workingDir, const PackSettings& settings,
               vardoutil::TreeHost& host)
    : project_(std::move(project)),
      staging_(std::move(staging)),
      workingDir_(std::move(workingDir)),
      settings_(settings),
      appTgzOptions_{.mtimeCeiling = settings.mtimeCeiling},
      host_(host) {}

Packer::~Packer() = default;

void Packer::holdLinkFault(util::Result<> step) {
  if (linkFault_ && !step) linkFault_ = std::move(step);
}

// Found, missing or not a directory on the way. A link that leads outside, or links that never end, are
// held until the reading is done, as the checks' own failure, and count as missing meanwhile; any other
// failure is the reading's.
util::Result<Located> Packer::locate(const std::string& path, vardoutil::FollowLast follow) {
  auto located = vardoutil::Locate(host_, *top_, path, follow);
  if (located || !vardoutil::IsLinkFault(located.error())) return located;
  holdLinkFault(util::Fail(located.error()));
  return Located{};
}

util::Result<> Packer::Plan() {
  TRY_ASSIGN(top_, host_.OpenTop(project_));
  const vardoutil::WalkOptions options{.progress = nullptr, .leaveOut = {staging_}};
  vardoutil::Walker walker(host_, options);
  TRY_ASSIGN(const std::string contents, readManifest(walker));
  // What does not read as a manifest is the checks' to report; the plan then knows no keys.
  auto document = vardopack::ReadIni(contents);
  vardopack::Manifest manifest(document ? std::make_unique<vardopack::IniDocument>(std::move(*document))
                                        : std::make_unique<vardopack::IniDocument>(),
                               staging_ / "manifest");
  appname_ = manifest.Get("appname");
  TRY_ASSIGN(Located app, locate("app", vardoutil::FollowLast::kYes));
  const bool appExists = app.end == Located::End::kFound;
  appAtTop_ = appExists && app.path == "app";
  TRY_ASSIGN(const std::set<std::string> appEntries, namesIn(app));
  plan_ = MakePlan(manifest, appExists, [&](std::string_view name) { return appEntries.contains(std::string(name)); });
  return {};
}

// The names of the entries of a located directory; none for anything else.
util::Result<std::set<std::string>> Packer::namesIn(Located& located) {
  std::set<std::string> names;
  if (located.end != Located::End::kFound || located.status.kind != FileKind::kDirectory) return names;
  TRY_ASSIGN(const auto directory, openLocated(host_, located));
  TRY_ASSIGN(const std::vector<vardoutil::ListedEntry> entries, host_.List(*directory));
  for (const vardoutil::ListedEntry& entry : entries) names.insert(entry.name);
  return names;
}

// The manifest is read first, once: the plan is made from it, the checks read the copy, and the package
// takes that copy with the digest recorded in it. Through a link it is still copied as a file, so that the
// digest is recorded in a file of the staging directory and reaches the package.
util::Result<std::string> Packer::readManifest(vardoutil::Walker& walker) {
  TRY_ASSIGN(Located manifest, locate("manifest", vardoutil::FollowLast::kYes));
  if (manifest.end != Located::End::kFound || manifest.status.kind == FileKind::kDirectory) return std::string();
  if (manifest.status.kind != FileKind::kRegular) {
    return util::Fail(vardoutil::NotRegularFile(host_.PathOf(*manifest.parent, manifest.entry), manifest.status.kind));
  }
  ManifestSink sink(staging_);
  TRY(walker.ReadFile(*manifest.parent, manifest.entry, "manifest", sink));
  TRY_ASSIGN(trees_["manifest"], sink.Staged().Finish());
  return sink.Read();
}

std::uint64_t Packer::BytesToRead() {
  vardoutil::ByteProgress sized;
  vardoutil::Walker walker(host_, {.progress = &sized, .leaveOut = {staging_}});
  if (const auto entries = host_.List(*top_)) {
    for (const vardoutil::ListedEntry& entry : *entries) {
      if (isPackageMember(entry.name)) (void)walker.WalkEntry(*top_, entry, entry.name, vardoutil::WalkMode::kSize, nullptr);
    }
  }
  (void)walkPayload(walker, vardoutil::WalkMode::kSize, nullptr);
  return sized.total;
}

util::Result<> Packer::Stage(vardoutil::ByteProgress* progress) {
  vardoutil::Walker walker(host_, {.progress = progress, .leaveOut = {staging_}});
  TRY_ASSIGN(const std::vector<vardoutil::ListedEntry> entries, host_.List(*top_));
  for (const vardoutil::ListedEntry& entry : entries) {
    if (walker.LeftOut(*top_, entry)) continue;
    TRY(stageMember(walker, entry));
  }
  for (const std::string& dir : plan_.uiDirs) TRY(stageUiDir(walker, dir));
  for (const auto& [path, read] : plan_.checked) TRY(stageChecked(walker, path, read));
  return linkFault_;
}

// A member of the package is read into the staging directory; the payload waits for the checks; everything
// else at the top is only visited.
util::Result<> Packer::stageMember(vardoutil::Walker& walker, const vardoutil::ListedEntry& entry) {
  const std::string& name = entry.name;
  if (trees_.contains(name)) return {};
  if (isPackageMember(name)) {
    vardoutil::StagingSink sink(staging_, name);
    TRY(walker.WalkEntry(*top_, entry, name, vardoutil::WalkMode::kRead, &sink));
    TRY_ASSIGN(trees_[name], sink.Finish());
    return {};
  }
  const bool payload = plan_.appPayload ? name == "app" && appAtTop_ : name == "bin";
  if (payload) return {};
  return walker.WalkEntry(*top_, entry, name, vardoutil::WalkMode::kVisit, nullptr);
}

// A UI directory app.tgz takes from the project: reached through the links on its way, itself as it is.
util::Result<> Packer::stageUiDir(vardoutil::Walker& walker, const std::string& dir) {
  TRY_ASSIGN(Located located, locate(dir, vardoutil::FollowLast::kNo));
  uiDirs_[dir] = {located.end, located.path};
  if (located.end != Located::End::kFound) return {};
  if (trees_.contains(located.path)) return {};
  // Inside a tree already read (a member's directory, without app/): the record has it.
  for (const auto& [place, tree] : trees_) {
    if (auto subtree = vardoutil::StagedSubtree(tree, located.path)) {
      trees_[located.path] = std::move(*subtree);
      return {};
    }
  }
  vardoutil::StagingSink sink(staging_, located.path);
  TRY(walker.WalkEntry(*located.parent, located.entry, located.path, vardoutil::WalkMode::kRead, &sink));
  TRY_ASSIGN(trees_[located.path], sink.Finish());
  return {};
}

// The staging directory gets, at the path's own place, what the project has there once its links are
// resolved: each directory on the way, and at the end the file's contents when the checks read it, or
// else an empty file or directory that only says it is there. Only regular files are read.
util::Result<> Packer::stageChecked(vardoutil::Walker& walker, const std::string& path, bool read) {
  for (const std::string& prefix : prefixesOf(path)) {
    TRY_ASSIGN(Located located, locate(prefix, vardoutil::FollowLast::kYes));
    if (located.end != Located::End::kFound) return {};
    const bool last = prefix == path;
    if (last) present_.insert(path);
    const fs::path staged = vardoutil::StagedPath(staging_, prefix);
    const FileKind kind = located.status.kind;
    if (kind == FileKind::kDirectory) {
      TRY(vardoutil::MakeDir(staged, fs::perms::owner_all));
      continue;
    }
    // A file the walk of a member already read is the same file.
    if (vardoutil::LstatPath(staged)) return {};
    if (!(last && read)) {
      TRY(vardoutil::CreateNewFile(staged));
      return {};
    }
    if (kind != FileKind::kRegular) {
      return util::Fail(vardoutil::NotRegularFile(host_.PathOf(*located.parent, located.entry), kind));
    }
    vardoutil::StagingSink sink(staging_, prefix);
    TRY(walker.ReadFile(*located.parent, located.entry, prefix, sink));
    TRY(sink.Finish());
    return {};
  }
  return {};
}

util::Result<> Packer::walkPayload(vardoutil::Walker& walker, vardoutil::WalkMode mode, vardoutil::WalkSink* sink) {
  if (!plan_.appPayload) {
    TRY_ASSIGN(Located bin, locate("bin", vardoutil::FollowLast::kNo));
    payloadEnd_ = bin.end;
    if (bin.end != Located::End::kFound) return {};
    return walker.WalkEntry(*bin.parent, bin.entry, "bin", mode, sink);
  }
  TRY_ASSIGN(Located app, locate("app", vardoutil::FollowLast::kYes));
  if (app.end != Located::End::kFound || app.status.kind != FileKind::kDirectory) return {};
  TRY_ASSIGN(const auto directory, openLocated(host_, app));
  return walker.WalkChildren(*directory, "", mode, sink);
}

util::Result<> Packer::CheckAppTgz(vardopack::Manifest& manifest) {
  const bool app = present_.contains("app");
  if (app && vardoutil::EntryTypeOf(staging_ / "app", vardoutil::FollowLinks::kNo) != vardoutil::EntryType::kDirectory) {
    return util::Fail(vardoutil::PathError("open", staging_ / "app", vardoutil::ErrnoCode(ENOTDIR)));
  }
  TRY(vardopack::checkUIConfig(app ? staging_ / "app" : staging_, manifest));
  if (present_.contains(kAppConfig)) {
    return util::Fail(
        "the name config in app.tgz is taken by the project's config: app/config would be lost on install");
  }
  return {};
}

util::Result<> Packer::VisitPayload() {
  vardoutil::Walker walker(host_, {.progress = nullptr, .leaveOut = {staging_}});
  return walkPayload(walker, vardoutil::WalkMode::kVisit, nullptr);
}

// The package's temporary file is made now, beside its place, and left out of the walk should it lie in
// the project; when it cannot be made, app.tgz is still built, into nothing, and the failure waits its turn.
void Packer::createPackage() {
  auto package = vardopack::StreamedPackage::Create(workingDir_ / vardoutil::PathFromText(appname_ + ".ozb"));
  if (package) {
    package_ = std::move(*package);
  } else {
    packageState_ = std::unexpected(package.error());
  }
  util::ByteSink* out = package_.get();
  if (!out) {
    discard_ = std::make_unique<DiscardSink>();
    out = discard_.get();
  }
  appTgz_ = std::make_unique<vardopack::AppTgzStream>(*out, appTgzOptions_);
}

util::Result<> Packer::StreamPayload(vardoutil::ByteProgress* progress) {
  createPackage();
  vardoutil::WalkOptions options{.progress = progress, .leaveOut = {staging_}};
  if (package_) options.leaveOut.push_back(package_->TemporaryPath());
  vardoutil::Walker walker(host_, options);
  return walkPayload(walker, vardoutil::WalkMode::kRead, appTgz_.get());
}

util::Result<std::string> Packer::Pack(vardopack::Manifest& manifest) {
  if (payloadEnd_ != Located::End::kFound) appTgz_->AddMissing(missingMember(staging_, "bin", payloadEnd_));
  if (const auto config = trees_.find("config"); config != trees_.end()) {
    appTgz_->AddStaged(staging_, config->second, "config");
  } else {
    appTgz_->AddMissing(missingMember(staging_, "config", Located::End::kMissing));
  }
  for (const std::string& dir : plan_.uiDirs) {
    const auto& [end, place] = uiDirs_.at(dir);
    if (end == Located::End::kFound) {
      appTgz_->AddStaged(staging_, trees_.at(place), lastName(dir));
    } else {
      appTgz_->AddMissing(missingMember(staging_, dir, end));
    }
  }
  TRY(appTgz_->Finish(manifest, staging_));
  const auto failed = [&](const util::Error& error) {
    return util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(staging_), error));
  };
  if (!packageState_) return failed(packageState_.error());
  std::vector<vardopack::StreamedPackage::Member> members;
  for (const std::string_view name : vardopack::kPackageMembers) {
    const auto tree = trees_.find(name);
    if (tree != trees_.end() && present_.contains(name)) members.push_back({name, &tree->second});
  }
  std::int64_t mtime = vardoutil::NowSeconds();
  if (settings_.mtimeCeiling) mtime = std::min(mtime, *settings_.mtimeCeiling);
  vardoutil::TgzWriteOptions options;
  options.mtimeCeiling = settings_.mtimeCeiling;
  options.progress = settings_.progress ? settings_.progress->Begin(Phase::kPackage) : nullptr;
  if (auto written = package_->Finish(staging_, members, kAppTgzMode, mtime, options); !written) {
    return failed(written.error());
  }
  // A run whose output was lost ends in failure, and a failed run leaves the previous package as it was.
  if (const auto lost = util::StdoutFailure()) return failed(util::Error(util::Format("write error: %w", *lost)));
  if (auto placed = package_->PutInPlace(); !placed) return failed(placed.error());
  return util::Format("%s.ozb", appname_);
}

}  // namespace cmd::build
