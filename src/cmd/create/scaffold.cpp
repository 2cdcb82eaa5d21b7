// Scaffolding a project from a sample.
#include "cmd/create/scaffold.h"

#include <array>
#include <string>
#include <system_error>
#include <utility>

#include "resources/resources.h"
#include "util/format.h"
#include "util/text.h"
#include "vardopack/manifest.h"
#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/cleanup/unique_entry.h"
#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/put_in_place.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/status.h"
#include "vardoutil/tgz/buffered_reader.h"
#include "vardoutil/tgz/extract.h"
#include "vardoutil/tgz/gzip_reader.h"
#include "vardoutil/tgz/memory_reader.h"
#include "vardoutil/tgz/tar_reader.h"

namespace cmd::create {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> kNativeFiles = {"config/resource", "config/privilege"};
constexpr std::array<std::string_view, 4> kDockerFiles = {"config/resource", "config/privilege",
                                                          "app/docker/docker-compose.yaml", "cmd/main"};

// The second text must match the directory inside the archive, since create moves that directory
// out of the unpacked tree to make the project.
const Sample kNativeUi{"Mainland/native-ui-application-sample.tgz", "native-ui-application-sample", true,
                       kNativeFiles};
const Sample kNative{"Mainland/native-application-sample.tgz", "native-application-sample", false, kNativeFiles};
const Sample kDockerUi{"Mainland/docker-ui-application-sample.tgz", "docker-ui-application-sample", true,
                       kDockerFiles};
const Sample kDocker{"Mainland/docker-application-sample.tgz", "docker-application-sample", false, kDockerFiles};

// A "/"-separated project path below dir, with the host's separators.
fs::path below(const fs::path& dir, std::string_view relative) {
  return dir / vardoutil::PathFromText(relative).make_preferred();
}

// A new directory of our own in dir; hidden, so that a run that ends early leaves no project-like name.
// It goes with everything in it however the run ends.
util::Result<vardoutil::RemoveOnExit> makePrivateDir(const fs::path& dir) {
  // The attempt number is ignored, as every call draws a fresh random name.
  const auto nameFor = [&](std::uint64_t) {
    return dir / vardoutil::PathFromText(util::Format(".ostrel-create-%d", vardoutil::RandomBelow(1000000000)));
  };
  TRY_ASSIGN(vardoutil::RemoveOnExit made, vardoutil::MakeUniqueEntry(nameFor, 100, vardoutil::CreatePrivateDir));
  // Running out of names comes back as an object that owns nothing, not as an error, so it needs
  // its own check.
  if (!made.Owns()) return util::Fail(util::Format("mkdir in %s: no unused name found", vardoutil::PathText(dir)));
  return made;
}

// Moves the unpacked sample from to the project's place to, never replacing anything there, an empty
// directory included; the message names shownFrom as the source. The project goes again unless it is
// kept once it is filled in.
util::Result<vardoutil::RemoveOnExit> placeProject(const fs::path& from, const fs::path& to,
                                                   const fs::path& shownFrom) {
  return vardoutil::RemoveOnExit::Make(to, [&]() -> util::Result<bool> {
    if (const std::error_code error = vardoutil::RenameNoReplace(from, to); error) {
      return util::Fail(vardoutil::PathError("rename", shownFrom, to, error));
    }
    return true;
  });
}

// Replaces from left to right and does not search the inserted text again. With "a{appname}b" and
// "x", the match at 1 appends "a" and "x", 10 characters are dropped, and the remaining "b" is
// appended after the loop. from must not be empty: it would match at 0 forever.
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

// The comparison is exact, so the caller lower-cases the name first; anything but "docker" selects
// a native sample.
const Sample& SelectSample(std::string_view templateName, bool withoutUi) {
  if (templateName == "docker") return withoutUi ? kDocker : kDockerUi;
  return withoutUi ? kNative : kNativeUi;
}

util::Result<> create(std::string_view appName, std::string_view templateName, bool withoutUi) {
  const Sample& sample = SelectSample(templateName, withoutUi);
  // The archive is opened before any directory is made, so a failure up to here leaves nothing on
  // disk to remove. Each reader draws on the one declared before it, and all of them must stay in
  // scope until extraction ends.
  TRY_ASSIGN(const std::string_view archive, resources::Resources().Open(sample.archivePath));
  vardoutil::MemoryReader memory(archive);
  vardoutil::BufferedReader buffered(memory);
  TRY_ASSIGN(auto gzip, vardoutil::GzipReader::Open(buffered));
  vardoutil::TarReader tar(*gzip);

  std::error_code error;
  const fs::path workDir = fs::current_path(error);
  if (error) return util::Fail(util::Format("getwd: %s", util::ReasonText(error.message())));

  // Made inside the working directory, so the project's later move is a rename between neighbours.
  // The sample is unpacked here first, which means a broken extraction never shows under the
  // application's name.
  TRY_ASSIGN(const vardoutil::RemoveOnExit unpackDir, makePrivateDir(workDir));
  TRY(vardoutil::ExtractTarGzByReader(tar, unpackDir.Path()));

  const fs::path appDir = workDir / vardoutil::PathFromText(appName);
  // The message gets a source path directly under the working directory, which keeps the random
  // private name out of what the user reads.
  TRY_ASSIGN(vardoutil::RemoveOnExit project,
             placeProject(unpackDir.Path() / sample.directory, appDir, workDir / sample.directory));
  TRY(FillProject(appDir, appName, sample));
  // Keep comes last: a failure in FillProject returns while project still owns the directory, so a
  // half-filled project is removed.
  return project.Keep();
}

// The manifest is parsed before the placeholder files are filled and saved after them, so a
// failure in any of these returns before SaveToFile.
util::Result<> FillProject(const fs::path& appDir, std::string_view appName, const Sample& sample) {
  TRY_ASSIGN(vardopack::Manifest manifest, vardopack::ParseManifest(appDir / "manifest"));
  manifest.Set("appname", appName);
  manifest.Set("source", "thirdparty");
  // The UI config is handled here and not in placeholderFiles, because the samples with and
  // without a UI share those lists. For "demo" the launch name becomes "demo.Application".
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
  // A sample need not contain every listed file; a missing one counts as success and is not
  // created.
  if (!vardoutil::IsFileExist(path)) return {};
  // The whole text is read into memory before Create opens the same path for writing.
  TRY_ASSIGN(const std::string text, vardoutil::ReadWholeFile(path));
  TRY_ASSIGN(vardoutil::OsFile file, vardoutil::OsFile::Create(path));
  TRY(file.Write(replaceAll(text, "{appname}", appName)));
  // The result of Close is passed on, so an error reported only at closing still fails the
  // command.
  return file.Close();
}

}  // namespace cmd::create
