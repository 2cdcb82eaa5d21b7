// The 512-byte tar header block shared by the writer and the reader: ustar layout, numeric fields and
// the checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vardoutil::tar {

inline constexpr std::size_t kBlockSize = 512;

namespace type {
inline constexpr char kRegular = '0';
inline constexpr char kLegacyRegular = '\0';
inline constexpr char kHardLink = '1';
inline constexpr char kSymlink = '2';
inline constexpr char kCharDevice = '3';
inline constexpr char kBlockDevice = '4';
inline constexpr char kDirectory = '5';
inline constexpr char kFifo = '6';
inline constexpr char kContiguous = '7';
inline constexpr char kPaxExtended = 'x';
inline constexpr char kPaxGlobal = 'g';
inline constexpr char kGnuLongName = 'L';
inline constexpr char kGnuLongLink = 'K';
inline constexpr char kGnuSparse = 'S';
}  // namespace type

// Mode bits of the ustar format (TSUID, TSGID, TSVTX) and the nine permission bits.
inline constexpr std::uint32_t kSetUid = 04000;
inline constexpr std::uint32_t kSetGid = 02000;
inline constexpr std::uint32_t kSticky = 01000;
inline constexpr std::uint32_t kPermissionBits = 0777;

struct UstarHeader {
  char name[100];
  char mode[8];
  char uid[8];
  char gid[8];
  char size[12];
  char mtime[12];
  char checksum[8];
  char typeflag;
  char linkname[100];
  char magic[6];
  char version[2];
  char uname[32];
  char gname[32];
  char devmajor[8];
  char devminor[8];
  char prefix[155];
  char padding[12];
};
static_assert(sizeof(UstarHeader) == kBlockSize);

inline constexpr std::string_view kUstarMagic{"ustar\0", 6};
inline constexpr std::string_view kUstarVersion{"00", 2};
inline constexpr std::string_view kGnuMagic{"ustar ", 6};
inline constexpr std::string_view kGnuVersion{" \0", 2};

// Writes value as zero-padded octal with a terminating NUL; false when it does not fit the field.
bool PutOctal(char* field, std::size_t width, std::uint64_t value);

// Writes value big-endian in base 256, the first byte's high bit set as the marker: the form GNU tar,
// bsdtar and Python's tarfile read where eleven octal digits fall short.
void PutBase256(char* field, std::size_t width, std::uint64_t value);

// Reads an octal field (leading spaces and NULs allowed) or a base-256 field (high bit of the first byte set).
std::optional<std::int64_t> ParseNumber(const char* field, std::size_t width);

// A field's text up to its first NUL.
std::string_view FieldText(const char* field, std::size_t width);

// Fills the checksum field from the block's bytes, the checksum field counted as eight spaces.
void Finalize(UstarHeader& header);

// Whether the stored checksum matches the block, summed as unsigned bytes or, as some old writers did,
// as signed bytes.
bool ChecksumMatches(const UstarHeader& header);

}  // namespace vardoutil::tar
