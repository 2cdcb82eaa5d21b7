// UTF-16, the text of the Windows interfaces (command line, console), to and from the UTF-8 that the
// program keeps inside. Neither direction fails: what cannot be converted becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace util {

// A surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Every byte that does not begin a valid UTF-8 sequence becomes U+FFFD, as DecodeRune reads it.
std::u16string Utf8ToUtf16(std::string_view text);

#ifdef _WIN32
// The same for the wide strings of the Windows interfaces, whose wchar_t is a UTF-16 code unit.
std::string Utf16ToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
#endif

// Converts UTF-8 that arrives in pieces: a character cut between two pieces is held back and converted
// whole with the next piece, where converting each piece alone would give two U+FFFD for it.
class Utf8PieceConverter {
 public:
  std::u16string Convert(std::string_view piece);

 private:
  std::string held_;
};

}  // namespace util
