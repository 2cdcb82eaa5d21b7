// The package file <appname>.ozb: the staged project's top-level members in one gzip-compressed tar.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "util/byte_sink.h"
#include "util/error.h"
#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/staged_tree.h"
#include "vardoutil/tgz/compress.h"
#include "vardoutil/tgz/leading_entry_tgz.h"

namespace vardopack {

// The package's top-level members, in the order they are stored; each only when the project has it.
inline constexpr std::string_view kAppTgz = "app.tgz";
inline constexpr std::array<std::string_view, 9> kPackageMembers{
    kAppTgz, "LICENSE", "cmd", "config", "ICON.PNG", "ICON_256.PNG", "manifest", "wizard", "i18n"};

// The package, written while the payload is read: the temporary file beside output is made first, app.tgz
// goes in as the first member as it comes, and Finish adds the other members from the staging directory.
// The package is written in full and to the disk under its temporary name before it takes output's name,
// so that a failed, interrupted or crashed build leaves the previous package or the new one, never a part
// of either; the temporary file goes however the build ends unless it became the package.
class StreamedPackage final : public util::ByteSink {
 public:
  // The temporary file's path is there to be left out of what is read.
  static util::Result<std::unique_ptr<StreamedPackage>> Create(const std::filesystem::path& output,
                                                                const vardoutil::GzipOptions& options = {});
  ~StreamedPackage() override;

  const std::filesystem::path& TemporaryPath() const { return temp_.Path(); }

  // app.tgz's bytes. Never fails: a failure to write the file is kept for Finish, and what comes after
  // it is dropped.
  util::Result<> Write(std::string_view bytes) override;

  // A member after app.tgz: its name and what the staging directory holds of it.
  struct Member {
    std::string_view name;
    const vardoutil::StagedTree* tree;
  };

  // Ends app.tgz with the given bits and time, then writes the members after it and syncs. The failure is
  // the first write's that failed, or that of the archive or the sync.
  util::Result<> Finish(const std::filesystem::path& stagingDir, const std::vector<Member>& members,
                        std::uint32_t appTgzMode, std::int64_t appTgzMtime,
                        const vardoutil::TgzWriteOptions& options = {});
  // The finished package takes the output's name, the previous package's place; a failure means the
  // previous package is still there.
  util::Result<> PutInPlace();

 private:
  StreamedPackage(vardoutil::RemoveOnExit temp, vardoutil::OsFile file, const vardoutil::GzipOptions& options);

  vardoutil::RemoveOnExit temp_;
  std::filesystem::path output_;
  vardoutil::OsFile file_;
  vardoutil::LeadingEntryTgz tgz_;
  util::Result<> state_;
};

}  // namespace vardopack
