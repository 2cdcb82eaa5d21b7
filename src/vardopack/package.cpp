// The package file <appname>.ozb: the staged project's top-level members in one gzip-compressed tar.
#include "vardopack/package.h"

#include <string>
#include <vector>

#include "util/format.h"
#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/cleanup/unique_entry.h"
#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/put_in_place.h"
#include "vardoutil/fs/status.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;

// A new file beside the package, <package>.<n>.tmp, so that two builds writing the same package cannot
// interleave their bytes. It goes again unless it becomes the package.
util::Result<vardoutil::RemoveOnExit> createTempBeside(const fs::path& target) {
  const auto nameFor = [&](std::uint64_t) {
    fs::path candidate = target;
    candidate += "." + std::to_string(vardoutil::RandomBelow(1000000000ULL)) + ".tmp";
    return candidate;
  };
  TRY_ASSIGN(vardoutil::RemoveOnExit temp, vardoutil::MakeUniqueEntry(nameFor, 1000, vardoutil::CreateNewFile));
  if (!temp.Owns()) return util::Fail(util::Format("open %s: too many names taken", vardoutil::PathText(target)));
  return temp;
}

std::vector<fs::path> packageMembers(const fs::path& stagingDir) {
  std::vector<fs::path> members;
  for (const std::string_view name : kPackageMembers) {
    const fs::path member = stagingDir / vardoutil::PathFromText(name);
    if (vardoutil::IsFileExist(member)) members.push_back(member);
  }
  return members;
}

}  // namespace

util::Result<> WritePackage(const fs::path& stagingDir, const fs::path& output,
                            const vardoutil::TgzWriteOptions& options) {
  const std::vector<fs::path> members = packageMembers(stagingDir);
  TRY_ASSIGN(vardoutil::RemoveOnExit temp, createTempBeside(output));
  TRY(vardoutil::CompressMultipleToTgz(temp.Path(), members, options));
  TRY(vardoutil::SyncFile(temp.Path()));
  TRY(temp.Keep([&] { return vardoutil::RenameReplacing(temp.Path(), output); }));
  return vardoutil::SyncDirectory(output.parent_path());
}

}  // namespace vardopack
