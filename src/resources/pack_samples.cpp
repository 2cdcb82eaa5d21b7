// Build-time tool: packs the sample trees into the store's archives. The bytes depend only on the table
// and the files' contents, never on the file system's modes, times or owners, so every host and every
// build gets the same archives.
//
//   ostrel_pack_samples <mode table> <samples dir> <output dir>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "resources/sample_table.h"
#include "util/byte_sink.h"
#include "util/format.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/tgz/gzip_writer.h"
#include "vardoutil/tgz/tar_writer.h"

namespace {

namespace fs = std::filesystem;
using resources::SampleArchive;
using resources::SampleEntry;

util::Result<std::string> packArchive(const SampleArchive& archive, const fs::path& samplesDir) {
  util::StringSink sink;
  // zlib: the archives keep the bytes they have always had, the same on every host.
  vardoutil::GzipOptions options;
  options.library = vardoutil::DeflateLibrary::kZlib;
  vardoutil::GzipWriter gzip(sink, options);
  vardoutil::TarWriter tar(gzip);
  const fs::path tree = samplesDir / vardoutil::PathFromText(archive.path);
  for (const SampleEntry& entry : archive.entries) {
    vardoutil::TarEntry header;
    header.name = archive.ArchiveName(entry);
    header.mode = entry.mode;
    header.mtime = 0;
    if (entry.directory) {
      header.type = vardoutil::tar::type::kDirectory;
      TRY(tar.WriteHeader(header));
      continue;
    }
    TRY_ASSIGN(const std::string contents, vardoutil::ReadWholeFile(tree / vardoutil::PathFromText(entry.name)));
    header.size = contents.size();
    TRY(tar.WriteHeader(header));
    TRY(tar.Write(contents));
  }
  TRY(tar.Close());
  TRY(gzip.Close());
  return sink.Data();
}

util::Result<> writeFile(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) {
    return util::Fail(vardoutil::PathError("mkdir", path.parent_path(), error, vardoutil::ReasonCase::kAsGiven));
  }
  TRY_ASSIGN(vardoutil::OsFile file, vardoutil::OsFile::Create(path));
  TRY(file.Write(bytes));
  return file.Close();
}

util::Result<> packAll(const fs::path& table, const fs::path& samplesDir, const fs::path& outputDir) {
  TRY_ASSIGN(const std::string text, vardoutil::ReadWholeFile(table));
  auto archives = resources::ParseSampleTable(text);
  if (!archives) return util::Fail(util::Format("%s: %s", vardoutil::PathText(table), archives.error()));
  for (const SampleArchive& archive : *archives) {
    auto bytes = packArchive(archive, samplesDir);
    if (!bytes) return util::Fail(util::Format("%s: %s", archive.StorePath(), bytes.error()));
    TRY(writeFile(outputDir / vardoutil::PathFromText(archive.StorePath()), *bytes));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: ostrel_pack_samples <mode table> <samples dir> <output dir>\n", stderr);
    return 2;
  }
  if (auto packed = packAll(argv[1], argv[2], argv[3]); !packed) {
    std::fprintf(stderr, "ostrel_pack_samples: %s\n", packed.error().Message().c_str());
    return 1;
  }
  return 0;
}
