// Lexical cleaning of path text.
#include "vardoutil/fs/path_text.h"

#include <vector>

namespace vardoutil {
namespace {

constexpr bool kBackslashSeparates = kHostSeparator == '\\';

bool isSeparator(char c) { return c == '/' || (kBackslashSeparates && c == '\\'); }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The volume in front of a Windows path: "C:", or "\\server\share" of a network path; nothing elsewhere.
std::size_t volumeLength(std::string_view path) {
  if (!kBackslashSeparates) return 0;
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  if (path.size() < 3 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) return 0;
  std::size_t at = 2;
  for (int element = 0; element < 2; ++element) {
    while (at < path.size() && !isSeparator(path[at])) ++at;
    if (element == 0 && at < path.size()) ++at;
  }
  return at;
}

}  // namespace

std::string CleanPathText(std::string_view path, char separator) {
  const std::string_view volume = path.substr(0, volumeLength(path));
  const std::string_view rest = path.substr(volume.size());
  const bool rooted = !rest.empty() && isSeparator(rest.front());
  std::vector<std::string_view> kept;
  std::size_t climbs = 0;
  for (std::size_t begin = 0; begin <= rest.size();) {
    std::size_t end = begin;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    const std::string_view element = rest.substr(begin, end - begin);
    begin = end + 1;
    if (element.empty() || element == ".") continue;
    if (element != "..") {
      kept.push_back(element);
    } else if (!kept.empty()) {
      kept.pop_back();
    } else if (!rooted) {
      ++climbs;
    }
  }
  std::string out(volume);
  for (char& c : out) {
    if (isSeparator(c)) c = separator;
  }
  if (rooted) out += separator;
  const std::size_t start = out.size();
  const auto append = [&](std::string_view element) {
    if (out.size() > start) out += separator;
    out += element;
  };
  for (std::size_t i = 0; i < climbs; ++i) append("..");
  for (const std::string_view element : kept) append(element);
  // Nothing left names the current directory (of the drive, after "C:"); a root or a share stays as it is.
  const bool share = !volume.empty() && isSeparator(volume.front());
  if (out.size() == start && !rooted && !share) out += '.';
  return out;
}

std::filesystem::path CleanPath(const std::filesystem::path& path) { return PathFromText(CleanPathText(PathText(path))); }

}  // namespace vardoutil
