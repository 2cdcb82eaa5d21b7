// Fixtures for the archive writer's tests.
#include "vardoutil/writer_test_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "vardoutil/tar_format.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace vardoutil::testing {

namespace fs = std::filesystem;

void WorkDirTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  dir_ = fs::temp_directory_path() / ("ostrel_writer_" + name + "_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir_);
}

void WorkDirTest::TearDown() {
  if (HasFailure()) {
    std::printf("kept work directory %s\n", dir_.string().c_str());
    return;
  }
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

fs::path WorkDirTest::WriteFile(const std::string& relative, const std::string& content) const {
  const fs::path path = dir_ / fs::path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return path;
}

fs::path WorkDirTest::MakeDir(const std::string& relative) const {
  const fs::path path = dir_ / fs::path(relative);
  fs::create_directories(path);
  return path;
}

std::string ReadWholeFile(const fs::path& path) {
  std::ostringstream out;
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
#ifndef _WIN32
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
  (void)command;
#endif
  return result;
}

bool HaveTool(const std::string& name) {
  return !kWindows && RunCommand("command -v " + ShellQuote(name) + " >/dev/null").status == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string Gunzip(const std::string& gzip) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  std::string out;
  int status = Z_OK;
  while (status == Z_OK) {
    char buffer[65536];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END) << (stream.msg ? stream.msg : "");
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the first gzip member";
  inflateEnd(&stream);
  return out;
}

::testing::AssertionResult SameBytes(std::string_view got, std::string_view want) {
  const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (differ.first == got.end() && differ.second == want.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were wanted, first difference at offset " << (differ.first - got.begin());
}

namespace {

std::map<std::string, std::string> parsePax(std::string_view records) {
  std::map<std::string, std::string> values;
  while (!records.empty()) {
    const std::size_t space = records.find(' ');
    const std::size_t length = std::stoul(std::string(records.substr(0, space)));
    const std::string_view record = records.substr(space + 1, length - space - 2);
    const std::size_t equals = record.find('=');
    values[std::string(record.substr(0, equals))] = std::string(record.substr(equals + 1));
    records.remove_prefix(length);
  }
  return values;
}

}  // namespace

std::vector<ReadEntry> ReadTar(const std::string& tar) {
  std::vector<ReadEntry> entries;
  std::map<std::string, std::string> pax;
  std::size_t at = 0;
  while (at + tar::kBlockSize <= tar.size()) {
    tar::UstarHeader header;
    std::memcpy(&header, tar.data() + at, sizeof(header));
    at += tar::kBlockSize;
    if (header.name[0] == '\0') {
      EXPECT_EQ(tar.size() - at, tar::kBlockSize) << "end-of-archive marker is not two zero blocks";
      return entries;
    }
    EXPECT_TRUE(tar::ChecksumMatches(header)) << "checksum of block at " << at - tar::kBlockSize;
    const auto size = static_cast<std::size_t>(tar::ParseNumber(header.size, sizeof(header.size)).value_or(0));
    const std::size_t contentSize = pax.contains("size") ? std::stoull(pax["size"]) : size;
    std::string contents = tar.substr(at, contentSize);
    at += (contentSize + tar::kBlockSize - 1) / tar::kBlockSize * tar::kBlockSize;
    if (header.typeflag == tar::type::kPaxExtended) {
      pax = parsePax(contents);
      continue;
    }
    ReadEntry entry;
    const std::string_view prefix = tar::FieldText(header.prefix, sizeof(header.prefix));
    entry.name = std::string(prefix) + (prefix.empty() ? "" : "/") +
                 std::string(tar::FieldText(header.name, sizeof(header.name)));
    if (pax.contains("path")) entry.name = pax["path"];
    entry.type = header.typeflag;
    entry.mode = static_cast<std::uint32_t>(tar::ParseNumber(header.mode, sizeof(header.mode)).value_or(-1));
    entry.size = contentSize;
    entry.mtime = pax.contains("mtime") ? std::stoll(pax["mtime"])
                                        : tar::ParseNumber(header.mtime, sizeof(header.mtime)).value_or(-1);
    entry.linkTarget = pax.contains("linkpath")
                           ? pax["linkpath"]
                           : std::string(tar::FieldText(header.linkname, sizeof(header.linkname)));
    entry.contents = std::move(contents);
    entries.push_back(std::move(entry));
    pax.clear();
  }
  ADD_FAILURE() << "tar stream ends without its end-of-archive marker";
  return entries;
}

std::vector<ReadEntry> ReadTgz(const fs::path& path) { return ReadTar(Gunzip(ReadWholeFile(path))); }

}  // namespace vardoutil::testing
