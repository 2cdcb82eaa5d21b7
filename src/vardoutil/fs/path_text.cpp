// Lexical cleaning of path text.
#include "vardoutil/fs/path_text.h"

#include <vector>

namespace vardoutil {
namespace {

constexpr bool kBackslashSeparates = kHostSeparator == '\\';

template <class Char>
bool isSeparator(Char c) {
  return c == Char('/') || (kBackslashSeparates && c == Char('\\'));
}

template <class Char>
bool isLetter(Char c) {
  return (c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z'));
}

template <class Char>
std::size_t elementEnd(std::basic_string_view<Char> path, std::size_t at) {
  while (at < path.size() && !isSeparator(path[at])) ++at;
  return at;
}

// "\\?\UNC\" and "\\.\UNC\" lead to a share; any other name after the prefix is the drive or device.
template <class Char>
bool namesShare(std::basic_string_view<Char> afterPrefix) {
  const auto upper = [](Char c) { return c >= Char('a') && c <= Char('z') ? Char(c - 'a' + 'A') : c; };
  return afterPrefix.size() >= 3 && upper(afterPrefix[0]) == Char('U') && upper(afterPrefix[1]) == Char('N') &&
         upper(afterPrefix[2]) == Char('C') && (afterPrefix.size() == 3 || isSeparator(afterPrefix[3]));
}

// What stands in front of a Windows path's first name and says where the path starts, kept whole by
// cleaning: a drive ("C:"), a share ("\\server\share"), a device or verbatim prefix with the drive or
// device it names ("\\.\C:", "\\?\C:", "\\?\Volume{…}"), or such a prefix's share
// ("\\?\UNC\server\share"). Nothing on other hosts.
template <class Char>
std::size_t volumeLength(std::basic_string_view<Char> path) {
  if (!kBackslashSeparates) return 0;
  if (path.size() >= 2 && path[1] == Char(':') && isLetter(path[0])) return 2;
  if (path.size() < 3 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) return 0;
  const bool prefixed = path.size() >= 4 && (path[2] == Char('?') || path[2] == Char('.')) && isSeparator(path[3]);
  // Elements after the leading pair: server and share; or the prefix and what it names; or the prefix,
  // "UNC", server and share.
  const int elements = prefixed && namesShare(path.substr(4)) ? 4 : 2;
  std::size_t at = 2;
  for (int element = 0; element < elements; ++element) {
    at = elementEnd(path, at);
    if (element + 1 < elements && at < path.size()) ++at;
  }
  return at;
}

template <class Char>
std::basic_string<Char> cleanText(std::basic_string_view<Char> path, Char separator) {
  const std::basic_string_view<Char> volume = path.substr(0, volumeLength(path));
  const std::basic_string_view<Char> rest = path.substr(volume.size());
  const bool rooted = !rest.empty() && isSeparator(rest.front());
  const auto dot = [](std::basic_string_view<Char> element, std::size_t dots) {
    return element.size() == dots && element.find_first_not_of(Char('.')) == element.npos;
  };
  std::vector<std::basic_string_view<Char>> kept;
  std::size_t climbs = 0;
  for (std::size_t begin = 0; begin <= rest.size();) {
    const std::size_t end = elementEnd(rest, begin);
    const std::basic_string_view<Char> element = rest.substr(begin, end - begin);
    begin = end + 1;
    if (element.empty() || dot(element, 1)) continue;
    if (!dot(element, 2)) {
      kept.push_back(element);
    } else if (!kept.empty()) {
      kept.pop_back();
    } else if (!rooted) {
      ++climbs;
    }
  }
  std::basic_string<Char> out(volume);
  for (Char& c : out) {
    if (isSeparator(c)) c = separator;
  }
  if (rooted) out += separator;
  const std::size_t start = out.size();
  const auto append = [&](std::basic_string_view<Char> element) {
    if (out.size() > start) out += separator;
    out += element;
  };
  const Char climb[] = {Char('.'), Char('.')};
  for (std::size_t i = 0; i < climbs; ++i) append({climb, 2});
  for (const std::basic_string_view<Char> element : kept) append(element);
  // Nothing left names the current directory (of the drive, after "C:"); a root, a share or a device
  // stays as it is.
  const bool share = !volume.empty() && isSeparator(volume.front());
  if (out.size() == start && !rooted && !share) out += Char('.');
  return out;
}

}  // namespace

std::string CleanPathText(std::string_view path, char separator) { return cleanText(path, separator); }

// On the native text: a Windows name need not be valid UTF-16, and must reach the system as it was listed.
std::filesystem::path CleanPath(const std::filesystem::path& path) {
  using Char = std::filesystem::path::value_type;
  return std::filesystem::path(cleanText(std::basic_string_view<Char>(path.native()), Char(kHostSeparator)));
}

}  // namespace vardoutil
