// The record decoders: JSON values into strings, numbers, lists, maps and records.
#include "vardopkg/json_decode.h"

#include <limits>

#include "util/format.h"

namespace vardopkg {
namespace {

using Kind = JsonValue::Kind;

std::string_view kindName(const JsonValue& value) {
  switch (value.ValueKind()) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "a boolean";
    case Kind::kNumber: return "a number";
    case Kind::kString: return "a string";
    case Kind::kArray: return "an array";
    case Kind::kObject: return "an object";
  }
  return "a value";
}

// Folds A to Z and nothing else, so other bytes, including those of non-ASCII UTF-8 letters, must
// be identical.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Map keys are the document's own; one with a line break or a separator in it is quoted so that the
// message stays one unambiguous line.
bool plainKey(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    // Dots and brackets are the separators DescribePath itself writes, so a key containing one
    // would read like a longer path.
    if (c <= ' ' || c == 0x7f || c == '.' || c == '[' || c == ']' || c == '"') return false;
  }
  return true;
}

}  // namespace


namespace json_detail {

// Builds the text from the root down by recursing to the parent first. For the key type in element
// 0 of the member items this gives "member items[0].type"; the word "member" comes from the root
// link alone, and a null path stands for the whole document.
std::string DescribePath(const JsonPath* path) {
  if (path == nullptr) return "top-level value";
  std::string out = path->parent == nullptr ? "member " : DescribePath(path->parent);
  if (path->isIndex) {
    out += util::Format("[%d]", path->index);
  } else {
    if (path->parent != nullptr) out += '.';
    out += plainKey(path->key) ? std::string(path->key) : util::Quote(path->key);
  }
  return out;
}

util::Error TypeError(const JsonValue& value, std::string_view want, const JsonPath* path) {
  return util::Error(util::Format("%s is %s, want %s", DescribePath(path), kindName(value), want));
}

// As in the overloads below, null resets the target to its empty value, and on a wrong type the
// target is left as it was.
util::Result<> DecodeValue(const JsonValue& value, std::string& out, const JsonPath* path) {
  if (value.ValueKind() == Kind::kNull) {
    out.clear();
    return {};
  }
  if (value.ValueKind() != Kind::kString) return std::unexpected(TypeError(value, "a string", path));
  out = value.Text();
  return {};
}

util::Result<> DecodeValue(const JsonValue& value, bool& out, const JsonPath* path) {
  if (value.ValueKind() == Kind::kNull) {
    out = false;
    return {};
  }
  if (value.ValueKind() != Kind::kBool) return std::unexpected(TypeError(value, "true or false", path));
  out = value.Flag();
  return {};
}

// Accepts a number by the form the parser stored it in, without going through double, which could
// not hold every 64-bit integer exactly.
util::Result<> DecodeValue(const JsonValue& value, std::int64_t& out, const JsonPath* path) {
  if (value.ValueKind() == Kind::kNull) {
    out = 0;
    return {};
  }
  if (value.ValueKind() != Kind::kNumber) return std::unexpected(TypeError(value, "an integer", path));
  switch (value.Form()) {
    case JsonValue::NumberForm::kSigned:
      out = value.SignedNumber();
      return {};
    case JsonValue::NumberForm::kUnsigned:
      // The largest value accepted is 9223372036854775807; one more would turn negative in the
      // cast, so it is reported as out of range.
      if (value.UnsignedNumber() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out = static_cast<std::int64_t>(value.UnsignedNumber());
        return {};
      }
      return util::Fail(util::Format("%s is %s, beyond the 64-bit integer range", DescribePath(path),
                                     std::to_string(value.UnsignedNumber())));
    case JsonValue::NumberForm::kOther:
      break;
  }
  // The number's own text decides the message: with a point or exponent, such as 1.5, it is not an
  // integer; plain digits that reach this line are too large or too small.
  if (value.Text().find_first_of(".eE") != std::string::npos) {
    return util::Fail(util::Format("%s is %s, want an integer", DescribePath(path), value.Text()));
  }
  return util::Fail(util::Format("%s is %s, beyond the 64-bit integer range", DescribePath(path), value.Text()));
}

util::Result<> DecodeValue(const JsonValue& value, double& out, const JsonPath* path) {
  if (value.ValueKind() == Kind::kNull) {
    out = 0;
    return {};
  }
  if (value.ValueKind() != Kind::kNumber) return std::unexpected(TypeError(value, "a number", path));
  out = value.Number();
  return {};
}

// Takes the value as it is, null included, so it cannot fail and needs no path.
util::Result<> DecodeValue(const JsonValue& value, JsonValue& out, const JsonPath*) {
  out = value;
  return {};
}

}  // namespace json_detail

// Two passes, so that an exact match wins even over an earlier field that differs just in case:
// with fields "port" and "Port", the member "Port" goes to the second. In the second pass the
// first field described wins.
const JsonRecord::Entry* JsonRecord::find(std::string_view name) const {
  for (const Entry& entry : fields_) {
    if (entry.key == name) return &entry;
  }
  for (const Entry& entry : fields_) {
    if (equalFold(entry.key, name)) return &entry;
  }
  return nullptr;
}

// Walks the document's members and not the fields, so a field without a member keeps the value it
// had. Members "port" and "PORT" can both reach one field, and the later one stays. A failure
// leaves earlier fields already written; the record overload of DecodeValue therefore decodes into
// a temporary and moves it out on success.
util::Result<> JsonRecord::DecodeMembers(const JsonValue& object, const JsonPath* path) const {
  for (const auto& [name, member] : object.Members()) {
    const Entry* entry = find(name);
    if (entry == nullptr) continue;
    // Lives on the stack and is linked by pointer, which is enough because messages are turned
    // into text before the decoder returns.
    const JsonPath here{path, name, 0, false};
    TRY(entry->decode(member, entry->target, &here));
  }
  return {};
}

}  // namespace vardopkg
