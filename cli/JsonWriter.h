// JSON written as it goes, for output too large to build as a document first. Its text is that
// of nlohmann::json's compact dump with ensure_ascii off and invalid UTF-8 replaced by U+FFFD
// (no blanks; `\"`, `\\`, `\b \f \n \r \t`, other characters below U+0020 as `\u00xx`), except
// that the C1 controls U+0080 to U+009F are escaped as `\u0080` to `\u009f` too, so that no
// control character reaches a terminal that shows the output.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string_view>

namespace zarno::cli {

// Writes `text` as a JSON string, quotes included.
void WriteJsonString(std::streambuf& out, std::string_view text);

// Writes values, objects and arrays; the caller keeps them nested properly.
class JsonWriter {
 public:
  explicit JsonWriter(std::streambuf& out) : out_(out) {}

  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }
  // The name of the next member of the object being written.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Integer(std::int64_t value);
  JsonWriter& Null();

 private:
  JsonWriter& Open(char bracket);
  JsonWriter& Close(char bracket);
  void BeforeValue();

  std::streambuf& out_;
  bool needsComma_ = false;
  bool afterKey_ = false;
};

}  // namespace zarno::cli
