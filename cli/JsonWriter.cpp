#include "cli/JsonWriter.h"

#include <string>

#include "cli/PlainBytes.h"

namespace zarno::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void Put(std::streambuf& out, std::string_view text) {
  out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

void PutControlEscape(std::streambuf& out, unsigned codePoint) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', '0', '0', kHex[(codePoint >> 4) & 0xF], kHex[codePoint & 0xF]};
  out.sputn(escape, sizeof escape);
}

// The bytes a well-formed UTF-8 sequence may hold second, by its first byte; 0 for a byte
// that starts none.
struct LeadByte {
  unsigned length;
  unsigned char secondLow;
  unsigned char secondHigh;
};

LeadByte LeadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The sequence starting at `at`: its length when it is well-formed, otherwise as a negative
// number the bytes that one replacement character stands for: a byte that starts no sequence
// alone, or the start of a sequence up to the byte that does not fit (which is read again).
long SequenceAt(std::string_view text, std::size_t at) {
  const LeadByte lead = LeadOf(static_cast<unsigned char>(text[at]));
  if (lead.length == 0) return -1;
  for (unsigned k = 1; k < lead.length; ++k) {
    if (at + k >= text.size()) return -static_cast<long>(k);
    const auto byte = static_cast<unsigned char>(text[at + k]);
    const bool fits =
        k == 1 ? byte >= lead.secondLow && byte <= lead.secondHigh : byte >= 0x80 && byte <= 0xBF;
    if (!fits) return -static_cast<long>(k);
  }
  return lead.length;
}

}  // namespace

void WriteJsonString(std::streambuf& out, std::string_view text) {
  out.sputc('"');
  std::size_t plainStart = 0;
  std::size_t i = 0;
  const auto putPlain = [&] {
    if (i > plainStart) Put(out, text.substr(plainStart, i - plainStart));
  };
  while (i < text.size()) {
    i = PlainRunEnd(text, i, PlainBytes::JsonString);
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      putPlain();
      switch (byte) {
        case '"':
          Put(out, "\\\"");
          break;
        case '\\':
          Put(out, "\\\\");
          break;
        case '\b':
          Put(out, "\\b");
          break;
        case '\f':
          Put(out, "\\f");
          break;
        case '\n':
          Put(out, "\\n");
          break;
        case '\r':
          Put(out, "\\r");
          break;
        case '\t':
          Put(out, "\\t");
          break;
        default:
          PutControlEscape(out, byte);
          break;
      }
      plainStart = ++i;
      continue;
    }
    const long sequence = SequenceAt(text, i);
    if (sequence > 0) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      if (byte == 0xC2 && second <= 0x9F) {  // C1 control
        putPlain();
        PutControlEscape(out, second);
        plainStart = i + 2;
      }
      i += static_cast<std::size_t>(sequence);
      continue;
    }
    putPlain();
    Put(out, kReplacement);
    i += static_cast<std::size_t>(-sequence);
    plainStart = i;
  }
  putPlain();
  out.sputc('"');
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  if (needsComma_) out_.sputc(',');
  WriteJsonString(out_, name);
  out_.sputc(':');
  afterKey_ = true;
  return *this;
}

void JsonWriter::BeforeValue() {
  if (afterKey_)
    afterKey_ = false;
  else if (needsComma_)
    out_.sputc(',');
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  WriteJsonString(out_, text);
  needsComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::Integer(std::int64_t value) {
  BeforeValue();
  Put(out_, std::to_string(value));
  needsComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  Put(out_, "null");
  needsComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::Open(char bracket) {
  BeforeValue();
  out_.sputc(bracket);
  needsComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  out_.sputc(bracket);
  needsComma_ = true;
  return *this;
}

}  // namespace zarno::cli
