// Reparse data made as the Windows system returns it, for the tests that read links which wine cannot make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vardoutil/fs/reparse_point.h"

namespace vardoutil::testing_reparse {

inline void PutLittleEndian(std::string& data, std::uint32_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) data.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

inline void PutName(std::string& data, std::u16string_view name) {
  for (const char16_t unit : name) PutLittleEndian(data, unit, 2);
}

// Reparse data as FSCTL_GET_REPARSE_POINT returns it. A symbolic link (flags given) stores its print name
// before its substitute name, as the system's own call makes it; a junction the other way round, each name
// ended by a zero, as mklink /J does.
inline std::string ReparseData(std::uint32_t tag, std::u16string_view substitute, std::u16string_view print,
                               std::optional<std::uint32_t> flags) {
  const auto bytes = [](std::u16string_view name) { return static_cast<std::uint32_t>(name.size() * 2); };
  std::string names;
  std::uint32_t substituteAt = 0;
  std::uint32_t printAt = 0;
  if (flags) {
    PutName(names, print);
    substituteAt = bytes(print);
    PutName(names, substitute);
  } else {
    PutName(names, substitute);
    PutLittleEndian(names, 0, 2);
    printAt = bytes(substitute) + 2;
    PutName(names, print);
    PutLittleEndian(names, 0, 2);
  }
  std::string body;
  PutLittleEndian(body, substituteAt, 2);
  PutLittleEndian(body, bytes(substitute), 2);
  PutLittleEndian(body, printAt, 2);
  PutLittleEndian(body, bytes(print), 2);
  if (flags) PutLittleEndian(body, *flags, 4);
  body += names;
  std::string data;
  PutLittleEndian(data, tag, 4);
  PutLittleEndian(data, static_cast<std::uint32_t>(body.size()), 2);
  PutLittleEndian(data, 0, 2);
  return data + body;
}

inline std::string SymlinkData(std::u16string_view substitute, std::u16string_view print, bool relative) {
  return ReparseData(kReparseTagSymlink, substitute, print, relative ? 1U : 0U);
}

inline std::string JunctionData(std::u16string_view substitute, std::u16string_view print) {
  return ReparseData(kReparseTagMountPoint, substitute, print, std::nullopt);
}

}  // namespace vardoutil::testing_reparse
