// The table of sample archives.
#include "resources/sample_table.h"

#include <charconv>

#include "util/format.h"

namespace resources {
namespace {

// Turns the text of the sample table into archives with their entries. ParseSampleTable takes one
// line at a time: a header opens a new archive, and other lines go through parseEntry into the
// archive opened last, so a header must come before its entries. The first bad line ends the parse
// with its number, and no partial table is returned.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// "<name> <octal mode>"; a name ending in "/" is a directory, "./" the top-level directory.
util::Result<SampleEntry> parseEntry(std::string_view line) {
  const auto space = line.find_first_of(" \t");
  if (space == std::string_view::npos) return util::Fail("want a name and a mode");
  std::string_view name = line.substr(0, space);
  const std::string_view modeText = trim(line.substr(space));
  SampleEntry entry;
  // Parsing stops at the first character that isn't an octal digit, so the end must be checked
  // too: "0648" reads 064 without an error and leaves the 8.
  const auto [end, error] = std::from_chars(modeText.data(), modeText.data() + modeText.size(), entry.mode, 8);
  if (error != std::errc() || end != modeText.data() + modeText.size() || entry.mode > 0777) {
    return util::Fail(util::Format("bad mode %q", modeText));
  }
  if (name.ends_with('/')) {
    entry.directory = true;
    name.remove_suffix(1);
    // An empty name stands for the top directory itself, and ArchiveName then adds no slash.
    if (name == ".") name = {};
  }
  if (name.starts_with('/') || name.starts_with("../") || name.find("/../") != std::string_view::npos) {
    return util::Fail(util::Format("entry %q leaves the archive", name));
  }
  entry.name = std::string(name);
  return entry;
}

}  // namespace

std::string SampleArchive::ArchiveName(const SampleEntry& entry) const {
  return entry.name.empty() ? TopDirectory() : TopDirectory() + "/" + entry.name;
}

util::Result<std::vector<SampleArchive>> ParseSampleTable(std::string_view text) {
  std::vector<SampleArchive> archives;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const auto newline = text.find('\n');
    const std::string_view line = trim(text.substr(0, newline));
    // Without a newline the rest was the last line. npos + 1 would wrap to 0 and read the same
    // text forever.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      if (!line.ends_with(']') || line.find('/') == std::string_view::npos) {
        return util::Fail(util::Format("line %d: want [<set>/<sample>]", number));
      }
      archives.push_back(SampleArchive{std::string(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    if (archives.empty()) return util::Fail(util::Format("line %d: entry before the first archive", number));
    auto entry = parseEntry(line);
    if (!entry) return util::Fail(util::Format("line %d: %s", number, entry.error()));
    archives.back().entries.push_back(std::move(*entry));
  }
  return archives;
}

}  // namespace resources
