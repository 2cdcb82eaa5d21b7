// JSON parsing into an order-keeping tree through nlohmann-json's event interface.
#include "vardopkg/json_value.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "util/format.h"

namespace vardopkg {
namespace {

using Kind = JsonValue::Kind;

// Builds the tree without recursion: open arrays and objects wait on a stack until they close.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return add(JsonValue{}); }
  bool boolean(bool val) override { return add(JsonValue::Bool(val)); }
  // The library reports an integer here only when it has a minus sign; others go to
  // number_unsigned. So -7 becomes kSigned and 7 becomes kUnsigned.
  bool number_integer(number_integer_t val) override { return add(JsonValue::Signed(val)); }
  bool number_unsigned(number_unsigned_t val) override { return add(JsonValue::Unsigned(val)); }
  // Also receives integers too large for 64 bits. The source text is kept because the double may
  // have lost digits.
  bool number_float(number_float_t val, const string_t& source) override {
    return add(JsonValue::OtherNumber(val, source));
  }
  // The library hands over its string as a mutable reference, so the text can be moved out instead
  // of copied.
  bool string(string_t& val) override { return add(JsonValue::String(std::move(val))); }
  bool binary(binary_t&) override { return false; }  // the text reader never produces these
  bool start_object(std::size_t) override { return open(Kind::kObject); }
  // Keys arrive only inside an open object, so the stack is not empty. The key waits in its frame
  // until add() uses it; a nested container gets a frame of its own and leaves this key untouched.
  bool key(string_t& val) override {
    open_.back().key = std::move(val);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Kind::kArray); }
  bool end_array() override { return close(); }
  // Returning false ends the parse. For "{} {}" four bytes have been read when the second brace is
  // refused, which gives offset 3.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // position counts the bytes read, the offending one included (and one for the end of input).
    error_ = util::Error(util::Format("invalid JSON at offset %d: %s", position - 1, reason(ex.what())));
    return false;
  }

  // A false return from open() stops the parser without a parse_error call, so this flag is the
  // only trace of that cause.
  bool TooDeep() const { return tooDeep_; }
  const std::optional<util::Error>& Error() const { return error_; }
  // Empties the builder's root, so it is meant for one call after a successful parse.
  JsonValue TakeRoot() { return std::move(root_); }

 private:
  struct Frame {
    JsonValue value;
    std::string key;
  };

  // The library's text reads "[json.exception.parse_error.101] parse error at line 1, column 2: syntax
  // error ...; last read: '...'". The position is ours to give, and the echoed input may hold any bytes.
  static std::string reason(std::string_view what) {
    // Number overflow carries another exception name in the bracket, so only the common start is
    // compared. Its text has no "parse error" prefix and passes the next step unchanged.
    if (const auto bracket = what.find("] "); what.starts_with("[json.exception") && bracket != what.npos) {
      what.remove_prefix(bracket + 2);
    }
    if (what.starts_with("parse error")) {
      if (const auto colon = what.find(": "); colon != what.npos) what.remove_prefix(colon + 2);
    }
    const auto echo = what.find("; last read: ");
    if (echo == what.npos) return std::string(what);
    std::string out(what.substr(0, echo));
    // Drops the echoed input but keeps the hint after it: "invalid literal; last read: '...';
    // expected string literal" becomes "invalid literal; expected string literal". The search runs
    // from the end because the echo may itself contain "; expected ".
    if (const auto expected = what.rfind("; expected "); expected != what.npos && expected > echo) {
      out += what.substr(expected);
    }
    return out;
  }

  // Places a finished value: into the innermost open container, or as the root when none is open.
  // Scalars and closed containers both come through here.
  bool add(JsonValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Frame& top = open_.back();
    if (top.value.ValueKind() == Kind::kArray) {
      top.value.MutableItems().push_back(std::move(value));
    } else {
      // The moved-from key is assigned afresh by key() before the next member is added.
      top.value.MutableMembers().emplace_back(std::move(top.key), std::move(value));
    }
    return true;
  }

  bool open(Kind kind) {
    // The check comes before the push, so 1000 containers may be open at once and the 1001st is
    // refused.
    if (open_.size() >= kMaxJsonDepth) {
      tooDeep_ = true;
      return false;
    }
    open_.push_back(Frame{JsonValue::Container(kind), {}});
    return true;
  }

  bool close() {
    // The value is taken out before pop_back destroys its frame, and the pop comes before add(),
    // so the container lands in its parent and not in itself.
    JsonValue value = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(value));
  }

  std::vector<Frame> open_;
  JsonValue root_;
  bool tooDeep_ = false;
  std::optional<util::Error> error_;
};

