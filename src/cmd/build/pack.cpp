// The last step of a build: the inner archive, then <appname>.ozb in the output directory.
#include "cmd/build/pack.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "util/format.h"
#include "util/text.h"
#include "vardopack/app_tgz.h"
#include "vardoutil/compress.h"
#include "vardoutil/exclusive.h"
#include "vardoutil/fs.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

// The package's top-level members, in the order they are stored.
constexpr const char* kPackageMembers[] = {"app.tgz",      "LICENSE",  "cmd",    "config", "ICON.PNG",
                                           "ICON_256.PNG", "manifest", "wizard", "i18n"};

// A new file beside the package, so that the package appears complete or not at all and two builds
// writing the same package cannot interleave their bytes.
util::Result<fs::path> createTempBeside(const fs::path& target) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate = target;
    candidate += "." + std::to_string(random() % 1000000000ULL) + ".tmp";
    TRY_ASSIGN(const bool created, vardoutil::CreateNewFile(candidate));
    if (created) return candidate;
  }
  return util::Fail(util::Format("open %s: too many names taken", target.string()));
}

util::Result<> writePackage(const fs::path& output, const std::vector<fs::path>& members) {
  TRY_ASSIGN(const fs::path temp, createTempBeside(output));
  auto written = vardoutil::CompressMultipleToTgz(temp, members);
  if (written) {
    std::error_code error;
    fs::rename(temp, output, error);
    if (!error) return {};
    written =
        util::Fail(util::Format("rename %s %s: %s", temp.string(), output.string(), util::ReasonText(error.message())));
  }
  std::error_code ignored;
  fs::remove(temp, ignored);
  return written;
}

}  // namespace

util::Result<> pack(vardopack::Manifest& manifest, const fs::path& stagingDir, const fs::path& outputDir) {
  const std::string appname = manifest.Get("appname");
  TRY_ASSIGN(const vardopack::AppTgzOutcome outcome, vardopack::PackAppTgzWithDelAppTgz(manifest, stagingDir));
  if (outcome == vardopack::AppTgzOutcome::kKeptExisting) {
    std::fputs("app.tgz exist, no need compress it, go ahead\n", stdout);
  }
  if (vardoutil::IsFileExist(stagingDir / "app")) vardoutil::RemoveTree(stagingDir / "app");

  std::vector<fs::path> members;
  for (const char* name : kPackageMembers) {
    if (vardoutil::IsFileExist(stagingDir / name)) members.push_back(stagingDir / name);
  }
  const std::string file_name = util::Format("%s.ozb", appname);
  if (auto written = writePackage(outputDir / file_name, members); !written) {
    return util::Fail(util::Format("compress %s file error : %w", stagingDir.string(), written.error()));
  }
  std::fputs(
      util::Format("Packing successfully. The output file %s can be found in the working directory.\n", file_name)
          .c_str(),
      stdout);
  return {};
}

}  // namespace cmd::build
