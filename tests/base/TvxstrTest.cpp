#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>

#include "base/ApplicationTitle.h"
#include "base/ErrorGuard.h"
#include "base/Format.h"
#include "base/MessageBox.h"
#include "base/Trim.h"
#include "base/UnicodeCase.h"
#include "base/tvxstr.h"
#include "platform/Process.h"
#include "tests/support/RecordingPresenter.h"

namespace zarno::base {
namespace {

using test::RecordingPresenter;

struct ValueCase {
  const char* text;
  std::int32_t expected;
};

TEST(Value, reads_whole_text_or_gives_zero) {
  const ValueCase cases[] = {
      {"0001", 1},
      {"  42", 42},
      {"42 ", 0},
      {"12ab", 0},
      {"-5", -5},
      {"+5", 5},
      {"$FF", 255},
      {"$ff", 255},
      {"0x10", 16},
      {"0X10", 16},
      {"x1F", 31},
      {"X1f", 31},
      {"-$10", -16},
      {"$", 0},
      {"0x", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"$000000FFFFFFFF", -1},
      {"$1FFFFFFFF", 0},
      {"--5", 0},
      {"+-5", 0},
      {"- 5", 0},
      {"", 0},
      {" ", 0},
      {"3.5", 0},
      {"1e3", 0},
      {"$G", 0},
      {"007", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value(\"") + c.text + "\")");
    EXPECT_EQ(value(c.text), c.expected);
  }
}

TEST(LeftPadCh, pads_to_length_and_never_cuts) {
  const struct {
    const char* text;
    char ch;
    int length;
    const char* expected;
  } cases[] = {
      {"7", '0', 4, "0007"},    {"12345", '0', 4, "12345"}, {"", '0', 4, "0000"},
      {"0001", '0', 4, "0001"}, {"ab", ' ', 3, " ab"},      {"x", '0', 0, "x"},
      {"x", '0', -3, "x"},      {"ü", '0', 3, "00ü"},       {"äöü", '*', 3, "äöü"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LeftPadCh(c.text, c.ch, c.length), c.expected);
  }
}

struct FormatCase {
  const char* format;
  FormatValues values;
  std::string expected;
};

TEST(TVXFormat, formats_escapes_and_falls_back) {
  const std::string kError = "** Error in String: ";
  const FormatCase cases[] = {
      {"Mandant: %d", {7}, "Mandant: 7"},
      {"Mandant: %d", {"7"}, kError + "Mandant: %d"},
      {"%s and %s", {"one"}, kError + "%s and %s"},
      {"%q", {1}, kError + "%q"},
      {"50%", {}, kError + "50%"},
      {"a\\tb", {}, "a\tb"},
      {"a\\nb\\rc\\0d", {}, std::string("a\nb\rc\0d", 7)},
      {"%s", {"x\\ny"}, "x\\ny"},      // no backslash in the format: kept
      {"%s\\t", {"x\\ny"}, "x\ny\t"},  // a backslash in the format: the value too
      {"\\\\n", {}, "\\\n"},           // a doubled backslash protects nothing
      {"a\\N", {}, "a\\N"},            // escape letters are lower case only
      {"a\\", {}, "a"},                // a trailing backslash is dropped
      {"%d%%", {50}, "50%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(TVXFormat(c.format, c.values), c.expected);
  }
}

TEST(Format, placeholders_with_width_precision_and_index) {
  const FormatCase cases[] = {
      {"%5d|%-5d|%.4d|%.4d", {42, 42, 7, -7}, "   42|42   |0007|-0007"},
      {"%x|%X|%.4x|%x", {255, 255, 10, -1}, "FF|FF|000A|FFFFFFFF"},
      {"%u", {-1}, "4294967295"},
      {"%s|%6s|%-6s|%.2s", {"abc", "abc", "abc", "abc"}, "abc|   abc|abc   |ab"},
      {"%3s|%.1s", {"ü", "äö"}, "  ü|ä"},
      {"%f|%.3f|%8.1f", {3.14159, 3.14159, -2.25}, "3.14|3.142|    -2.2"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%e", {1500.0}, "1.50000000000000E+003"},
      {"%g", {0.5}, "0.5"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%-*d|%.*f", {4, 1, 3, 2, 1, 2.5}, "   1|2  |2.5"},
      {"%D %S", {5, "x"}, "5 x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, c.values), c.expected);
  }
}

TEST(Format, mismatches_and_bad_placeholders_are_errors) {
  const std::pair<const char*, FormatValues> cases[] = {
      {"%d", {"text"}}, {"%d", {1.5}}, {"%f", {1}},    {"%s", {1}}, {"%x", {"a"}},
      {"%", {1}},       {"%5", {1}},   {"%2:d", {1}},  {"%y", {1}}, {"%*d", {"a", 1}},
      {"%.", {1}},      {"%-", {1}},   {"%d %d", {1}},
  };
  for (const auto& [format, values] : cases) {
    SCOPED_TRACE(format);
    EXPECT_THROW(Format(format, values), FormatError);
  }
}

TEST(CaseMapping, simple_unicode_mapping_whatever_the_locale) {
  const struct {
    const char* text;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"jürgen", "JÜRGEN", "jürgen"},
      {"straße", "STRAßE", "straße"},
      {"/defaultdir:", "/DEFAULTDIR:", "/defaultdir:"},
      {"Ærøskøbing", "ÆRØSKØBING", "ærøskøbing"},
      {"ÿ", "Ÿ", "ÿ"},
      {"Łódź", "ŁÓDŹ", "łódź"},
      {"Ωμέγα", "ΩΜΈΓΑ", "ωμέγα"},
      {"Москва", "МОСКВА", "москва"},
      {"ǅ", "Ǆ", "ǆ"},
      {"İ", "İ", "i"},
      {"abc\xFF\xC3", "ABC\xFF\xC3", "abc\xFF\xC3"},  // malformed bytes pass unchanged
  };
  for (const char* locale : {"C", "C.UTF-8"}) {
    std::setlocale(LC_ALL, locale);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.text);
      EXPECT_EQ(UpperCase(c.text), c.upper);
      EXPECT_EQ(LowerCase(c.text), c.lower);
    }
  }
  std::setlocale(LC_ALL, "C");
}

// One row per text: what each notion of blank leaves of it.
struct TrimCase {
  std::string_view text;
  std::string_view controlAndSpace;
  std::string_view spaceTabCrLf;
  std::string_view spaceAndTab;
  std::string_view space;
};

TEST(Text, each_trim_removes_exactly_its_blanks_from_both_ends) {
  using namespace std::string_view_literals;
  // A no-break space is two bytes of UTF-8, never a blank.
  constexpr std::string_view kNoBreakA =
      "\xc2\xa0"
      "a"
      "\xc2\xa0";
  const TrimCase cases[] = {
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {"abc", "abc", "abc", "abc", "abc"},
      {"  a b  ", "a b", "a b", "a b", "a b"},
      {"\t a\tb \t", "a\tb", "a\tb", "a\tb", "\t a\tb \t"},
      {"\r\n a \r\n", "a", "a", "\r\n a \r\n", "\r\n a \r\n"},
      {" \t\r\n ab c \x01", "ab c", "ab c \x01", "\r\n ab c \x01", "\t\r\n ab c \x01"},
      {"\v\f a \x1f", "a", "\v\f a \x1f", "\v\f a \x1f", "\v\f a \x1f"},
      {"\0a\0"sv, "a", "\0a\0"sv, "\0a\0"sv, "\0a\0"sv},
      {"\x7f a \x7f", "\x7f a \x7f", "\x7f a \x7f", "\x7f a \x7f", "\x7f a \x7f"},
      {" ü ", "ü", "ü", "ü", "ü"},
      {kNoBreakA, kNoBreakA, kNoBreakA, kNoBreakA, kNoBreakA},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(TrimControlAndSpace(c.text), c.controlAndSpace);
    EXPECT_EQ(Trim(c.text), c.controlAndSpace);
    EXPECT_EQ(TrimSpaceTabCrLf(c.text), c.spaceTabCrLf);
    EXPECT_EQ(TrimSpaceAndTab(c.text), c.spaceAndTab);
    EXPECT_EQ(TrimSpace(c.text), c.space);
  }
}

TEST(Text, code_point_count) {
  EXPECT_EQ(CodePointCount(""), 0u);
  EXPECT_EQ(CodePointCount("abc"), 3u);
  EXPECT_EQ(CodePointCount("jürgen"), 6u);
  EXPECT_EQ(CodePointCount("€𝄞"), 2u);
}

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetMessagePresenter(&presenter_); }
  void TearDown() override { SetMessagePresenter(previous_); }
  RecordingPresenter presenter_;
  MessagePresenter* previous_ = nullptr;
};

TEST_F(MessageBoxes, application_title_is_program_name_up_to_first_dot_with_rest_lower_case) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/zarno/ZARNOOnboaringTool", "Zarnoonboaringtool"},
      {"/opt/zarno/ZARNOOnboaringTool.exe", "Zarnoonboaringtool"},
      {"C:/Tools/My.Tool.EXE", "My"},
      {"relative/ÜBER.bin", "Über"},
      {"/x/.hidden", ""},
      {"", ""},
  };
  for (const auto& [path, title] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ApplicationTitleOf(path), title);
  }
  // This test program is called base_tests.
  EXPECT_EQ(ApplicationTitle(), "base_tests");
}

