// Decoding of the JSON descriptor files into typed records, under the one set of rules they all share.
//
// Usage: a record lists its members once, by key, in a DescribeJson overload found by argument-dependent
// lookup (declare it in the record's namespace); DecodeJson then fills a record, list or map from a text.
//
//   struct UiControl { std::int64_t Port = 0; std::string AccessPerm; };
//   inline void DescribeJson(vardopkg::JsonRecord& r, UiControl& c) {
//     r.Field("port", c.Port);
//     r.Field("accessPerm", c.AccessPerm);
//   }
//   using UiConfig = std::map<std::string, std::map<std::string, UiApp>>;
//   util::Result<UiConfig> config = vardopkg::DecodeJson<UiConfig>(text);
//
// Field types: std::string (strings), bool (true/false), std::int64_t (integers without fraction or
// exponent), double (any number), std::vector<T> (arrays), std::map<std::string, T> (objects, keys
// exact), std::optional<T> (null or absent stays std::nullopt), JsonValue (any value), and records.
// Members match a field by exact key, failing that by key ignoring ASCII letter case; other members are
// ignored. null leaves a field empty, a later duplicate member replaces an earlier one, and a value of the
// wrong JSON type fails with a message naming the member path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.h"
#include "vardopkg/json_value.h"

namespace vardopkg {

// Where a value sits in the document, for messages: a member key or an array index, chained to its parent.
struct JsonPath {
  const JsonPath* parent = nullptr;
  std::string_view key;
  std::size_t index = 0;
  bool isIndex = false;
};

namespace json_detail {

std::string DescribePath(const JsonPath* path);
util::Error TypeError(const JsonValue& value, std::string_view want, const JsonPath* path);

}  // namespace json_detail

// The field table of one record while a JSON object is decoded into it.
class JsonRecord {
 public:
  template <class T>
  void Field(std::string_view key, T& target) {
    fields_.push_back({key, &target, &decodeInto<T>});
  }

  // Decodes the members of an object into the described fields.
  util::Result<> DecodeMembers(const JsonValue& object, const JsonPath* path) const;

 private:
  using Decoder = util::Result<> (*)(const JsonValue&, void*, const JsonPath*);
  struct Entry {
    std::string_view key;
    void* target;
    Decoder decode;
  };

  template <class T>
  static util::Result<> decodeInto(const JsonValue& value, void* target, const JsonPath* path);

  const Entry* find(std::string_view name) const;

  std::vector<Entry> fields_;
};

namespace json_detail {

template <class T>
concept Record = requires(JsonRecord& record, T& target) { DescribeJson(record, target); };

// Every overload is declared before any template body so that each body sees all of them.
util::Result<> DecodeValue(const JsonValue& value, std::string& out, const JsonPath* path);
util::Result<> DecodeValue(const JsonValue& value, bool& out, const JsonPath* path);
util::Result<> DecodeValue(const JsonValue& value, std::int64_t& out, const JsonPath* path);
util::Result<> DecodeValue(const JsonValue& value, double& out, const JsonPath* path);
util::Result<> DecodeValue(const JsonValue& value, JsonValue& out, const JsonPath* path);
template <class T>
util::Result<> DecodeValue(const JsonValue& value, std::vector<T>& out, const JsonPath* path);
template <class T>
util::Result<> DecodeValue(const JsonValue& value, std::map<std::string, T>& out, const JsonPath* path);
template <class T>
util::Result<> DecodeValue(const JsonValue& value, std::optional<T>& out, const JsonPath* path);
template <Record T>
util::Result<> DecodeValue(const JsonValue& value, T& out, const JsonPath* path);

template <class T>
util::Result<> DecodeValue(const JsonValue& value, std::vector<T>& out, const JsonPath* path) {
  if (value.ValueKind() == JsonValue::Kind::kNull) {
    out.clear();
    return {};
  }
  if (value.ValueKind() != JsonValue::Kind::kArray) return std::unexpected(TypeError(value, "an array", path));
  std::vector<T> result(value.Items().size());
  for (std::size_t i = 0; i < value.Items().size(); ++i) {
    const JsonPath here{path, {}, i, true};
    TRY(DecodeValue(value.Items()[i], result[i], &here));
  }
  out = std::move(result);
  return {};
}

template <class T>
util::Result<> DecodeValue(const JsonValue& value, std::map<std::string, T>& out, const JsonPath* path) {
  if (value.ValueKind() == JsonValue::Kind::kNull) {
    out.clear();
    return {};
  }
  if (value.ValueKind() != JsonValue::Kind::kObject) return std::unexpected(TypeError(value, "an object", path));
  std::map<std::string, T> result;
  for (const auto& [key, member] : value.Members()) {
    const JsonPath here{path, key, 0, false};
    T decoded{};
    TRY(DecodeValue(member, decoded, &here));
    result.insert_or_assign(key, std::move(decoded));
  }
  out = std::move(result);
  return {};
}

template <class T>
util::Result<> DecodeValue(const JsonValue& value, std::optional<T>& out, const JsonPath* path) {
  if (value.ValueKind() == JsonValue::Kind::kNull) {
    out.reset();
    return {};
  }
  T decoded{};
  TRY(DecodeValue(value, decoded, path));
  out = std::move(decoded);
  return {};
}

template <Record T>
util::Result<> DecodeValue(const JsonValue& value, T& out, const JsonPath* path) {
  if (value.ValueKind() == JsonValue::Kind::kNull) {
    out = T{};
    return {};
  }
  if (value.ValueKind() != JsonValue::Kind::kObject) return std::unexpected(TypeError(value, "an object", path));
  T decoded{};
  JsonRecord record;
  DescribeJson(record, decoded);
  TRY(record.DecodeMembers(value, path));
  out = std::move(decoded);
  return {};
}

}  // namespace json_detail

template <class T>
util::Result<> JsonRecord::decodeInto(const JsonValue& value, void* target, const JsonPath* path) {
  return json_detail::DecodeValue(value, *static_cast<T*>(target), path);
}

// Decodes a whole document into a T; null at the top gives an empty T.
template <class T>
util::Result<T> DecodeJson(std::string_view text) {
  TRY_ASSIGN(const JsonValue value, ParseJson(text));
  T result{};
  TRY(json_detail::DecodeValue(value, result, nullptr));
  return result;
}

}  // namespace vardopkg
