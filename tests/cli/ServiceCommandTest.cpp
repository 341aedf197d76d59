// zarno-onboard service onboarding-info against the simulator over HTTPS: the answer with its
// secrets masked, the one-line JSON form, overrides and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/ControlCharacters.h"
#include "onboarding/RunLogTexts.h"
#include "tests/support/CliTestSupport.h"

namespace zarno::cli::testing {
namespace {

using Json = nlohmann::ordered_json;

class ServiceCommandTest : public CliTest {
 protected:
  // Every call gets a valid PIN on standard input. The secrets check is passed on to RunCli, and
  // is turned off only where the output is meant to contain secrets.
  CliResult Info(std::vector<std::string> extra, const std::string& key = "KEY-4711",
                 bool checkSecrets = true) {
    std::vector<std::string> arguments{"service", "onboarding-info", "--key", key};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunCli(arguments, std::string(kPin) + "\n", checkSecrets);
  }
};

TEST_F(ServiceCommandTest, prints_the_answer_with_the_secrets_masked) {
  const CliResult result = Info({});
  ASSERT_EQ(result.status, kExitOk) << result.err;
  EXPECT_EQ(result.err, "");
  // The whole output is compared, so order, indentation and blank lines count too. An empty secret
  // is not masked: the second entry has no EMailPin and shows nothing after the colon, whereas the
  // first shows ****. The onboarding key is not treated as a secret.
  const std::string expected =
      "ReturnCode: 0\n"
      "ReturnText: \n"
      "Entries: 2\n"
      "\n"
      "Entry 1\n"
      "  CompanyID: C-4711\n"
      "  VendorID: V100\n"
      "  VendorName: Müller Transporte\n"
      "  CompanyMessageQueue: MQ-4711\n"
      "  CompanyEMailAddress: onboarding@muster.example\n"
      "  ContractorMessageQueue: MQ-V100\n"
      "  MessageQueueUserID: mq-user-v100\n"
      "  MessageQueuePassword: ****\n"
      "  ZIPPassword: ****\n"
      "  EMailPin: ****\n"
      "  OnboardKey: KEY-4711\n"
      "  OnboardPIN: ****\n"
      "\n"
      "Entry 2\n"
      "  CompanyID: C-4711\n"
      "  VendorID: V200\n"
      "  VendorName: Beispiel AG\n"
      "  CompanyMessageQueue: MQ-4711\n"
      "  CompanyEMailAddress: onboarding@muster.example\n"
      "  ContractorMessageQueue: MQ-V200\n"
      "  MessageQueueUserID: mq-user-v200\n"
      "  MessageQueuePassword: ****\n"
      "  ZIPPassword: ****\n"
      "  EMailPin: \n"
      "  OnboardKey: KEY-4711\n"
      "  OnboardPIN: ****\n";
  EXPECT_EQ(result.out, expected);
  // The request carried the key, the PIN and the API key as given.
  const auto request = sim_->Server().LastRequest();
  ASSERT_TRUE(request);
  // The API key is part of the request's body, so it is looked for there.
  EXPECT_NE(request->body.find(kApiKey), std::string::npos);
}

// An answer slower than ServiceTimeout ends the call with a service failure naming the setting.
TEST_F(ServiceCommandTest, a_call_past_service_timeout_is_a_service_failure_naming_the_setting) {
  WriteSettings("ServiceTimeout=1\n");
  const CliResult result = Info({}, "KEY-SLOW");
  EXPECT_EQ(result.status, kExitServiceFailure) << result.out << result.err;
  EXPECT_NE(result.err.find("The service call did not end within ServiceTimeout=1 seconds"),
            std::string::npos)
      << result.err;
}

TEST_F(ServiceCommandTest, show_secrets_shows_them) {
  // The last argument turns the secrets check off, since this output holds them on purpose.
  const CliResult result = Info({"--show-secrets"}, "KEY-4711", false);
  ASSERT_EQ(result.status, kExitOk) << result.err;
  EXPECT_NE(result.out.find("  MessageQueuePassword: Queue-Secret-100\n"), std::string::npos);
  EXPECT_NE(result.out.find("  OnboardPIN: Pin-Secret-0815\n"), std::string::npos);
  // The option reveals only what the service answered; the API key of the caller stays out of the
  // output even here.
  EXPECT_EQ(result.out.find(kApiKey), std::string::npos);
}

TEST_F(ServiceCommandTest, json_is_one_line_whatever_happens) {
  // A return code other than 0 is still an answer: the call worked, so the exit status is kExitOk
  // and error is null. Only a fault fills error, and then ReturnCode is null. A nullptr in the
  // table becomes JSON null.
  const struct {
    const char* name;
    std::string key;
    int status;
    Json error;
    Json returnCode;
    int entries;  // -1: none
  } cases[] = {
      {"answer", "KEY-4711", kExitOk, nullptr, {{"ReturnCode", 0}, {"ReturnText", ""}}, 2},
      {"return code",
       "KEY-CODE-7",
       kExitOk,
       nullptr,
       {{"ReturnCode", 7}, {"ReturnText", "Onboarding gesperrt"}},
       -1},
      {"fault",
       "KEY-FAULT",
       kExitServiceFailure,
       {{"kind", "EROUnregisteredServerException"},
        {"message", "An exception was raised on the server: Unknown onboarding entry"}},
       nullptr,
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult result = Info({"--json"}, c.key);
    EXPECT_EQ(result.status, c.status) << result.err;
    // Exactly one newline, so a program can read one line and have the whole document, in the
    // fault case too.
    ASSERT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    const Json json = Json::parse(result.out);
    // The ordered JSON type keeps members as they were read, so this checks their order in the
    // output; the plain type would sort them by name. All three members must be present in each
    // case, whatever their values.
    EXPECT_EQ(std::vector<std::string>({"error", "OnboardingInfo", "ReturnCode"}),
              (std::vector<std::string>{json.begin().key(), std::next(json.begin()).key(),
                                        std::next(json.begin(), 2).key()}));
    EXPECT_EQ(json["error"], c.error);
    EXPECT_EQ(json["ReturnCode"], c.returnCode);
    // Without entries, both null and an empty list are accepted.
    if (c.entries < 0) {
      EXPECT_TRUE(json["OnboardingInfo"].is_null() || json["OnboardingInfo"].empty());
    } else {
      ASSERT_EQ(json["OnboardingInfo"].size(), static_cast<std::size_t>(c.entries));
      const Json& first = json["OnboardingInfo"][0];
      // An entry has the same twelve fields as the text listing, in an order that begins with
      // CompanyID, and its secrets are masked in JSON as well.
      EXPECT_EQ(first.size(), 12u);
      EXPECT_EQ(first.begin().key(), "CompanyID");
      EXPECT_EQ(first["MessageQueuePassword"], "****");
      EXPECT_EQ(first["VendorName"], "Müller Transporte");
    }
  }

  // Mode 0644 lets group and others read the settings file, and the command ends with a settings
  // error. With --json even that error, raised before any call, is printed as a JSON document on
  // standard output.
  WriteSettings("", 0644);
  const CliResult settings = Info({"--json"});
  EXPECT_EQ(settings.status, kExitUsage);
  const Json json = Json::parse(settings.out);
  EXPECT_EQ(json["error"]["kind"], "SettingsError");
  EXPECT_TRUE(json["OnboardingInfo"].is_null());
}

// Read in binary so that the comparison with the output is byte for byte. A missing file reads as
// an empty string.
std::string ReadDataFile(const std::string& name) {
  std::ifstream in(testsupport::TestDataDir() / "cli" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The listing and the JSON of texts with control characters, quotes, backslashes and non-ASCII
// text. The listing shows control characters as \xHH (the file holds it as it reads); the JSON
// is what it printed before it was written as the list is walked, in one respect changed: the C1
// controls (U+0080 to U+009F) were printed raw and are escaped now.
TEST_F(ServiceCommandTest, texts_print_as_they_always_did_with_c1_controls_escaped_in_json) {
  const CliResult text = Info({}, "KEY-TEXTS");
  ASSERT_EQ(text.status, kExitOk) << text.err;
  EXPECT_EQ(text.out, ReadDataFile("onboarding-info-texts.txt"));
  // The line break inside the value is shown as \x0A, so one field stays on one line.
  EXPECT_NE(text.out.find("  CompanyEMailAddress: line\\x0Abreak\n"), std::string::npos);

  std::string expectedJson = ReadDataFile("onboarding-info-texts.json");
  // Makes sure the expected text really holds a raw C1 control, here U+0085; otherwise the
  // replacing below would do nothing and the test would prove less than it says.
  ASSERT_NE(expectedJson.find("\xC2\x85"), std::string::npos);
  // In UTF-8 the C1 controls are the byte C2 followed by 80 to 9F, so the loop goes through the
  // second byte and stops before A0, which is the no-break space and stays raw.
  for (char second = '\x80'; second != '\xA0'; ++second) {
    const std::string raw{'\xC2', second};
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(second));
    // Replaces each occurrence in turn. The loop ends because the replacement is plain ASCII and
    // cannot contain the searched bytes again.
    for (std::size_t at; (at = expectedJson.find(raw)) != std::string::npos;)
      expectedJson.replace(at, raw.size(), escape);
  }
  const CliResult json = Info({"--json"}, "KEY-TEXTS");
  ASSERT_EQ(json.status, kExitOk) << json.err;
  EXPECT_EQ(json.out, expectedJson);
  // The literal is split before "end" because its e would otherwise be read as another digit of
  // \xA0.
  EXPECT_NE(json.out.find("C1 \\u0080\\u0085\\u009f, NBSP\xC2\xA0"
                          "end"),
            std::string::npos);
}

TEST_F(ServiceCommandTest, url_and_api_key_overrides) {
  // The option takes the name of an environment variable, not the key itself. A wrong key is
  // refused by the service in its return text, so the call counts as successful and exits with
  // kExitOk.
  environment_.Set("OTHER_API_KEY", "not-the-key");
  const CliResult wrongKey = Info({"--api-key-env", "OTHER_API_KEY"});
  EXPECT_EQ(wrongKey.status, kExitOk) << wrongKey.err;
  EXPECT_NE(wrongKey.out.find("ReturnText: API key not accepted\n"), std::string::npos)
      << wrongKey.out;

  // A variable that is not set is a usage error, found before anything is sent.
  const CliResult missing = Info({"--api-key-env", "NO_SUCH_VARIABLE_SET"});
  EXPECT_EQ(missing.status, kExitUsage);

  const CliResult plainHttp = Info({"--url", "http://datahub.example/onboarding"});
  EXPECT_EQ(plainHttp.status, kExitServiceFailure);
  EXPECT_EQ(plainHttp.out, "");
  EXPECT_NE(plainHttp.err.find("zarno-onboard: EROException: "), std::string::npos)
      << plainHttp.err;
  // Of the three calls only the first, with the wrong key, reached the simulator.
  EXPECT_EQ(sim_->Server().RequestCount(), 1u);
}

TEST_F(ServiceCommandTest, usage) {
  // In turn: no subcommand, an unknown one, no --key, and no PIN because standard input is empty.
  EXPECT_EQ(RunCli({"service"}).status, kExitUsage);
  EXPECT_EQ(RunCli({"service", "list-companies", "--key", "K"}).status, kExitUsage);
  EXPECT_EQ(RunCli({"service", "onboarding-info"}, std::string(kPin) + "\n").status, kExitUsage);
  EXPECT_EQ(RunCli({"service", "onboarding-info", "--key", "K"}, "").status, kExitUsage);
}

TEST_F(ServiceCommandTest, control_characters_of_the_service_are_shown_as_hex) {
  const CliResult text = Info({}, "KEY-CONTROL");
  EXPECT_EQ(text.status, kExitOk) << text.err;
  // The value's own line break is shown as \x0A, so "Forged: line" cannot pass for a field of its
  // own. U+009B, two bytes in UTF-8, is shown by its code as \x9B.
  EXPECT_NE(text.out.find("  VendorName: Rot\\x1B[31m\\x07\\x08\\x9B2J\\x0AForged: line\n"),
            std::string::npos)
      << text.out;
  const CliResult json = Info({"--json"}, "KEY-CONTROL");
  EXPECT_EQ(json.status, kExitOk) << json.err;
  EXPECT_NE(json.out.find(R"("VendorName":"Rot\u001b[31m\u0007\b\u009b2J\nForged: line")"),
            std::string::npos)
      << json.out;
  // Parsing gives back the original text, so escaping loses nothing. The literal is split because
  // the 2 would otherwise be read as part of the hex escape before it.
  EXPECT_EQ(Json::parse(json.out)["OnboardingInfo"][0]["VendorName"],
            "Rot\x1b[31m\a\b\xc2\x9b"
            "2J\nForged: line");
  for (const std::string* out : {&text.out, &json.out, &text.err, &json.err}) {
    for (const char c : *out) {
      // Without the cast, bytes of 80 and above would be negative where char is signed and would
      // count as control characters.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_FALSE(byte < 0x20 && byte != '\n') << static_cast<int>(byte);
    }
    // The byte check above lets everything from 80 up pass, so the two-byte form of U+009B needs a
    // search of its own.
    EXPECT_EQ(out->find("\xc2\x9b"), std::string::npos);
  }
}

TEST_F(ServiceCommandTest, key_or_pin_with_control_characters_is_refused_before_the_call) {
  sim_.reset();  // a call would fail as a service failure
  // In the last case the line ends in two carriage returns: one is taken as part of the line
  // ending, the other stays in the PIN and makes it invalid.
  const struct {
    const char* name;
    std::string key;
    std::string pinLine;
  } cases[] = {
      {"ESC in the key", "KEY\x1b[2J", std::string(kPin) + "\n"},
      {"invalid UTF-8 in the key", "KEY\xff", std::string(kPin) + "\n"},
      {"BEL in the PIN", "KEY-4711", "47\a11\n"},
      {"carriage return left in the PIN", "KEY-4711", "4711\r\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // RunCli is used instead of Info because the PIN line differs from case to case.
    const CliResult result = RunCli({"service", "onboarding-info", "--key", c.key}, c.pinLine);
    EXPECT_EQ(result.status, kExitUsage) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(onboarding::kKeyOrPinInvalidMessage), std::string::npos)
        << result.err;
  }
}

TEST_F(ServiceCommandTest, long_texts_of_the_service_are_cut_where_they_are_shown) {
  // The text is 1,048,576 bytes long: the seven of "Anfang " and filler for the rest. It is all
  // ASCII, so a cut at any byte falls between characters.
  const std::size_t length = 1 << 20;
  const std::string text = "Anfang " + std::string(length - 7, 'x');
  Json more = Json::array();
  more.push_back(
      {{"key", "KEY-LONG-TEXT"}, {"pin", kPin}, {"returnCode", 3}, {"returnText", text}});
  // The inner double braces make an object with the member fault; a single pair would make a list
  // of two strings.
  more.push_back({{"key", "KEY-LONG-FAULT"}, {"pin", kPin}, {"behaviour", {{"fault", text}}}});
  ServeAlso(more.dump());
  const std::string cut = "Anfang " + std::string(base::kShownTextBytes - 7, 'x');
  const std::string note = base::CutNote(length);
  const auto longestLine = [](const std::string& output) {
    std::size_t longest = 0;
    for (const std::string& line : Lines(output)) longest = std::max(longest, line.size());
    return longest;
  };
  // The extra 100 bytes leave room for the label before the text and the note about the cut after
  // it.
  const std::size_t bound = base::kShownTextBytes + 100;

  const CliResult returned = Info({}, "KEY-LONG-TEXT");
  EXPECT_EQ(returned.status, kExitOk) << returned.err;
  EXPECT_NE(returned.out.find("ReturnText: " + cut + note + "\n"), std::string::npos);
  EXPECT_LE(longestLine(returned.out), bound);

  const CliResult fault = Info({}, "KEY-LONG-FAULT");
  EXPECT_EQ(fault.status, kExitServiceFailure);
  // The fault's message holds the text after a beginning of its own.
  EXPECT_NE(fault.err.find("Anfang xxx"), std::string::npos) << fault.err.substr(0, 200);
  // Only the end of the note is compared, because the length it names includes the fault's own
  // beginning and so differs from that of the text.
  EXPECT_TRUE(fault.err.ends_with(" bytes in all)\n")) << fault.err.substr(fault.err.size() - 100);
  EXPECT_LE(longestLine(fault.err), bound);

  // JSON is read by programs: it keeps the whole text.
  const CliResult json = Info({"--json"}, "KEY-LONG-TEXT");
  EXPECT_EQ(Json::parse(json.out).at("ReturnCode").at("ReturnText"), text);

  // The run log cuts its line, with its whole length said in the log's words.
  for (const char* key : {"KEY-LONG-TEXT", "KEY-LONG-FAULT"}) {
    SCOPED_TRACE(key);
    const CliResult run =
        RunCli({"run", "--database", "XE", "--mandant", "0001", "--user", "sysdba", "--key", key},
               std::string(kOperatorPassword) + "\n" + kPin + "\n");
    EXPECT_EQ(run.status, kExitServiceFailure) << run.err.substr(0, 200);
    EXPECT_LE(longestLine(run.out), bound);
    EXPECT_LE(longestLine(run.err), bound);
    // Without this flag the loop would pass even if no line of the log mentioned the text.
    bool found = false;
    for (const std::string& line : Lines(run.out)) {
      if (line.find("Anfang") == std::string::npos) continue;
      found = true;
      // The line must keep its leading marker and end with the note on its whole length, so only
      // the text between them is shortened.
      EXPECT_TRUE(line.starts_with("** ")) << line.substr(0, 100);
      EXPECT_TRUE(line.ends_with(" Bytes insgesamt)")) << line.substr(line.size() - 100);
      EXPECT_NE(line.find("xxx ... (gekürzt, "), std::string::npos);
    }
    EXPECT_TRUE(found) << run.out.substr(0, 2000);
  }
}

}  // namespace
}  // namespace zarno::cli::testing
