#include <gtest/gtest.h>

#include "base/UnicodeCase.h"
#include "db/UpperCaseKeyMatcher.h"

namespace zarno::db {
namespace {

// The matcher must agree with comparing the upper-cased name, also where upper-casing changes
// the length (dotless i and long s become one-byte letters) or leaves a character alone.
TEST(UpperCaseKeyMatcherTest, agrees_with_comparing_the_upper_cased_name) {
  struct Case {
    const char* name;
    const char* key;
    bool matches;
  };
  for (const Case& c : {
           Case{"Mandant", "MANDANT", true},
           Case{"MANDANT", "MANDANT", true},
           Case{"mandanT", "MANDANT", true},
           Case{"Mandant", "MANDANTEN", false},
           Case{"Mandanx", "MANDANT", false},
           Case{"", "", true},
           Case{"", "X", false},
           Case{"m_1", "M_1", true},
           Case{"m-1", "M_1", false},
           Case{"jürgen", "JÜRGEN", true},
           Case{"jürgen", "JURGEN", false},
           Case{"JüRGEN", "JÜRGEN", true},
           Case{"stra\xC3\x9F"
                "e",
                "STRA\xC3\x9F"
                "E",
                true},  // ß has no simple upper case
           Case{"\xC4\xB1"
                "d",
                "ID", true},  // dotless i: 2 bytes -> "I"
           Case{"\xC5\xBF"
                "ATZ",
                "SATZ", true},  // long s: 2 bytes -> "S"
           Case{"x\xC5\xBF", "XS", true},
           Case{"ab\xC5\xBF", "AXS", false},
           Case{"KennungUnternehmen", "KENNUNGUNTERNEHMEN", true},
           Case{"messagequeuepassword", "MESSAGEQUEUEPASSWORT", false},
           Case{"messagequeuepasswort", "MESSAGEQUEUEPASSWORT", true},
           Case{"MessageQueuePasswort", "MESSAGEQUEUEPASSWORt", false},
           Case{"`{@[AZaz", "`{@[AZAZ", true},  // the neighbours of a-z stay
           Case{"`{@[AZaz", "@[`{AZAZ", false},
           Case{"0123456789_x", "0123456789_X", true},
           Case{"abcdefgh\xC3\xA4", "ABCDEFGH\xC3\x84", true},
           Case{"abcdefgh\xC3\xA4", "ABCDEFGX\xC3\x84", false},
           Case{"abcdefg\xC4\xB1jk", "ABCDEFGIJK", true},
           Case{"\xFF"
                "a",
                "\xFF"
                "A",
                true},  // not UTF-8: kept as it is
       }) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.key);
    EXPECT_EQ(base::UpperCase(c.name) == c.key, c.matches) << "the case table itself";
    const UpperCaseKeyMatcher matcher(c.name);
    EXPECT_EQ(matcher.Matches(c.key), c.matches);
    EXPECT_EQ(matcher.Matches(c.key), c.matches) << "asked again";
  }
}

}  // namespace
}  // namespace zarno::db