// The offset of the bracket that opens one level more than allowed. The parser accepted everything before
// it, so counting brackets outside strings finds it.
std::size_t offsetBeyondDepth(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Must count as open() does: the first bracket to bring the depth above the limit is the one
      // reported.
      if (++depth > kMaxJsonDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

}  // namespace

// Copies the whole subtree. A value without a payload stays without one, so copying a boolean or
// plain integer allocates nothing.
JsonValue::JsonValue(const JsonValue& other)
    : kind_(other.kind_), form_(other.form_), flag_(other.flag_), integer_(other.integer_),
      payload_(other.payload_ ? std::make_unique<Payload>(*other.payload_) : nullptr) {}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  // The full copy is made first and then moved in. An exception while copying leaves this value as
  // it was, and assigning a value from one of its own items works, since the old payload is
  // released only afterwards.
  if (this != &other) *this = JsonValue(other);
  return *this;
}

JsonValue JsonValue::Bool(bool flag) {
  JsonValue value;
  value.kind_ = Kind::kBool;
  value.flag_ = flag;
  return value;
}

JsonValue JsonValue::Signed(std::int64_t number) {
  JsonValue value;
  value.kind_ = Kind::kNumber;
  // The cast wraps modulo 2^64 and SignedNumber() reverses it: -7 is stored as
  // 18446744073709551609. The form stays at its default, kSigned.
  value.integer_ = static_cast<std::uint64_t>(number);
  return value;
}

JsonValue JsonValue::Unsigned(std::uint64_t number) {
  JsonValue value;
  value.kind_ = Kind::kNumber;
  value.form_ = NumberForm::kUnsigned;
  value.integer_ = number;
  return value;
}

JsonValue JsonValue::OtherNumber(double number, std::string source) {
  JsonValue value;
  value.kind_ = Kind::kNumber;
  value.form_ = NumberForm::kOther;
  value.payload().number = number;
  value.payload().text = std::move(source);
  return value;
}

JsonValue JsonValue::String(std::string text) {
  JsonValue value;
  value.kind_ = Kind::kString;
  value.payload().text = std::move(text);
  return value;
}

// Allocates nothing; the payload appears with the first item or member.
JsonValue JsonValue::Container(Kind kind) {
  JsonValue value;
  value.kind_ = kind;
  return value;
}

// Integers beyond 2^53 may round here: 9007199254740993 becomes 9007199254740992. Values that are
// not numbers give 0.
double JsonValue::Number() const {
  switch (form_) {
    case NumberForm::kSigned: return static_cast<double>(SignedNumber());
    case NumberForm::kUnsigned: return static_cast<double>(integer_);
    case NumberForm::kOther: break;
  }
  return payload_ ? payload_->number : 0;
}

const std::string& JsonValue::Text() const {
  // A static object, so the returned reference stays valid for values without a payload.
  static const std::string kEmpty;
  return payload_ ? payload_->text : kEmpty;
}

const std::vector<JsonValue>& JsonValue::Items() const {
  static const std::vector<JsonValue> kEmpty;
  return payload_ ? payload_->items : kEmpty;
}

const std::vector<JsonValue::Member>& JsonValue::Members() const {
  static const std::vector<Member> kEmpty;
  return payload_ ? payload_->members : kEmpty;
}

std::vector<JsonValue>& JsonValue::MutableItems() { return payload().items; }
std::vector<JsonValue::Member>& JsonValue::MutableMembers() { return payload().members; }

JsonValue::Payload& JsonValue::payload() {
  if (!payload_) payload_ = std::make_unique<Payload>();
  return *payload_;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  // Integers are compared exactly before any conversion, so neighbours that round to the same
  // double still differ. The form counts too: Signed(7) and Unsigned(7) are unequal.
  if (a.kind_ != b.kind_ || a.flag_ != b.flag_ || a.form_ != b.form_ || a.integer_ != b.integer_) return false;
  // The accessors treat an absent payload like an empty one, so both kinds of empty array are
  // equal. Source text and member order matter: 1.0 differs from 1.00.
  return a.Number() == b.Number() && a.Text() == b.Text() && a.Items() == b.Items() && a.Members() == b.Members();
}

util::Result<JsonValue> ParseJson(std::string_view text) {
  // The reader would skip a byte-order mark silently; a descriptor must begin with its value.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return util::Fail("invalid JSON at offset 0: byte-order mark before the value");
  }
  TreeBuilder builder;
  // By default the library insists on reaching the end of the input, which is what refuses a
  // second value after the first.
  const bool ok = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder);
  // Asked first, since a depth stop leaves no error text in the builder.
  if (builder.TooDeep()) {
    return util::Fail(util::Format("invalid JSON at offset %d: nesting deeper than %d levels",
                                   offsetBeyondDepth(text), kMaxJsonDepth));
  }
  if (builder.Error()) return util::Fail(*builder.Error());
  // Covers a stop that recorded no cause, as binary() would give.
  if (!ok) return util::Fail("invalid JSON");
  return builder.TakeRoot();
}

}  // namespace vardopkg
