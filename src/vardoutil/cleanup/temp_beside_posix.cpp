// The longest name a directory takes, on POSIX hosts.
#include <unistd.h>

#include "vardoutil/cleanup/temp_beside.h"

namespace vardoutil {
namespace {

// What almost every file system takes; eCryptfs, for one, takes fewer, and says so.
constexpr long kCommonNameLimit = 255;

}  // namespace

std::size_t NameLimitIn(const std::filesystem::path& dir) {
  const long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return static_cast<std::size_t>(limit > 0 ? limit : kCommonNameLimit);
}

}  // namespace vardoutil
