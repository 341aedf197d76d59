#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/ControlCharacters.h"
#include "onboarding/LogPage.h"
#include "onboarding/RunLogTexts.h"
#include "tests/onboarding/RunLogLines.h"

namespace zarno::onboarding {
namespace {

constexpr char kDate[] = "21.12.2026 09:15:00";

// A run log that keeps its lines, with a marker where it was emptied.
class RecordingLog : public LineSink {
 public:
  void DisplayMessage(std::string_view Line) override { lines.emplace_back(Line); }
  void ClearLogs() override {
    lines.clear();
    ++clears;
  }
  std::vector<std::string> lines;
  int clears = 0;
};

RunValues TypedValues() {
  return {{"XE", "0001", "sysdba", "secret"}, "KEY-1", "4711"};
}

using testing::Concat;
using testing::kCompletedClosing;
using testing::kFailedClosing;

std::vector<std::string> HeaderLines(const std::string& datenbank, const std::string& mandant,
                                     const std::string& benutzer) {
  return testing::HeaderLines(datenbank, mandant, benutzer, kDate);
}

DateTimeText FixedClock() {
  return [] { return std::string(kDate); };
}

TEST(LogPage, every_call_of_the_run_reaches_the_log_through_the_escaping_sink) {
  // The calls in the order the run makes them, as the log receives them.
  struct CallLog : LineSink {
    void DisplayMessage(std::string_view Line) override { calls.push_back(std::string(Line)); }
    void ClearLogs() override { calls.push_back("(clear)"); }
    void Idle() override { calls.push_back("(idle)"); }
    void Flush() override { calls.push_back("(flush)"); }
    std::vector<std::string> calls;
  } log;
  RunLogPage(TypedValues(), FixedClock(), log, [](const RunValues&, LineSink& sink) {
    sink.DisplayMessage("-> GetOnboardingInfo\x1b");
    sink.Flush();  // before the service call
    sink.Idle();   // during it
    sink.Flush();  // before the commit
    return true;
  });
  const auto header = static_cast<std::ptrdiff_t>(HeaderLines("XE", "1", "sysdba").size());
  const auto closing = static_cast<std::ptrdiff_t>(kCompletedClosing.size());
  ASSERT_GT(static_cast<std::ptrdiff_t>(log.calls.size()), 1 + header + closing);
  const std::vector<std::string> run(log.calls.begin() + 1 + header, log.calls.end() - closing);
  EXPECT_EQ(log.calls.front(), "(clear)");
  EXPECT_EQ(
      run, (std::vector<std::string>{"-> GetOnboardingInfo\\x1B", "(flush)", "(idle)", "(flush)"}));
}

// A sink that changes one call hands every other one on.
TEST(ForwardingLineSink, hands_on_every_call_it_does_not_override) {
  struct Counting : LineSink {
    void DisplayMessage(std::string_view) override { ++lines; }
    void ClearLogs() override { ++clears; }
    void Idle() override { ++idles; }
    void Flush() override { ++flushes; }
    int lines = 0, clears = 0, idles = 0, flushes = 0;
  } target;
  struct Upper : ForwardingLineSink {
    using ForwardingLineSink::ForwardingLineSink;
    void DisplayMessage(std::string_view) override { Target().DisplayMessage("X"); }
  } wrapper(target);
  LineSink& sink = wrapper;
  sink.DisplayMessage("x");
  sink.ClearLogs();
  sink.Idle();
  sink.Flush();
  EXPECT_EQ(target.lines, 1);
  EXPECT_EQ(target.clears, 1);
  EXPECT_EQ(target.idles, 1);
  EXPECT_EQ(target.flushes, 1);
}

TEST(LogPage, completed_run_writes_header_run_lines_and_both_closing_groups) {
  RecordingLog log;
  log.lines = {"old line"};
  std::vector<RunValues> seen;
  const LogPageOutcome outcome =
      RunLogPage(TypedValues(), FixedClock(), log, [&](const RunValues& values, LineSink& sink) {
        seen.push_back(values);
        sink.DisplayMessage("-> GetOnboardingInfo");
        return true;
      });
  EXPECT_EQ(outcome, LogPageOutcome::RunCompleted);
  EXPECT_EQ(log.clears, 1);
  EXPECT_EQ(
      log.lines,
      Concat({HeaderLines("XE", "1", "sysdba"), {"-> GetOnboardingInfo"}, kCompletedClosing}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].OnboardingKey, "KEY-1");
  EXPECT_EQ(seen[0].Database.Passwort, "secret");
}

TEST(LogPage, failed_run_leaves_out_the_completion_line) {
  RecordingLog log;
  const LogPageOutcome outcome = RunLogPage(TypedValues(), FixedClock(), log,
                                            [](const RunValues&, LineSink&) { return false; });
  EXPECT_EQ(outcome, LogPageOutcome::RunFailed);
  EXPECT_EQ(log.lines, Concat({HeaderLines("XE", "1", "sysdba"), kFailedClosing}));
}

TEST(LogPage, header_lines_show_the_fields_as_typed_and_the_tenant_as_number) {
  struct Case {
    const char* name;
    DatabasePageValues typed;
    std::vector<std::string> header;
  };
  const Case cases[] = {
      {"tenant not a number", {"XE", "abc", "sysdba", ""}, HeaderLines("XE", "0", "sysdba")},
      {"padded tenant", {"XE", "0042", "sysdba", ""}, HeaderLines("XE", "42", "sysdba")},
      {"user id neither trimmed nor upper-cased",
       {"XE", "7", " Jürgen ", ""},
       HeaderLines("XE", "7", " Jürgen ")},
      {"alias untrimmed, with a placeholder and a backslash kept",
       {" PROD %d\\n", "1", "u", ""},
       HeaderLines(" PROD %d\\n", "1", "u")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    RunValues values{c.typed, "KEY", "PIN"};
    RunLogPage(values, FixedClock(), log, [](const RunValues&, LineSink&) { return true; });
    ASSERT_GE(log.lines.size(), c.header.size());
    EXPECT_EQ(std::vector<std::string>(log.lines.begin(),
                                       log.lines.begin() + static_cast<long>(c.header.size())),
              c.header);
  }
}

TEST(LogPage, key_or_pin_of_blanks_and_control_characters_counts_as_missing) {
  struct Case {
    const char* key;
    const char* pin;
  };
  const Case cases[] = {{"", "4711"},        {"KEY", ""},          {"   ", "4711"},
                        {"KEY", " \t\r\n "}, {"\x01\x1f", "4711"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "' pin '" + c.pin + "'");
    RecordingLog log;
    log.lines = {"earlier run"};
    bool ran = false;
    const LogPageOutcome outcome =
        RunLogPage({{"XE", "1", "u", "p"}, c.key, c.pin}, FixedClock(), log,
                   [&](const RunValues&, LineSink&) { return ran = true; });
    EXPECT_EQ(outcome, LogPageOutcome::KeyOrPinMissing);
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.clears, 0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"earlier run"});
  }
}

TEST(LogPage, key_or_pin_with_control_characters_or_invalid_utf8_is_refused) {
  struct Case {
    const char* name;
    std::string key;
    std::string pin;
  };
  const Case cases[] = {
      {"ESC in the key", "KEY\x1b[2J", "4711"},
      {"SOH in the key", "KEY\x01", "4711"},
      {"DEL in the key", "KEY\x7f", "4711"},
      {"C1 control in the key", "KEY\xc2\x9b", "4711"},
      {"line break inside the key", "KEY\nX", "4711"},
      {"invalid UTF-8 in the key", "KEY\xff", "4711"},
      {"half a UTF-8 sequence in the key", "KEY\xc3", "4711"},
      {"BEL in the PIN", "KEY", "47\a11"},
      {"NUL in the PIN", "KEY",
       std::string("47\0"
                   "11",
                   5)},
      {"carriage return in the PIN", "KEY", "4711\r"},
      {"invalid UTF-8 in the PIN", "KEY", "M\xfcller"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    log.lines = {"earlier run"};
    bool ran = false;
    const LogPageOutcome outcome =
        RunLogPage({{"XE", "1", "u", "p"}, c.key, c.pin}, FixedClock(), log,
                   [&](const RunValues&, LineSink&) { return ran = true; });
    EXPECT_EQ(outcome, LogPageOutcome::KeyOrPinInvalid);
    EXPECT_EQ(NotStartedMessage(outcome), kKeyOrPinInvalidMessage);
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.clears, 0);
    EXPECT_EQ(log.lines, std::vector<std::string>{"earlier run"});
  }
  EXPECT_EQ(KeyAndPinRefusal({{"XE", "1", "u", "p"}, "Schlüssel-€", "4711"}), std::nullopt);
}

TEST(LogPage, every_line_shows_control_characters_and_invalid_utf8_as_hex) {
  RecordingLog log;
  RunValues typed{{"X\x1b[2JE", "1", "sys\ndba", "p"}, "KEY", "4711"};
  RunLogPage(typed, FixedClock(), log, [](const RunValues&, LineSink& sink) {
    sink.DisplayMessage(
        "Unternehmen: C Firma: V Rot\x1b[31m\a\xc2\x9b"
        "2J\nForged M\xfcller");
    return true;
  });
  ASSERT_GE(log.lines.size(), 10u);
  EXPECT_EQ(log.lines[0], "Datenbank: X\\x1B[2JE");
  EXPECT_EQ(log.lines[2], "Benutzer-ID: sys\\x0Adba");
  EXPECT_EQ(log.lines[9], "Unternehmen: C Firma: V Rot\\x1B[31m\\x07\\x9B2J\\x0AForged M\\xFCller");
}

TEST(LogPage, a_line_longer_than_the_limit_is_cut_with_its_length_said) {
  RecordingLog log;
  // A fault text of 1 MiB, with a control character and a two-byte sequence at the cut.
  const std::string fault = "\x1b" + std::string(base::kShownTextBytes - 2 - 14, 'x') + "\xc3\xa4" +
                            std::string(1 << 20, 'y');
  const std::string line = "** Exception: " + fault;
  RunLogPage(TypedValues(), FixedClock(), log, [&line](const RunValues&, LineSink& sink) {
    sink.DisplayMessage(line);
    sink.DisplayMessage("short");
    return false;
  });
  ASSERT_GE(log.lines.size(), 11u);
  // The "ä" would end one byte after the limit: the line is cut before it.
  EXPECT_EQ(log.lines[9], "** Exception: \\x1B" + std::string(base::kShownTextBytes - 2 - 14, 'x') +
                              " ... (gekürzt, " + std::to_string(line.size()) +
                              " Bytes insgesamt)");
  EXPECT_EQ(log.lines[10], "short");
}

TEST(LogPage, key_and_pin_with_blanks_around_are_passed_to_the_run_unchanged) {
  RecordingLog log;
  RunValues passed;
  RunLogPage({{"XE", "1", "u", "p"}, "  KEY  ", "\t4711 "}, FixedClock(), log,
             [&](const RunValues& values, LineSink&) {
               passed = values;
               return true;
             });
  EXPECT_EQ(passed.OnboardingKey, "  KEY  ");
  EXPECT_EQ(passed.OnboardingPIN, "\t4711 ");
}

TEST(LogPage, error_leaving_the_run_leaves_the_page_without_closing_lines) {
  RecordingLog log;
  EXPECT_THROW(RunLogPage(TypedValues(), FixedClock(), log,
                          [](const RunValues&, LineSink& sink) -> bool {
                            sink.DisplayMessage("-> GetOnboardingInfo");
                            throw std::runtime_error("Record is locked by another user");
                          }),
               std::runtime_error);
  EXPECT_EQ(log.lines, Concat({HeaderLines("XE", "1", "sysdba"), {"-> GetOnboardingInfo"}}));
}

}  // namespace
}  // namespace zarno::onboarding