TEST_F(MessageBoxes, show_message_has_no_icon_one_button_and_the_application_title) {
  TVXShowMessage("Hallo");
  ASSERT_EQ(presenter_.requests.size(), 1u);
  const auto& box = presenter_.requests[0];
  EXPECT_EQ(box.caption, ApplicationTitle());
  EXPECT_EQ(box.text, "Hallo");
  EXPECT_EQ(box.type, MsgDlgType::mtCustom);
  EXPECT_EQ(box.buttons, MsgDlgButtons{mbOK});
}

TEST_F(MessageBoxes, message_dlg_has_the_standard_title_of_its_type_and_returns_the_answer) {
  const std::pair<MsgDlgType, std::string> cases[] = {
      {MsgDlgType::mtWarning, "Warning"},         {MsgDlgType::mtError, "Error"},
      {MsgDlgType::mtInformation, "Information"}, {MsgDlgType::mtConfirmation, "Confirm"},
      {MsgDlgType::mtCustom, ApplicationTitle()},
  };
  presenter_.answer = mrNo;
  for (const auto& [type, title] : cases) {
    SCOPED_TRACE(title);
    presenter_.requests.clear();
    EXPECT_EQ(TVXMessageDlg("Text", type, mbYes | mbNo, 17), mrNo);
    ASSERT_EQ(presenter_.requests.size(), 1u);
    EXPECT_EQ(presenter_.requests[0].caption, title);
    EXPECT_EQ(presenter_.requests[0].type, type);
    EXPECT_EQ(presenter_.requests[0].buttons, MsgDlgButtons{mbYes | mbNo});
    EXPECT_EQ(presenter_.requests[0].helpContext, 17);
  }
}

