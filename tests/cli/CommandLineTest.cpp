// GNU-style options and the secrets read from the environment or stdin.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "tests/support/CliTestSupport.h"

namespace zarno::cli {
namespace {

constexpr KnownOption kOptions[] = {{"key", true}, {"json", false}};

TEST(ParseArguments, reads_options_in_both_forms_among_positional_arguments) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> positional;
    std::string key;  // "-" for none
    bool json;
  } cases[] = {
      {{"a", "--key", "K", "b"}, {"a", "b"}, "K", false},
      {{"--key=K=1", "--json"}, {}, "K=1", true},
      {{"--key=", "x"}, {"x"}, "", false},
      {{"--key", "A", "--key", "B"}, {}, "B", false},
      {{"--", "--json", "-"}, {"--json", "-"}, "-", false},
      {{"--key", "-json"}, {}, "-json", false},  // one dash is a value's own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const ParsedArguments parsed = ParseArguments(c.arguments, kOptions);
    EXPECT_EQ(parsed.positional, c.positional);
    EXPECT_EQ(parsed.Value("key").value_or("-"), c.key);
    EXPECT_EQ(parsed.Flag("json"), c.json);
  }
}

TEST(ParseArguments, refuses_what_it_cannot_use) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--nope"}, "unrecognized option '--nope'"},
      {{"-k"}, "unrecognized option '-k'"},
      {{"--key"}, "option '--key' requires an argument"},
      {{"--json=yes"}, "option '--json' doesn't allow an argument"},
      // An option where a value belongs: the value was forgotten ("--report --dry-run").
      {{"--key", "--json"},
       "option '--key' requires an argument, not '--json': no value starts with \"--\""},
      {{"--key=--json"},
       "option '--key' requires an argument, not '--json': no value starts with \"--\""},
      {{"--key", "--"},
       "option '--key' requires an argument, not '--': no value starts with \"--\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      ParseArguments(c.arguments, kOptions);
      ADD_FAILURE() << "no error";
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(TenantNumberArgument, takes_decimal_numbers_of_one_or_more) {
  EXPECT_EQ(TenantNumberArgument("7", "N"), 7);
  EXPECT_EQ(TenantNumberArgument("0012", "N"), 12);
  EXPECT_EQ(TenantNumberArgument("12345", "N"), 12345);
  for (const char* bad : {"", "0", "-1", "1x", " 1", "99999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(TenantNumberArgument(bad, "N"), UsageError);
  }
}

TEST(SecretInput, takes_the_variable_else_the_next_stdin_line_as_typed) {
  testing::ScopedEnvironment environment;
  environment.Unset(kPasswordVariable);
  environment.Set(kPinVariable, "");  // set and empty is a value
  std::istringstream in(" pass word \r\nsecond\n");
  SecretInput secrets(in);
  EXPECT_EQ(secrets.Read(kPasswordVariable, "password"), " pass word ");
  EXPECT_EQ(secrets.Read(kPinVariable, "PIN"), "");
  EXPECT_EQ(secrets.Read(kPasswordVariable, "password"), "second");
  try {
    secrets.Read(kPasswordVariable, "password");
    ADD_FAILURE() << "no error";
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(),
                 "no password: set ZARNO_PASSWORD or give it as the next line on stdin");
  }
}

TEST(SecretInput, refuses_a_line_longer_than_its_limit) {
  testing::ScopedEnvironment environment;
  environment.Unset(kPasswordVariable);
  const std::string longest(kMaxSecretLineLength, 'x');
  struct LengthCase {
    const char* name;
    std::string input;
    bool accepted;
  };
  const LengthCase cases[] = {
      {"at the limit", longest + "\n", true},
      {"at the limit with a carriage return", longest + "\r\n", true},
      {"at the limit at the end of stdin", longest, true},
      {"one byte more", longest + "x\n", false},
      {"one byte more and a carriage return", longest + "x\r\n", false},
      {"no line break in a megabyte", std::string(1 << 20, '\0'), false},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    SecretInput secrets(in);
    if (c.accepted) {
      EXPECT_EQ(secrets.Read(kPasswordVariable, "password"), longest);
      continue;
    }
    try {
      secrets.Read(kPasswordVariable, "password");
      ADD_FAILURE() << "no error";
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), "the password line on stdin is longer than 4096 bytes");
    }
  }
}

// Written piece by piece, a text shows as Shown shows it whole, however its printable ASCII
// and the rest alternate: invalid and cut sequences before ASCII, controls, C1, DEL.
TEST(AppendShown, shows_what_shown_shows) {
  const std::string texts[] = {
      "",
      "plain ASCII, DEL\x7f and ~",
      "M\xc3\xbcller \"Nord\" \xe2\x80\x93 12",
      "\x1b[31mrot\x1b[0m\a\b",
      std::string("NUL\0in the middle\0", 18),
      "cut \xe2\x82 before ASCII, lone \x9b and \xfc",
      "C1 \xc2\x85\xc2\x9f then NBSP \xc2\xa0",
      "ends cut \xf0\x9f\x98",
      "\xf0\x9f\x98\x80\xc0\xaf\r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string out = "before ";
    AppendShown(out, text);
    EXPECT_EQ(out, "before " + Shown(text));
  }
}

TEST(ToolCommands, lists_every_command_in_help) {
  const testing::CliResult help = testing::RunCli({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  for (const char* usage : {"aliases", "tenants --database ALIAS", "tenantdb create FILE",
                            "service onboarding-info", "run --database ALIAS", "demo [--dir DIR]"})
    EXPECT_NE(help.out.find(std::string("  ") + usage), std::string::npos) << usage;
  const testing::CliResult usage = testing::RunCli({"run", "--help"});
  EXPECT_EQ(usage.status, kExitOk);
  EXPECT_TRUE(usage.out.starts_with("Usage: zarno-onboard run --database ALIAS")) << usage.out;
}

}  // namespace
}  // namespace zarno::cli
