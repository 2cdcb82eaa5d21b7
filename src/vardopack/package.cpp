// The package file <appname>.ozb: the staged project's top-level members in one gzip-compressed tar.
#include "vardopack/package.h"

#include <span>
#include <string>
#include <vector>

#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/cleanup/temp_beside.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/put_in_place.h"
#include "vardoutil/fs/status.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> packageMembers(const fs::path& stagingDir, std::size_t first) {
  std::vector<fs::path> members;
  for (const std::string_view name : std::span(kPackageMembers).subspan(first)) {
    const fs::path member = stagingDir / vardoutil::PathFromText(name);
    if (vardoutil::IsFileExist(member)) members.push_back(member);
  }
  return members;
}

// The finished temporary file on the disk, then under the package's name, then that name on the disk.
util::Result<> putInPlace(vardoutil::RemoveOnExit& temp, const fs::path& output) {
  TRY(vardoutil::SyncFile(temp.Path()));
  TRY(temp.Keep([&] { return vardoutil::RenameReplacing(temp.Path(), output); }));
  return vardoutil::SyncDirectory(output.parent_path());
}

}  // namespace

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

util::Result<> StreamedPackage::Finish(const fs::path& stagingDir, std::uint32_t appTgzMode, std::int64_t appTgzMtime,
                                       const vardoutil::TgzWriteOptions& options) {
  TRY(state_);
  TRY(tgz_.EndLeadingEntry(
      {.name = std::string(kPackageMembers.front()), .mode = appTgzMode, .mtime = appTgzMtime}));
  const std::vector<fs::path> members = packageMembers(stagingDir, 1);
  if (options.progress) options.progress->total = vardoutil::RegularFileBytes(members);
  vardoutil::TarWriter tar(tgz_.Rest());
  util::Result<> result = vardoutil::WriteTarEntries(tar, members, options);
  for (util::Result<> step : {tar.Close(), tgz_.Close(), file_.Close()}) {
    if (result && !step) result = std::move(step);
  }
  TRY(result);
  return putInPlace(temp_, output_);
}

}  // namespace vardopack
