// Manifest: loading with logged failures, key lookup with %(name)s references, and saving.
#include "vardopack/manifest.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "util/format.h"
#include "util/log.h"
#include "vardopack/ini_document.h"
#include "vardopack/ini_reader.h"
#include "vardopack/ini_writer.h"
#include "vardopack/manifest_file.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/status.h"

namespace vardopack {
namespace {

constexpr int kMaxExpansionPasses = 99;

// A value that refers to itself twice doubles with every pass; 99 passes of that would exhaust any
// memory. Expansion stops before a pass that would grow the text past this size (or past the raw value,
// if that is larger already).
constexpr std::size_t kMaxExpandedSize = std::size_t{1} << 20;

struct Reference {
  std::string_view text;  // "%(name)s"
  std::string_view name;
};

// The leftmost "%(" name ")s" whose name is one or more characters other than ")".
std::optional<Reference> findReference(std::string_view text) {
  std::size_t close = std::string_view::npos;
  for (std::size_t open = text.find("%("); open != std::string_view::npos; open = text.find("%(", open + 1)) {
    // The first ")" after one opening is also the first after any later opening that precedes it, so
    // the search for it resumes instead of restarting.
    if (close == std::string_view::npos || close < open + 2) {
      close = text.find(')', open + 2);
      if (close == std::string_view::npos) return std::nullopt;
    }
    if (close > open + 2 && close + 1 < text.size() && text[close + 1] == 's')
      return Reference{text.substr(open, close + 2 - open), text.substr(open + 2, close - open - 2)};
  }
  return std::nullopt;
}

// Replaces every occurrence of from by to, unless the result would be longer than limit.
std::optional<std::string> replaceAll(std::string_view text, std::string_view from, std::string_view to,
                                      std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, at + from.size()))
    ++count;
  if (to.size() > from.size() && (to.size() - from.size()) > (limit - std::min(limit, text.size())) / count)
    return std::nullopt;
  std::string out;
  out.reserve(text.size() + count * to.size());
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
    out.append(text.substr(done, at - done)).append(to);
    done = at + from.size();
  }
  out.append(text.substr(done));
  return out;
}

std::string expandReferences(const IniSection& section, std::string_view raw) {
  std::string text(raw);
  if (text.find('%') == std::string::npos) return text;
  const std::size_t limit = std::max(kMaxExpandedSize, raw.size());
  for (int pass = 0; pass < kMaxExpansionPasses; ++pass) {
    const std::optional<Reference> reference = findReference(text);
    if (!reference) break;
    const IniKey* named = section.Find(reference->name);
    if (named == nullptr) break;
    std::optional<std::string> next = replaceAll(text, reference->text, named->value, limit);
    if (!next) break;
    text = std::move(*next);
  }
  return text;
}

}  // namespace

Manifest::Manifest() = default;
Manifest::Manifest(std::unique_ptr<IniDocument> cfg, std::filesystem::path file)
    : cfg_(std::move(cfg)), file_(std::move(file)) {}
Manifest::Manifest(Manifest&&) noexcept = default;
Manifest& Manifest::operator=(Manifest&&) noexcept = default;
Manifest::~Manifest() = default;

std::string Manifest::Get(std::string_view key) {
  if (!cfg_) return {};
  IniSection& section = cfg_->Default();
  const IniKey* found = section.Find(key);
  if (found == nullptr) {
    // A key without a name could not be read back from the saved file, so it is never added.
    if (!key.empty()) section.Put(key, {});
    return {};
  }
  return expandReferences(section, found->value);
}

void Manifest::Set(std::string_view key, std::string_view value) {
  if (!cfg_ || key.empty()) return;
  cfg_->Default().Put(key, std::string(value));
}

util::Result<> Manifest::SaveToFile() const {
  if (!vardoutil::IsFileExist(file_)) {
    if (auto created = CreateEmptyFile(file_); !created) {
      util::StandardLogger().Error(
          util::Format("create manifest file %s error : %s", vardoutil::PathText(file_), created.error()));
      return created;
    }
  }
  return WriteWholeFile(file_, cfg_ ? RenderIni(*cfg_) : std::string());
}

util::Result<Manifest> ParseManifest(const std::filesystem::path& path) {
  auto document = [&]() -> util::Result<IniDocument> {
    TRY_ASSIGN(const std::string data, vardoutil::ReadWholeFile(path, vardoutil::ReasonCase::kAsGiven));
    return ReadIni(data);
  }();
  if (!document) {
    util::StandardLogger().Error(
        util::Format("parse manifest file %s error : %s", vardoutil::PathText(path), document.error()));
    return util::Fail(std::move(document).error());
  }
  return Manifest(std::make_unique<IniDocument>(std::move(*document)), path);
}

}  // namespace vardopack
