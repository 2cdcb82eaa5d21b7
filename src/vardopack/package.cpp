// The package file <appname>.ozb: app.tgz and the project's other top-level members in one gzip-compressed tar.
#include "vardopack/package.h"

#include <string>
#include <vector>

#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/cleanup/temp_beside.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/put_in_place.h"
#include "vardoutil/tgz/staged_tar.h"

namespace vardopack {

namespace fs = std::filesystem;

StreamedPackage::StreamedPackage(vardoutil::RemoveOnExit temp, vardoutil::OsFile file,
                                 const vardoutil::GzipOptions& options)
    : temp_(std::move(temp)), file_(std::move(file)), tgz_(file_, options) {}

StreamedPackage::~StreamedPackage() = default;

util::Result<std::unique_ptr<StreamedPackage>> StreamedPackage::Create(const fs::path& output,
                                                                       const vardoutil::GzipOptions& options) {
  TRY_ASSIGN(vardoutil::RemoveOnExit temp, vardoutil::CreateTempBeside(output));
  TRY_ASSIGN(vardoutil::OsFile file, vardoutil::OsFile::Create(temp.Path()));
  auto package = std::unique_ptr<StreamedPackage>(new StreamedPackage(std::move(temp), std::move(file), options));
  package->output_ = output;
  return package;
}

util::Result<> StreamedPackage::Write(std::string_view bytes) {
  if (state_) state_ = tgz_.Write(bytes);
  return {};
}

util::Result<> StreamedPackage::Finish(const fs::path& stagingDir, const std::vector<Member>& members,
                                       std::uint32_t appTgzMode, std::int64_t appTgzMtime,
                                       const vardoutil::TgzWriteOptions& options) {
  TRY(state_);
  TRY(tgz_.EndLeadingEntry({.name = std::string(kAppTgz), .mode = appTgzMode, .mtime = appTgzMtime}));
  if (options.progress) {
    for (const Member& member : members) options.progress->total += vardoutil::StagedBytes(stagingDir, *member.tree);
  }
  vardoutil::TarWriter tar(tgz_.Rest());
  util::Result<> result;
  for (const Member& member : members) {
    result = vardoutil::WriteStagedTree(tar, stagingDir, *member.tree, member.name, options);
    if (!result) break;
  }
  for (util::Result<> step : {tar.Close(), tgz_.Close(), file_.Close()}) {
    if (result && !step) result = std::move(step);
  }
  TRY(result);
  return vardoutil::SyncFile(temp_.Path());
}

// The file under the package's name, then that name on the disk. Once renamed, the package is in place
// and the previous one gone: a failure to sync its directory cannot undo that, so it is not a failure of
// the build.
util::Result<> StreamedPackage::PutInPlace() {
  TRY(temp_.Keep([&] { return vardoutil::RenameReplacing(temp_.Path(), output_); }));
  (void)vardoutil::SyncDirectory(output_.parent_path());
  return {};
}

}  // namespace vardopack
