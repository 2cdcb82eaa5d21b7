// One parsed JSON document as an order-keeping tree. The only code that knows the JSON parser's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.h"

namespace vardopkg {

// One parsed JSON value. Objects keep their members in document order, duplicates included, so the
// record decoder can let the last one win. Booleans and plain integers live in the node itself and only
// strings, other numbers and containers allocate: large arrays of small values stay affordable.
class JsonValue {
 public:
  enum class Kind : unsigned char { kNull, kBool, kNumber, kString, kArray, kObject };
  // How a number was written: a plain integer that fits in 64 bits (signed or unsigned), or anything
  // else (fraction, exponent, or an integer too large), kept with its source text.
  enum class NumberForm : unsigned char { kSigned, kUnsigned, kOther };
  using Member = std::pair<std::string, JsonValue>;

  JsonValue() = default;
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&&) noexcept = default;
  ~JsonValue() = default;

  static JsonValue Bool(bool flag);
  static JsonValue Signed(std::int64_t number);
  static JsonValue Unsigned(std::uint64_t number);
  static JsonValue OtherNumber(double number, std::string source);
  static JsonValue String(std::string text);
  static JsonValue Container(Kind kind);  // kArray or kObject, empty

  Kind ValueKind() const { return kind_; }
  bool Flag() const { return flag_; }
  NumberForm Form() const { return form_; }
  std::int64_t SignedNumber() const { return static_cast<std::int64_t>(integer_); }
  std::uint64_t UnsignedNumber() const { return integer_; }
  double Number() const;
  const std::string& Text() const;  // a string's value, or the source text of a kOther number
  const std::vector<JsonValue>& Items() const;
  const std::vector<Member>& Members() const;

  std::vector<JsonValue>& MutableItems();
  std::vector<Member>& MutableMembers();

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  struct Payload {
    std::string text;
    double number = 0;
    std::vector<JsonValue> items;
    std::vector<Member> members;
  };
  Payload& payload();

  Kind kind_ = Kind::kNull;
  NumberForm form_ = NumberForm::kSigned;
  bool flag_ = false;
  std::uint64_t integer_ = 0;
  std::unique_ptr<Payload> payload_;
};

// Nesting deeper than this fails: no descriptor comes close, and it keeps the decoder's recursion bounded.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// Parses exactly one JSON value with optional white space around it.
util::Result<JsonValue> ParseJson(std::string_view text);

}  // namespace vardopkg
