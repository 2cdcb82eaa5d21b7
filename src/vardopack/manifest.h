// A project's manifest: the INI document loaded from the file, its key lookups and changes, and the
// writer that renders it back in the form packages carry.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.h"

namespace vardopack {

class IniDocument;

class Manifest {
 public:
  // A manifest without a document: Get gives the empty text and Set does nothing.
  Manifest();
  Manifest(std::unique_ptr<IniDocument> cfg, std::filesystem::path file);
  Manifest(Manifest&&) noexcept;
  Manifest& operator=(Manifest&&) noexcept;
  ~Manifest();

  // The value of key in the default section with %(name)s references expanded. A key the section lacks
  // is added to it with an empty value, which a later SaveToFile writes out.
  std::string Get(std::string_view key);

  // Stores value raw; an existing key keeps its place and comment, a new one goes to the end.
  void Set(std::string_view key, std::string_view value);

  // Writes the whole document to the file it was loaded from.
  util::Result<> SaveToFile() const;

  const std::filesystem::path& File() const { return file_; }
  // Only on a manifest that holds a document (any that ParseManifest returned).
  const IniDocument& Document() const { return *cfg_; }

 private:
  std::unique_ptr<IniDocument> cfg_;
  std::filesystem::path file_;
};

// Loads the manifest at path; a failure is also logged at error level.
util::Result<Manifest> ParseManifest(const std::filesystem::path& path);

}  // namespace vardopack
