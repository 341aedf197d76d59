#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "datahub/soap/SoapText.h"
#include "datahub/soap/SoapXmlWriter.h"

namespace zarno::datahub::soap {
namespace {

// 29 March 2021 as a DateTime day count.
constexpr double k20210329 = 44284.0;

double At(double day, int hour, int minute, int second = 0, int millisecond = 0) {
  return day + (((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / 86'400'000.0;
}

TEST(SoapTextTest, integer_text_is_trimmed_decimal_with_empty_as_zero) {
  struct Case {
    const char* text;
    std::int32_t expected;
  } cases[] = {{"", 0},
               {"  ", 0},
               {"42", 42},
               {" \t-17\r\n", -17},
               {"+5", 5},
               {"2147483647", 2147483647},
               {"-2147483648", -2147483647 - 1},
               {"007", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SoapTextToInteger(c.text), c.expected);
  }
}

TEST(SoapTextTest, integer_text_that_is_not_a_32_bit_number_fails_with_its_text) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"abc", "'abc' is not a valid integer value"},
      {" 12a ", "'12a' is not a valid integer value"},
      {"2147483648", "'2147483648' is not a valid integer value"},
      {"-2147483649", "'-2147483649' is not a valid integer value"},
      {"0x1A", "'0x1A' is not a valid integer value"},
      {"+-1", "'+-1' is not a valid integer value"},
      {"-", "'-' is not a valid integer value"},
      {"1 2", "'1 2' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      SoapTextToInteger(c.text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), c.message);
      EXPECT_STREQ(error.ClassName(), "EConvertError");
    }
  }
}

TEST(SoapTextTest, int64_covers_the_64_bit_range) {
  EXPECT_EQ(SoapTextToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(SoapTextToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(SoapTextToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(IntegerToSoapText(-42), "-42");
}

TEST(SoapTextTest, date_time_is_written_without_zone_and_with_milliseconds_only_when_set) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, ""},
      {k20210329, "2021-03-29T00:00:00"},
      {At(k20210329, 10, 15), "2021-03-29T10:15:00"},
      {At(k20210329, 23, 59, 59, 7), "2021-03-29T23:59:59.007"},
      {1.5, "1899-12-31T12:00:00"},
      {-1.25, "1899-12-29T06:00:00"},
      {At(k20210329, 23, 59, 59, 999) + 0.4 / 86'400'000, "2021-03-29T23:59:59.999"},
      {k20210329 - 1e-10, "2021-03-29T00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTimeToSoapText(c.value), c.text);
  }
}

TEST(SoapTextTest, date_time_text_is_read_by_its_length_and_zones_go_to_utc) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"", 0},
      {"0000-00-00T00:00:00", 0},
      {"0000-00-00T00:00", 0},
      {"0000-00-00", 0},
      {"2021-03-29T10:15:00+02:00", At(k20210329, 8, 15)},
      {"2021-03-29T10:15:00", At(k20210329, 10, 15)},
      {"2021-03-29T10:15:00Z", At(k20210329, 10, 15)},
      {"2021-03-29T10:15:00z", At(k20210329, 10, 15)},
      {"2021-03-29T01:15:00+02:00", At(k20210329 - 1, 23, 15)},
      {"2021-03-29T10:15:00-01:30", At(k20210329, 11, 45)},
      {"2021-03-29T10:15:00+0200", At(k20210329, 8, 15)},
      {"2021-03-29T10:15:00+02", At(k20210329, 8, 15)},
      {"2021-03-29 10:15:00", At(k20210329, 10, 15)},
      {"2021-03-29T10:15:00.5", At(k20210329, 10, 15, 0, 500)},
      {"2021-03-29T10:15:00.123Z", At(k20210329, 10, 15, 0, 123)},
      {"2021-03-29T10:15:00.1234567+01:00", At(k20210329, 9, 15, 0, 123)},
      {"2021-03-29", k20210329},
      {"2021-03-29Z", k20210329},
      {"2021-03-29+02:00", At(k20210329 - 1, 22, 0)},
      {"10:15:00", At(0, 10, 15)},
      {"10:15:00Z", At(0, 10, 15)},
      {"10:15:00+02:00", At(0, 8, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(SoapTextToDateTime(c.text), c.expected, 1e-9);
  }
}

TEST(SoapTextTest, date_time_text_that_does_not_convert_fails_also_when_short) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"2021", "'' is not a valid integer value"},
      {"2021-03-29T10", "'' is not a valid integer value"},
      {"2021-03-29T10:15:0", "'0' is not a valid integer value"},
      {"2021-03-29T1", "'1' is not a valid integer value"},
      {"x", "'x' is not a valid integer value"},
      {"2021-13-29T10:15:00", "Invalid argument to date encode"},
      {"2021-02-29T10:15:00", "Invalid argument to date encode"},
      {"2021-03-29T24:00:00", "Invalid argument to time encode"},
      {"2021-03-29T10:15:00Q", "'Q' is not a valid time zone"},
      {"2021-03-29T10:15:00+2:00", "'2:' is not a valid integer value"},
      {"2021-03-29T10:15:00+02-00", "'+02-00' is not a valid time zone"},
      {"2021-03-29T10:15:00+ab:00", "'ab' is not a valid integer value"},
      {"2021-03-29T10:-5:00", "'-5' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      SoapTextToDateTime(c.text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(SoapTextTest, date_time_round_trips_through_its_text) {
  for (double value :
       {At(k20210329, 0, 0, 0, 1), At(2.0, 12, 34, 56, 789), At(2958465.0, 23, 59)}) {
    EXPECT_NEAR(SoapTextToDateTime(DateTimeToSoapText(value)), value, 1e-9);
  }
}

TEST(SoapXmlWriterTest, escapes_content_and_attributes_and_writes_empty_elements_short) {
  SoapXmlWriter writer;
  writer.StartElement("v1:A");
  writer.Attribute("xmlns:v1", "a\"&<b>");
  writer.StartElement("v1:B");
  writer.Text("x & y < z > w \"q\"");
  writer.EndElement();
  writer.StartElement("v1:C");
  writer.Text("");
  writer.EndElement();
  writer.EndElement();
  EXPECT_EQ(writer.Result(),
            "<v1:A xmlns:v1=\"a&quot;&amp;&lt;b&gt;\"><v1:B>x &amp; y &lt; z &gt; w \"q\"</v1:B>"
            "<v1:C/></v1:A>");
}

TEST(SoapXmlWriterTest, cdata_rule_needs_both_markers_and_twelve_characters) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"<![CDATA[a<b]]>", "<![CDATA[a<b]]>"},
      {"<![CDATA[]]>", "<![CDATA[]]>"},
      {"<![CDATA[a]]", "&lt;![CDATA[a]]"},
      {"x<![CDATA[a]]>", "x&lt;![CDATA[a]]&gt;"},
      {"<![CDATA[a]]>b]]>", "<![CDATA[a]]]]><![CDATA[>b]]>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SoapXmlWriter writer;
    writer.StartElement("e");
    writer.Text(c.text);
    writer.EndElement();
    EXPECT_EQ(writer.Result(), std::string("<e>") + c.written + "</e>");
  }
}

}  // namespace
}  // namespace zarno::datahub::soap
