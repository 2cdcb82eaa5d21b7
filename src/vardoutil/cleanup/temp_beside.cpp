// Temporary files beside their targets, named to fit wherever the target's name fits.
#include "vardoutil/cleanup/temp_beside.h"

#include <string>

#include "util/format.h"
#include "vardoutil/cleanup/unique_entry.h"
#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Whether the unit carries on a character begun before it: a UTF-8 continuation byte, or the second half
// of a UTF-16 surrogate pair.
template <typename Unit>
bool continuesCharacter(Unit unit) {
  if constexpr (sizeof(Unit) == 1) {
    return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
  } else {
    return (static_cast<std::uint32_t>(unit) & 0xFC00) == 0xDC00;
  }
}

// The longest start of name, at most length units, that ends between two characters.
fs::path::string_type wholeCharacters(const fs::path::string_type& name, std::size_t length) {
  while (length > 0 && continuesCharacter(name[length])) --length;
  return name.substr(0, length);
}

}  // namespace

fs::path TempNameBeside(const fs::path& target, std::uint64_t number, std::size_t nameLimit) {
  const fs::path::string_type name = target.filename().native();
  const fs::path::string_type suffix = PathFromText("." + std::to_string(number) + ".tmp").native();
  const bool cut = name.size() + suffix.size() > nameLimit && name.size() <= nameLimit && name.size() > suffix.size();
  const fs::path::string_type stem = cut ? wholeCharacters(name, name.size() - suffix.size()) : name;
  return fs::path(target).replace_filename(stem + suffix);
}

util::Result<RemoveOnExit> CreateTempBeside(const fs::path& target) {
  const std::size_t nameLimit = NameLimitIn(target.parent_path());
  const auto nameFor = [&](std::uint64_t) { return TempNameBeside(target, RandomBelow(1000000000ULL), nameLimit); };
  TRY_ASSIGN(RemoveOnExit temp, MakeUniqueEntry(nameFor, 1000, CreateNewFile));
  if (!temp.Owns()) return util::Fail(util::Format("open %s: too many names taken", PathText(target)));
  return temp;
}

}  // namespace vardoutil
