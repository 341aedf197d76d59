// The change table a preview shows and a confirmation asks about: what it says of a run that
// stopped, and values from the service that must not forge, erase or reorder what is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ControlCharacters.h"
#include "onboarding/ChangeRecord.h"

namespace zarno::onboarding {
namespace {

// Builds the insert that the table tests share. An insert has no old values, so each column pairs
// std::monostate with its new value. The key carries a fixed U+202E between "V" and "001", so that
// key values are checked for escaping as well as column values.
RecordedChange VendorInsert(std::string name, std::string email) {
  RecordedChange change;
  change.entry = 1;
  change.table = "FIRMEN";
  change.kind = db::RowChangeKind::Insert;
  change.keys = {{"MANDANT", std::int64_t{1}}, {"PARTNERNUMMER", std::string("V\u202e001")}};
  change.columns = {{"KURZNAME", std::monostate{}, std::move(name)},
                    {"EMAILADRESSE", std::monostate{}, std::move(email)}};
  return change;
}

TEST(ChangeTable, values_show_control_characters_del_and_bidi_controls_escaped) {
  // The literal is split after \x9b because a hex escape takes in every hex digit that follows:
  // joined, it would read \x9b2. The bytes C2 9B form the single character U+009B and so show as
  // one \x9B. The line feed becomes \x0A, which keeps the forged "Entry 9" on the KURZNAME line.
  const std::string table =
      ChangeTable({VendorInsert("Nord\nEntry 9  FIRMEN  insert  MANDANT=1\xc2\x9b"
                                "2J\x7f",
                                "ok@example\x1b[1A\x1b[2K")});
  EXPECT_EQ(table,
            "Rows the run would change (1):\n"
            "Entry 1  FIRMEN  insert  MANDANT=1, PARTNERNUMMER=V\\u202E001\n"
            "    KURZNAME: Nord\\x0AEntry 9  FIRMEN  insert  MANDANT=1\\x9B2J\\x7F\n"
            "    EMAILADRESSE: ok@example\\x1B[1A\\x1B[2K\n");
  for (const char raw : {'\x1b', '\x7f'}) EXPECT_EQ(table.find(raw), std::string::npos);
  EXPECT_EQ(table.find("\xe2\x80\xae"), std::string::npos) << "U+202E";
}

TEST(ChangeTable, a_long_value_is_cut_with_its_length_said) {
  const std::string name(1 << 20, 'n');
  // CutNote gets the full length, 1048576 bytes, not the length left after the cut. A value of
  // exactly kShownTextBytes stays whole and carries no note.
  EXPECT_EQ(ShownValue(name), std::string(base::kShownTextBytes, 'n') + base::CutNote(name.size()));
  EXPECT_EQ(ShownValue(std::string(base::kShownTextBytes, 'n')),
            std::string(base::kShownTextBytes, 'n'));
  EXPECT_EQ(ShownValue(db::Value{}), "NULL");
  EXPECT_EQ(ShownValue(std::int64_t{42}), "42");
}

TEST(ChangeTable, a_preview_stopped_by_an_error_says_the_table_is_incomplete) {
  struct Case {
    const char* name;
    std::vector<RecordedChange> changes;
    PreviewEnd end;
    std::string firstLines;
  };
  const Case cases[] = {
      {"completed, nothing to change", {}, PreviewEnd::Completed, "No rows would change.\n"},
      {"completed",
       {VendorInsert("a", "b")},
       PreviewEnd::Completed,
       "Rows the run would change (1):\n"},
      {"stopped before any row changed",
       {},
       PreviewEnd::Stopped,
       "The preview stopped at an error: this table is incomplete.\n"
       "No rows had changed until then.\n"},
      {"stopped after a row",
       {VendorInsert("a", "b")},
       PreviewEnd::Stopped,
       "The preview stopped at an error: this table is incomplete.\n"
       "Rows the preview changed until it stopped (1):\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = ChangeTable(c.changes, c.end);
    // Only the opening is compared, because the changed rows follow it.
    EXPECT_TRUE(table.starts_with(c.firstLines)) << table;
    if (c.end == PreviewEnd::Stopped) {
      // After a stop, an empty list says nothing about the rest of the run, so the sentence for a
      // finished preview must not appear anywhere.
      EXPECT_EQ(table.find("No rows would change."), std::string::npos) << table;
    }
  }
}

}  // namespace
}  // namespace zarno::onboarding
