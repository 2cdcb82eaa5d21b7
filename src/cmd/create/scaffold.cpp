// Scaffolding a project from a sample.
#include "cmd/create/scaffold.h"

#include <array>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "resources/resources.h"
#include "util/format.h"
#include "util/text.h"
#include "vardopack/manifest.h"
#include "vardoutil/buffered_reader.h"
#include "vardoutil/extract.h"
#include "vardoutil/fs.h"
#include "vardoutil/gzip_reader.h"
#include "vardoutil/memory_reader.h"
#include "vardoutil/os_file.h"
#include "vardoutil/read_file.h"
#include "vardoutil/tar_reader.h"

namespace cmd::create {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> kNativeFiles = {"config/resource", "config/privilege"};
constexpr std::array<std::string_view, 4> kDockerFiles = {"config/resource", "config/privilege",
                                                          "app/docker/docker-compose.yaml", "cmd/main"};

const Sample kNativeUi{"Mainland/native-ui-application-sample.tgz", "native-ui-application-sample", true,
                       kNativeFiles};
const Sample kNative{"Mainland/native-application-sample.tgz", "native-application-sample", false, kNativeFiles};
const Sample kDockerUi{"Mainland/docker-ui-application-sample.tgz", "docker-ui-application-sample", true,
                       kDockerFiles};
const Sample kDocker{"Mainland/docker-application-sample.tgz", "docker-application-sample", false, kDockerFiles};

// A "/"-separated project path below dir, with the host's separators.
fs::path below(const fs::path& dir, std::string_view relative) {
  return dir / fs::path(relative).make_preferred();
}

// Removes a directory tree when the scope ends, unless released; failures to remove are not reported.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(fs::path path) : path_(std::move(path)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  void Release() { path_.clear(); }

 private:
  fs::path path_;
};

// A new directory of our own in dir; hidden, so that an interrupted run leaves no project-like name.
util::Result<fs::path> makePrivateDir(const fs::path& dir) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = dir / util::Format(".ostrel-create-%s", std::to_string(random() % 1000000000));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
    if (error) return util::Fail(util::Format("mkdir %s: %s", vardoutil::PathText(candidate), util::ReasonText(error.message())));
  }
  return util::Fail(util::Format("mkdir in %s: no unused name found", vardoutil::PathText(dir)));
}

// Moves from to to, refusing to replace anything at to, an empty directory included (which a plain rename
// would replace on POSIX hosts). The message names shownFrom as the source.
util::Result<> renameNoReplace(const fs::path& from, const fs::path& to, const fs::path& shownFrom) {
  std::error_code error;
  if (fs::symlink_status(to, error).type() != fs::file_type::not_found) {
    if (!error) error = std::make_error_code(std::errc::file_exists);
  } else {
    error.clear();
    fs::rename(from, to, error);
  }
  if (!error) return {};
  return util::Fail(util::Format("rename %s %s: %s", vardoutil::PathText(shownFrom), vardoutil::PathText(to), util::ReasonText(error.message())));
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
    result.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  result.append(text);
  return result;
}

}  // namespace

const Sample& selectSample(std::string_view templateName, bool withoutUi) {
  if (templateName == "docker") return withoutUi ? kDocker : kDockerUi;
  return withoutUi ? kNative : kNativeUi;
}

util::Result<> create(std::string_view appName, std::string_view templateName, bool withoutUi) {
  const Sample& sample = selectSample(templateName, withoutUi);
  TRY_ASSIGN(const std::string_view archive, resources::Resources().Open(sample.archivePath));
  vardoutil::MemoryReader memory(archive);
  vardoutil::BufferedReader buffered(memory);
  TRY_ASSIGN(auto gzip, vardoutil::GzipReader::Open(buffered));
  vardoutil::TarReader tar(*gzip);

  std::error_code error;
  const fs::path workDir = fs::current_path(error);
  if (error) return util::Fail(util::Format("getwd: %s", util::ReasonText(error.message())));

  TRY_ASSIGN(const fs::path privateDir, makePrivateDir(workDir));
  const RemoveOnExit removePrivateDir(privateDir);
  TRY(vardoutil::ExtractTarGzByReader(tar, privateDir));

  const fs::path appDir = workDir / fs::path(appName);
  TRY(renameNoReplace(privateDir / sample.directory, appDir, workDir / sample.directory));
  RemoveOnExit removeAppDir(appDir);
  TRY(fillProject(appDir, appName, sample));
  removeAppDir.Release();
  return {};
}

util::Result<> fillProject(const fs::path& appDir, std::string_view appName, const Sample& sample) {
  TRY_ASSIGN(vardopack::Manifest manifest, vardopack::ParseManifest(appDir / "manifest"));
  manifest.Set("appname", appName);
  manifest.Set("source", "thirdparty");
  if (sample.withUi) {
    TRY(replaceAppName(below(appDir, "app/ui/config"), appName));
    // The whole value is replaced, so the manifest's own "{appname}" needs no filling.
    manifest.Set("desktop_applaunchname", util::Format("%s.Application", appName));
  }
  for (const std::string_view file : sample.placeholderFiles) {
    TRY(replaceAppName(below(appDir, file), appName));
  }
  return manifest.SaveToFile();
}

util::Result<> replaceAppName(const fs::path& path, std::string_view appName) {
  if (!vardoutil::IsFileExist(path)) return {};
  TRY_ASSIGN(const std::string text, vardoutil::ReadWholeFile(path));
  TRY_ASSIGN(vardoutil::OsFile file, vardoutil::OsFile::Create(path));
  TRY(file.Write(replaceAll(text, "{appname}", appName)));
  return file.Close();
}

}  // namespace cmd::create
