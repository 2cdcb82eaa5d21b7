// The parsed manifest document: sections in order of first appearance, each with its keys in order,
// raw values and comments. The default section always exists and always comes first.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardopack {

struct IniKey {
  std::string name;
  std::string value;  // raw: no reference expansion
  std::string comment;
};

class IniSection {
 public:
  explicit IniSection(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  const std::string& Comment() const { return comment_; }
  void SetComment(std::string comment) { comment_ = std::move(comment); }

  const std::vector<IniKey>& Keys() const { return keys_; }
  const IniKey* Find(std::string_view name) const;
  IniKey* Find(std::string_view name);

  // Sets the value of name: an existing key keeps its place and comment, a new one is appended with no
  // comment.
  IniKey& Put(std::string_view name, std::string value);

 private:
  std::string name_;
  std::string comment_;
  std::vector<IniKey> keys_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

class IniDocument {
 public:
  static constexpr std::string_view kDefaultSection = "DEFAULT";

  IniDocument();

  IniSection& Default() { return sections_.front(); }
  const IniSection& Default() const { return sections_.front(); }

  // The section called name, appended first if the document lacks it.
  IniSection& OpenSection(std::string_view name);
  const IniSection* FindSection(std::string_view name) const;

  const std::vector<IniSection>& Sections() const { return sections_; }
  IniSection& SectionAt(std::size_t index) { return sections_[index]; }

 private:
  std::vector<IniSection> sections_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace vardopack
