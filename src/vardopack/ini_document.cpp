// Ordered sections and keys with name lookup that stays fast on documents of many keys.
#include "vardopack/ini_document.h"

namespace vardopack {

// The index holds positions, not pointers, because keys_ may move its elements as it grows. For
// the same reason a returned pointer is good only until a new key is appended.
const IniKey* IniSection::Find(std::string_view name) const {
  const auto found = index_.find(name);
  return found == index_.end() ? nullptr : &keys_[found->second];
}

IniKey* IniSection::Find(std::string_view name) {
  const auto found = index_.find(name);
  return found == index_.end() ? nullptr : &keys_[found->second];
}

IniKey& IniSection::Put(std::string_view name, std::string value) {
  if (IniKey* key = Find(name)) {
    key->value = std::move(value);
    return *key;
  }
  // The size before the append is the position the new key will take, so this must come first.
  index_.emplace(std::string(name), keys_.size());
  return keys_.emplace_back(IniKey{std::string(name), std::move(value), {}});
}

// Default() relies on this: section 0 exists from the start.
IniDocument::IniDocument() { OpenSection(kDefaultSection); }

// Appending a section may move the others, which invalidates references handed out earlier.
IniSection& IniDocument::OpenSection(std::string_view name) {
  if (const auto found = index_.find(name); found != index_.end()) return sections_[found->second];
  index_.emplace(std::string(name), sections_.size());
  return sections_.emplace_back(std::string(name));
}

const IniSection* IniDocument::FindSection(std::string_view name) const {
  const auto found = index_.find(name);
  return found == index_.end() ? nullptr : &sections_[found->second];
}

}  // namespace vardopack
