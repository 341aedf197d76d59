// The streamed JSON against nlohmann::json's compact dump of the same document, with invalid
// UTF-8 replaced: the same bytes but for the C1 controls, which the writer escapes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/BufferedOutput.h"
#include "cli/JsonWriter.h"
#include "cli/PlainBytes.h"

namespace zarno::cli {
namespace {

using Json = nlohmann::ordered_json;

std::string Streamed(std::string_view text) {
  std::ostringstream out;
  {
    BufferedOutput buffered(out);
    JsonWriter(buffered.Buffer()).String(text);
  }
  return out.str();
}

std::string Dumped(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The run ends at the first byte that is not plain, wherever it stands in the text and whatever
// its neighbours.
TEST(PlainRunEnd, ends_at_the_first_byte_that_is_not_plain) {
  const struct {
    char byte;
    bool printablePlain;
    bool jsonPlain;
  } bytes[] = {{'\x00', false, false}, {'\x1f', false, false}, {' ', true, true},
               {'"', true, false},     {'\\', true, false},    {'\x7f', true, true},
               {'\x80', false, false}, {'\xc3', false, false}, {'\xff', false, false}};
  for (const auto& b : bytes) {
    for (std::size_t at = 0; at < 20; ++at) {
      SCOPED_TRACE(testing::Message() << "byte " << static_cast<int>(b.byte) << " at " << at);
      std::string text(20, '~');
      text[at] = b.byte;
      if (at + 1 < text.size()) text[at + 1] = '\x01';  // after it, never plain
      EXPECT_EQ(PlainRunEnd(text, 0, PlainBytes::Printable), b.printablePlain ? at + 1 : at);
      EXPECT_EQ(PlainRunEnd(text, 0, PlainBytes::JsonString), b.jsonPlain ? at + 1 : at);
      EXPECT_EQ(PlainRunEnd(text, at, PlainBytes::JsonString), b.jsonPlain ? at + 1 : at);
    }
  }
  EXPECT_EQ(PlainRunEnd("", 0, PlainBytes::Printable), 0u);
  EXPECT_EQ(PlainRunEnd("plain text of thirty-two bytes!!", 0, PlainBytes::JsonString), 32u);
}

TEST(JsonWriter, strings_are_written_as_nlohmann_dumps_them) {
  const std::string_view cases[] = {
      "",
      "plain ASCII /slash",
      "\"quoted\" back\\slash",
      std::string_view("\x00\x01\x07\x08\x09\x0a\x0b\x0c\x0d\x1b\x1f\x20\x7f", 13),
      "M\xC3\xBCller \xE2\x80\x93 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xC2\xA0 \xC2\xBF \xF4\x8F\xBF\xBF",
      // not UTF-8: stray continuations, bad leads, overlong forms, surrogates, beyond U+10FFFF,
      // sequences cut short in the middle and at the end
      "\x80",
      "a\xBF"
      "b",
      "\xC0\xAF",
      "\xC1\x81",
      "\xF5\x80\x80\x80",
      "\xFF\xFE",
      "\xE0\x80\x80",
      "\xE0\x9F\xBF",
      "\xED\xA0\x80",
      "\xED\x9F\xBF",
      "\xF0\x80\x80\x80",
      "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xC3",
      "x\xE2\x82",
      "\xF0\x9F\x98",
      "\xE2\x82x",
      "\xF0\x9F\x98z",
      "\xC3\xC3\xBC",
      "\xE2\xE2\x82\xAC\"",
      "\xF0\x9F\xC3\xBC\x80",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_EQ(Streamed(text), Dumped(text));
  }
}

TEST(JsonWriter, c1_controls_are_escaped_and_the_rest_of_latin1_is_not) {
  EXPECT_EQ(Streamed("\xC2\x80|\xC2\x85|\xC2\x9F|\xC2\xA0|\xC3\x80"),
            "\"\\u0080|\\u0085|\\u009f|\xC2\xA0|\xC3\x80\"");
  EXPECT_EQ(Dumped("\xC2\x85"), "\"\xC2\x85\"");  // what nlohmann writes
}

TEST(JsonWriter, documents_and_blocks_larger_than_the_buffer_come_out_whole) {
  const std::string big(200'000, 'x');
  std::ostringstream out;
  {
    BufferedOutput buffered(out);
    JsonWriter json(buffered.Buffer());
    json.BeginObject().Key("error").Null().Key("list").BeginArray();
    for (int i = 0; i < 3; ++i) json.BeginObject().Key("a\n").String(big).EndObject();
    json.Null().BeginArray().EndArray().EndArray();
    json.Key("ReturnCode").BeginObject().Key("n").Integer(-7).Key("t").String("").EndObject();
    json.Key("empty").BeginObject().EndObject().EndObject();
  }
  Json expected = Json::object();
  expected["error"] = nullptr;
  expected["list"] = Json::array();
  for (int i = 0; i < 3; ++i) expected["list"].push_back(Json{{"a\n", big}});
  expected["list"].push_back(nullptr);
  expected["list"].push_back(Json::array());
  expected["ReturnCode"] = Json{{"n", -7}, {"t", ""}};
  expected["empty"] = Json::object();
  EXPECT_EQ(out.str(), expected.dump());
}

}  // namespace
}  // namespace zarno::cli