TEST(MessageBoxesWithoutPresenter, answer_with_the_first_button) {
  MessagePresenter* previous = SetMessagePresenter(nullptr);
  EXPECT_EQ(TVXMessageDlg("x", MsgDlgType::mtConfirmation, mbNo | mbCancel, 0), mrNo);
  EXPECT_EQ(TVXMessageDlg("x", MsgDlgType::mtWarning, mbOK, 0), mrOk);
  SetMessagePresenter(previous);
}

TEST_F(MessageBoxes, guarded_shows_the_error_and_goes_on) {
  EXPECT_TRUE(Guarded([] {}));
  EXPECT_TRUE(presenter_.requests.empty());
  EXPECT_FALSE(Guarded([] { throw std::runtime_error("Kaputt"); }));
  EXPECT_FALSE(Guarded([] { throw 42; }));
  ASSERT_EQ(presenter_.requests.size(), 2u);
  EXPECT_EQ(presenter_.requests[0].text, "Kaputt");
  EXPECT_EQ(presenter_.requests[0].caption, ApplicationTitle());
  EXPECT_EQ(presenter_.requests[0].type, MsgDlgType::mtError);
  EXPECT_EQ(presenter_.requests[1].text, "Unknown exception");
}

TEST(GuardedWithFailingPresenter, never_throws) {
  struct Throwing : MessagePresenter {
    int Present(const MessageBoxRequest&) override { throw std::runtime_error("no display"); }
  } throwing;
  MessagePresenter* previous = SetMessagePresenter(&throwing);
  EXPECT_FALSE(Guarded([] { throw std::runtime_error("x"); }));
  SetMessagePresenter(previous);
}

}  // namespace
}  // namespace zarno::base
