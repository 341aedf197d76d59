// Reading responses: hand-written response documents from tests/data/soap, read through the
// GetOnboardingInfo proxy, and every failure the reader reports.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SoapTestSupport.h"
#include "datahub/ROExceptions.h"
#include "datahub/ROTypeRegistry.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"

namespace zarno::datahub::soap {
namespace {

using testing::MemoryChannel;
using testing::SoapCase;

// 29 March 2021 as a DateTime.
constexpr double k20210329 = 44284.0;
// A DateTime counts days, so a minute is one 1440th. Clock times below are written as minutes
// since midnight times this value.
constexpr double kMinute = 1.0 / 1440;

// Builds the text the reader reports when a field fails. A failure further down is wrapped once
// per level, so calls are nested with the inner result as the message: a bad integer gives an
// EConvertError text for the inner field, inside an EROException text for the parameter that holds
// the record.
std::string FieldReadError(const std::string& kind, const std::string& message,
                           const std::string& field) {
  return "Exception \"" + kind + "\" with message \"" + message +
         "\" happens during reading field \"" + field + "\".";
}

// Gives each test its own type registry, filled before the test and emptied after it, so that type
// names in a response are looked up without state shared between tests. Only messages made by
// Service use it; tests that build a TROSOAPMessage themselves run with the default options.
class SoapResponseTest : public ::testing::Test {
 protected:
  void SetUp() override { datahub::soap::RegisterTVXDataHUB_Intf(registry_); }
  void TearDown() override { datahub::soap::UnregisterTVXDataHUB_Intf(registry_); }

  // A proxy over a message that looks types up in this test's registry.
  std::shared_ptr<datahub::soap::ITVXDataHUB> Service(MemoryChannel& channel) {
    datahub::soap::SoapMessageOptions options;
    // Only the address goes into the options, so the registry has to outlive the service. It does,
    // as a member of the fixture, with the services being temporaries inside a test.
    options.registry = &registry_;
    datahub::soap::TROSOAPMessage message(options);
    // The local message ends with this function while the service lives on; that works because the
    // proxy keeps its own copy.
    return CoTVXDataHUB::Create(message, channel);
  }

  TROTypeRegistry registry_;
};

// One response document with its expected outcome, either success or an exception of a given kind
// and text.
struct OnboardingCase {
  const char* file;
  const char* kind;  // nullptr: the call succeeds
  // Compared in full with the text of the exception; not looked at when kind is null.
  std::string message;
  // Runs after the call whether it succeeded or threw, which is how a case states what the out
  // parameters hold after a failure. May be empty when only the error matters.
  std::function<void(const TOnboardingList*, const TReturnCode*)> check;
};

TEST_F(SoapResponseTest, onboarding_info_responses_read_as_the_tool_relies_on) {
  // The cases go from well-formed answers over nil, references and type attributes to faults, bad
  // values, encodings and broken envelopes. The out-of-range integer, 2147483648, is one more than
  // the largest signed 32-bit number, so it tests the edge itself.
  const OnboardingCase cases[] = {
      {"response-GetOnboardingInfo.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 2);
         EXPECT_EQ(list->Capacity(), 2) << "the storage holds exactly the items read";
         const TOnboardInfo& first = *list->GetItems(0);
         EXPECT_EQ(first.CompanyID(), "C1");
         EXPECT_EQ(first.VendorID(), "V1");
         EXPECT_EQ(first.VendorName(), "Vendor & Sons");
         EXPECT_EQ(first.CompanyMessageQueue(), "cmq1");
         EXPECT_EQ(first.CompanyEMailAddress(), "c1@example.com");
         EXPECT_EQ(first.ContractorMessageQueue(), "ctq1");
         EXPECT_EQ(first.MessageQueueUserID(), "user1");
         EXPECT_EQ(first.MessageQueuePassword(), "pw1");
         EXPECT_EQ(first.ZIPPassword(), "zip1");
         EXPECT_EQ(first.EMailPin(), "pin1");
         EXPECT_EQ(first.OnboardKey(), "KEY");
         EXPECT_EQ(first.OnboardPIN(), "  ") << "a value of blanks is kept";
         const TOnboardInfo& second = *list->GetItems(1);
         EXPECT_EQ(second.VendorName(), "a<b") << "CDATA";
         EXPECT_EQ(second.CompanyMessageQueue(), "");
         EXPECT_EQ(second.OnboardPIN(), "PIN");
         ASSERT_NE(rc, nullptr);
         EXPECT_EQ(rc->ReturnCode(), 0);
         EXPECT_EQ(rc->ReturnText(), "OK");
       }},
      {"response-reordered-prefixes.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         // The checks do not rely on the order of the parameters in the document: parameters are
         // found by name, list items by position.
         ASSERT_NE(rc, nullptr);
         EXPECT_EQ(rc->ReturnCode(), 7);
         EXPECT_EQ(rc->ReturnText(), "Done");
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 3) << "items by position, text is no item";
         EXPECT_EQ(list->Capacity(), 3);
         ASSERT_NE(list->GetItems(0), nullptr);
         EXPECT_EQ(list->GetItems(0)->CompanyID(), "C1");
         EXPECT_EQ(list->GetItems(0)->VendorID(), "V1");
         EXPECT_EQ(list->GetItems(0)->OnboardPIN(), "P");
         ASSERT_NE(list->GetItems(1), nullptr) << "an empty item is an empty record";
         EXPECT_EQ(list->GetItems(1)->CompanyID(), "");
         ASSERT_NE(list->GetItems(2), nullptr);
         EXPECT_EQ(list->GetItems(2)->CompanyID(), "") << "names are case-sensitive";
       }},
      {"response-prefix-changes.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 2);
         const TOnboardInfo& first = *list->GetItems(0);
         EXPECT_EQ(first.CompanyID(), "C1") << "a name that only begins like the field's";
         EXPECT_EQ(first.VendorID(), "V1") << "a prefix of another length";
         EXPECT_EQ(first.VendorName(), "no prefix");
         EXPECT_EQ(first.CompanyMessageQueue(), "q1");
         const TOnboardInfo& second = *list->GetItems(1);
         EXPECT_EQ(second.CompanyID(), "C2");
         EXPECT_EQ(second.VendorID(), "V2");
         EXPECT_EQ(second.VendorName(), "") << "a shorter name is another name";
         EXPECT_EQ(second.CompanyEMailAddress(), "m2");
         ASSERT_NE(rc, nullptr);
         EXPECT_EQ(rc->ReturnCode(), 0);
         EXPECT_EQ(rc->ReturnText(), "mixed");
       }},
      {"response-missing-out-parameters.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         // The caller passed existing objects, yet both are null now. A missing out parameter does
         // not leave the old object in place.
         EXPECT_EQ(list, nullptr);
         EXPECT_EQ(rc, nullptr);
       }},
      {"response-nil.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         // For a record or list nil has the same result as a missing element: a null pointer, not
         // an empty object.
         EXPECT_EQ(list, nullptr);
         EXPECT_EQ(rc, nullptr);
       }},
      {"response-nil-not-true.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr) << "nil in another namespace is no nil";
         ASSERT_EQ(list->Count(), 3);
         const TOnboardInfo& first = *list->GetItems(0);
         // A text field has no null state, so the most that can be seen from here is an empty
         // string.
         EXPECT_EQ(first.CompanyID(), "");
         EXPECT_EQ(first.VendorID(), "kept");
         EXPECT_EQ(first.VendorName(), "");
         EXPECT_EQ(first.ZIPPassword(), "kept too");
         EXPECT_EQ(first.EMailPin(), "no prefix");
         EXPECT_EQ(list->GetItems(1), nullptr) << "a nil item is an empty slot";
         EXPECT_NE(list->GetItems(2), nullptr);
         ASSERT_NE(rc, nullptr) << "nil=\"1\" is not nil";
         EXPECT_EQ(rc->ReturnCode(), 0);
         EXPECT_EQ(rc->ReturnText(), "nil 1 is a value");
       }},
      {"response-empty-elements.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         // An empty element is a value, unlike a missing or nil one: the list exists with no
         // items, and the record exists with its number at 0 and its text empty.
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->Count(), 0);
         EXPECT_EQ(list->Capacity(), 0);
         ASSERT_NE(rc, nullptr);
         EXPECT_EQ(rc->ReturnCode(), 0);
         EXPECT_EQ(rc->ReturnText(), "");
       }},
      {"response-href.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(rc, nullptr);
         EXPECT_EQ(rc->ReturnCode(), 3);
         EXPECT_EQ(rc->ReturnText(), "by reference");
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 2);
         EXPECT_EQ(list->GetItems(0)->CompanyID(), "second");
         EXPECT_EQ(list->GetItems(1)->CompanyID(), "first");
       }},
      {"response-href-chain.xml", "EROException",
       FieldReadError("EROException",
                      "The element referenced as \"#a\" is itself a reference; a reference "
                      "must name a value.",
                      "OnboardingInfo"),
       [](const TOnboardingList* list, const TReturnCode* rc) {
         // OnboardingInfo comes before ReturnCode in the operation's out parameters, so a failure
         // while reading it ends the call before the return code is read, and both stay null.
         EXPECT_EQ(list, nullptr);
         EXPECT_EQ(rc, nullptr);
       }},
      {"response-href-dangling.xml", "EROException",
       FieldReadError("EROException",
                      FieldReadError("EROException",
                                     "The referenced element \"#missing\" is not in the SOAP Body.",
                                     "TOnboardInfo"),
                      "OnboardingInfo"),
       [](const TOnboardingList* list, const TReturnCode*) { EXPECT_EQ(list, nullptr); }},
      {"response-type-attributes.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 2);
         EXPECT_EQ(list->GetItems(0)->CompanyID(), "C1");
         EXPECT_EQ(list->GetItems(1)->CompanyID(), "C2");
         EXPECT_NE(rc, nullptr);
       }},
      {"response-type-list-named.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr);
         EXPECT_EQ(list->Count(), 1);
         EXPECT_NE(rc, nullptr) << "soapenc:array in any case is accepted";
       }},
      {"response-type-unknown.xml", "EROException",
       FieldReadError(
           "EROException",
           FieldReadError("EROException", "Unknown class \"TNoSuchType\" found in stream.",
                          "TOnboardInfo"),
           "OnboardingInfo"),
       [](const TOnboardingList* list, const TReturnCode*) { EXPECT_EQ(list, nullptr); }},
      {"response-type-not-descending.xml", "EROException",
       FieldReadError("EROException",
                      "Unexpected class found in stream; class \"TOnboardInfo\" does not "
                      "descend from \"TReturnCode\".",
                      "ReturnCode"),
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr) << "what was read before the failure stays";
         EXPECT_EQ(list->Count(), 0);
         EXPECT_EQ(rc, nullptr);
       }},
      {"response-fault.xml", "EROUnregisteredServerException",
       "An exception was raised on the server: Unknown onboarding entry",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         // A fault takes the place of the result, so no out parameter is filled, and the objects
         // the caller passed in are gone as well.
         EXPECT_EQ(list, nullptr);
         EXPECT_EQ(rc, nullptr);
       }},
      {"response-fault-soap12.xml", "EROSessionExpired",
       "An exception was raised on the server: Session expired", nullptr},
      {"response-bad-integer.xml", "EROException",
       FieldReadError(
           "EROException",
           FieldReadError("EConvertError", "'abc' is not a valid integer value", "ReturnCode"),
           "ReturnCode"),
       [](const TOnboardingList* list, const TReturnCode* rc) {
         // The list was complete before the return code was read. In the expected text the name
         // ReturnCode appears twice because the parameter and the integer field inside its record
         // share it.
         ASSERT_NE(list, nullptr) << "the list stays when only the return code fails";
         ASSERT_EQ(list->Count(), 1);
         EXPECT_EQ(list->GetItems(0)->CompanyID(), "C1");
         // A record that fails in one of its fields is not handed out half filled.
         EXPECT_EQ(rc, nullptr);
       }},
      {"response-integer-out-of-range.xml", "EROException",
       FieldReadError("EROException",
                      FieldReadError("EConvertError", "'2147483648' is not a valid integer value",
                                     "ReturnCode"),
                      "ReturnCode"),
       nullptr},
      {"response-not-xml.txt", "EROException", "Cannot parse SOAP error: Start-end tags mismatch",
       nullptr},
      // Declared encodings: the ones a Windows service may send are decoded, any other refused,
      // and nothing but valid UTF-8 reaches a record.
      {"response-encoding-windows-1252.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 1);
         // The dash, the OE ligature, the euro sign, the low and high quotation marks and the S
         // with caron lie between 0x80 and 0x9F in windows-1252, where ISO-8859-1 has control
         // characters. Decoding the text as Latin-1 would therefore fail here, while the umlauts
         // alone would not show it.
         EXPECT_EQ(list->GetItems(0)->VendorName(), "Müller – Œuvre €uro „SäŠ“");
         ASSERT_NE(rc, nullptr);
         EXPECT_EQ(rc->ReturnText(), "Grüße");
       }},
      {"response-encoding-iso-8859-15.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 1);
         // ISO-8859-15 differs from ISO-8859-1 in eight places; the euro sign at 0xA4, the OE
         // ligature at 0xBC and the Y with diaeresis at 0xBE are among them.
         EXPECT_EQ(list->GetItems(0)->VendorName(), "Müller Œuvre €uro Šž Ÿ");
         ASSERT_NE(rc, nullptr);
         EXPECT_EQ(rc->ReturnText(), "Grüße");
       }},
      {"response-encoding-iso-8859-1.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode*) {
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 1);
         // The counterpart to the case before: 0xBD is one half here but the small oe ligature in
         // ISO-8859-15, and 0xA4 is the currency sign instead of the euro. The two decoders cannot
         // be swapped without one of these cases failing.
         EXPECT_EQ(list->GetItems(0)->VendorName(), "Müller ½ ¤");
       }},
      {"response-encoding-utf-16.xml", nullptr, "",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         ASSERT_NE(list, nullptr);
         ASSERT_EQ(list->Count(), 1);
         // In UTF-16 each ASCII character carries a zero byte, so the document must travel as a
         // string with its length and never through a zero-terminated one.
         EXPECT_EQ(list->GetItems(0)->VendorName(), "Müller – Œuvre €uro");
         ASSERT_NE(rc, nullptr);
         EXPECT_EQ(rc->ReturnText(), "Grüße");
       }},
      {"response-encoding-unknown.xml", "EROException",
       "Cannot parse SOAP error: the encoding x-unknown-encoding is not supported",
       [](const TOnboardingList* list, const TReturnCode* rc) {
         // The document is refused before anything is read from it, yet the caller's objects are
         // already gone: the out parameters are emptied regardless of whether the response can be
         // used.
         EXPECT_EQ(list, nullptr);
         EXPECT_EQ(rc, nullptr);
       }},
      {"response-encoding-undeclared-latin.xml", "EROException",
       "Cannot parse SOAP error: the response is not valid UTF-8", nullptr},
      {"response-encoding-windows-1252-undefined-byte.xml", "EROException",
       "Cannot parse SOAP error: the byte 0x81 is not defined in windows-1252", nullptr},
      {"response-wrong-root.xml", "EROException",
       "Invalid SOAP Envelope. SOAP Envelope node missing or not root.", nullptr},
      {"response-no-body.xml", "EROException",
       "Invalid SOAP Envelope. SOAP envelope does not contain a Body.", nullptr},
      {"response-empty-body.xml", "EROException",
       "Invalid SOAP Envelope. SOAP Body does not contain a message nor a fault", nullptr},
      {"response-bad-client-id.xml", "EConvertError", "'not-a-guid' is not a valid GUID value",
       nullptr},
  };
  for (const OnboardingCase& c : cases) {
    SCOPED_TRACE(c.file);
    MemoryChannel channel(SoapCase(c.file));
    // Both out parameters start with an object, so a null after the call can only come from the
    // call itself.
    auto list = std::make_unique<TOnboardingList>();
    auto rc = std::make_unique<TReturnCode>();
    try {
      Service(channel)->GetOnboardingInfo("k", "key", "pin", list, rc);
      // Reached only when nothing was thrown, so a case that names a kind fails here.
      EXPECT_EQ(c.kind, nullptr) << "no error";
    } catch (const std::exception& error) {
      // An unexpected exception prints its text and ends the whole test, not just this case, as
      // ASSERT returns from the test body.
      ASSERT_NE(c.kind, nullptr) << error.what();
      EXPECT_STREQ(ExceptionClassName(error), c.kind);
      EXPECT_EQ(error.what(), c.message);
    }
    // After a failure the pointers show what the call had already read.
    if (c.check) c.check(list.get(), rc.get());
    // The request headers are taken off the channel on the failing paths too, so a later call does
    // not start with those of this one.
    EXPECT_TRUE(channel.Headers().empty());
  }
}

TEST_F(SoapResponseTest, an_empty_response_is_no_document) {
  MemoryChannel channel("");
  std::unique_ptr<TOnboardingList> list;
  std::unique_ptr<TReturnCode> rc;
  try {
    // Zero bytes are not treated as an answer without values. The call throws, and an exception
    // other than EROException would leave the handler below unused and fail the test.
    Service(channel)->GetOnboardingInfo("k", "key", "pin", list, rc);
    ADD_FAILURE() << "no error";
  } catch (const EROException& error) {
    EXPECT_STREQ(error.what(), "Cannot parse SOAP error: No document element found");
  }
}

TEST_F(SoapResponseTest, fault_codes_name_the_exception_kind_or_give_the_unregistered_kind) {
  // Left is the code in the fault, right the class that must be thrown. Blanks around a code are
  // ignored, but case is not: "erosessionexpired" gives the unregistered kind. So do EROException
  // itself, an ordinary SOAP code and an empty one.
  const std::pair<const char*, const char*> cases[] = {
      {"EROUnknownType", "EROUnknownType"},
      {"EROMessageTooLarge", "EROMessageTooLarge"},
      {"EROSessionNotFound", "EROSessionNotFound"},
      {" EROSessionExpired ", "EROSessionExpired"},
      {"SessionNotFoundException", "SessionNotFoundException"},
      {"SessionDoesNotHaveRequiredRolesException", "SessionDoesNotHaveRequiredRolesException"},
      {"EROUnknownServiceMethod", "EROUnknownServiceMethod"},
      {"UnknownServiceMethodException", "UnknownServiceMethodException"},
      {"SOAP-ENV:Server", "EROUnregisteredServerException"},
      {"erosessionexpired", "EROUnregisteredServerException"},
      {"EROException", "EROUnregisteredServerException"},
      {"", "EROUnregisteredServerException"},
  };
  std::string fault = SoapCase("response-fault-code.xml");
  // Position of the placeholder in the document; it is looked up once and holds for each round
  // because the replacement is made in a copy.
  const std::size_t placeholder = fault.find("{FAULTCODE}");
  ASSERT_NE(placeholder, std::string::npos);
  for (const auto& [code, kind] : cases) {
    SCOPED_TRACE(code);
    // 11 is the length of the placeholder, nine letters and two braces. Renaming it means changing
    // this number as well.
    MemoryChannel channel(std::string(fault).replace(placeholder, 11, code));
    std::unique_ptr<TReturnCode> rc;
    try {
      Service(channel)->DropOnboardingCompany("k", "M", rc);
      ADD_FAILURE() << "no error";
    } catch (const EROException& error) {
      EXPECT_STREQ(error.ClassName(), kind);
      EXPECT_STREQ(error.what(), "An exception was raised on the server: Session is gone");
    }
  }
}

TEST_F(SoapResponseTest, date_times_with_zones_int64_and_integers_read_into_log_entries) {
  MemoryChannel channel(SoapCase("response-GetLog.xml"));
  std::unique_ptr<TLogList> log;
  std::unique_ptr<TReturnCode> rc;
  Service(channel)->GetLog("k", 0, 0, "", "", "", "", log, rc);
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->Count(), 3);
  // Far below the smallest signed 32-bit number, -2147483648, so the value survives only if it is
  // read with 64 bits throughout.
  EXPECT_EQ(log->GetItems(0)->LogID(), -9000000000);
  EXPECT_EQ(log->GetItems(0)->LogType(), 2);
  // 08:15 is 495 minutes, or 0.34375 of a day, so about 44284.34375 is expected. The tolerance of
  // 1e-9 days is roughly 86 microseconds, enough for rounding and far too little to hide a wrong
  // zone.
  EXPECT_NEAR(log->GetItems(0)->LogTime(), k20210329 + (8 * 60 + 15) * kMinute, 1e-9);
  EXPECT_EQ(log->GetItems(0)->MessageSize(), 0);
  // 10:15 on the same day, 615 minutes after midnight and two hours later than the first entry.
  EXPECT_NEAR(log->GetItems(1)->LogTime(), k20210329 + (10 * 60 + 15) * kMinute, 1e-9);
  // Compared exactly, since a zero DateTime involves no rounding.
  EXPECT_EQ(log->GetItems(2)->LogTime(), 0);
  ASSERT_NE(rc, nullptr);
  // A negative return code is an ordinary value for the reader; it does not turn into an
  // exception.
  EXPECT_EQ(rc->ReturnCode(), -1);
}

TEST_F(SoapResponseTest, a_date_time_too_short_for_its_fields_is_a_field_read_error) {
  MemoryChannel channel(SoapCase("response-GetLog-short-date.xml"));
  std::unique_ptr<TLogList> log;
  std::unique_ptr<TReturnCode> rc;
  try {
    Service(channel)->GetLog("k", 0, 0, "", "", "", "", log, rc);
    ADD_FAILURE() << "no error";
  } catch (const EROException& error) {
    // Three levels are wrapped here, from the inside out: the field LogTime, the list item, which
    // is named by its type TLogEntry as items have no field name, and the parameter LogInfos. The
    // innermost text shows an empty string because a part of the date had no characters left to
    // convert.
    EXPECT_EQ(
        error.what(),
        FieldReadError("EROException",
                       FieldReadError("EROException",
                                      FieldReadError("EConvertError",
                                                     "'' is not a valid integer value", "LogTime"),
                                      "TLogEntry"),
                       "LogInfos"));
  }
  // A single bad item loses the whole list; the entries read before it are not handed out.
  EXPECT_EQ(log, nullptr);
}

TEST_F(SoapResponseTest, text_list_items_read_by_position_inside_nested_records) {
  MemoryChannel channel(SoapCase("response-ListMessageQueue.xml"));
  std::unique_ptr<TMessageQueueDirectoryList> directory;
  std::unique_ptr<TReturnCode> rc;
  Service(channel)->ListMessageQueue("k", directory, rc);
  ASSERT_NE(directory, nullptr);
  ASSERT_EQ(directory->Count(), 1);
  TMessageQueueDirectoryEntry& entry = *directory->GetItems(0);
  EXPECT_EQ(entry.MessageQueueName(), "Q1");
  EXPECT_EQ(entry.Active(), 1);
  const TCompanies* companies = entry.PeekSubCompanies();
  // PeekSubCompanies gives a pointer that is checked for null first; ASSERT ends the test before
  // the lines below would follow it.
  ASSERT_NE(companies, nullptr);
  ASSERT_EQ(companies->Count(), 3);
  EXPECT_EQ(companies->GetItems(0), "A");
  EXPECT_EQ(companies->GetItems(1), "B");
  // The last item is an empty text and still counts, so the list has three entries, not two.
  EXPECT_EQ(companies->GetItems(2), "");
  // The call finishes without a return code, so the caller has to check the pointer before using
  // it.
  EXPECT_EQ(rc, nullptr);
}

TEST_F(SoapResponseTest, text_out_parameters_are_emptied_first_and_read_as_sent) {
  MemoryChannel channel(SoapCase("response-CreateOnBoarding.xml"));
  // Old contents make it visible whether the call really writes the parameter or merely leaves it
  // alone.
  std::string key = "left over";
  std::string pin = "left over";
  std::unique_ptr<TReturnCode> rc;
  Service(channel)->CreateOnBoarding("k", "M", nullptr, key, pin, rc);
  EXPECT_EQ(key, "K-1");
  // The pin is text, not a number: its leading zeros and the blanks at both ends arrive as sent.
  EXPECT_EQ(pin, " 0042 ");

  // The second half uses the same channel with another answer, this time one that lacks the out
  // parameter.
  channel.SetResponse(SoapCase("response-missing-out-parameters.xml"));
  std::string id = "left over";
  Service(channel)->CreateMessageQueue("k", nullptr, id, rc);
  // A string cannot be null, so for a text parameter missing means empty, and the old contents
  // must not show through.
  EXPECT_EQ(id, "");
}

TEST_F(SoapResponseTest, response_headers_replace_the_client_identifier_braces_added) {
  const std::pair<const char*, const char*> cases[] = {
      {"response-GetOnboardingInfo.xml", "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}"},
      {"response-reordered-prefixes.xml", "{11111111-2222-3333-4444-555555555555}"},
  };
  for (const auto& [file, clientID] : cases) {
    SCOPED_TRACE(file);
    // A new message starts with an identifier of its own, so equality with the one in the document
    // shows that the response replaced it.
    datahub::soap::TROSOAPMessage message;
    message.ParseResponse(SoapCase(file));
    EXPECT_EQ(message.ClientID(), clientID);
  }
  // The other direction: after a response that brings no identifier, the message keeps the one it
  // had, so later requests still carry the same one.
  datahub::soap::TROSOAPMessage message;
  const std::string before = message.ClientID();
  message.ParseResponse(SoapCase("response-empty-elements.xml"));
  EXPECT_EQ(message.ClientID(), before);
}

TEST_F(SoapResponseTest, a_response_over_the_size_bound_is_refused_before_parsing) {
  datahub::soap::TROSOAPMessage message;
  // One byte over the limit of 268435456, which is 256 times 1024 times 1024; the test needs that
  // much memory for a moment. Blanks alone are no document either, so getting the size error and
  // not a parse error shows that the length is checked first.
  std::string huge(datahub::soap::kMaxSoapResponseBytes + 1, ' ');
  try {
    message.ParseResponse(std::move(huge));
    ADD_FAILURE() << "no error";
  } catch (const EROMessageTooLarge& error) {
    EXPECT_STREQ(error.what(), ("The SOAP response of " +
                                std::to_string(datahub::soap::kMaxSoapResponseBytes + 1) +
                                " bytes exceeds the limit of 268435456 bytes.")
                                   .c_str());
  }
}

TEST_F(SoapResponseTest, text_cdata_and_comments_between_fields_are_no_fields) {
  // The record markup goes into a minimal envelope, and the two other members are the values to be
  // read from it.
  struct Case {
    const char* record;
    int returnCode;
    const char* returnText;
  };
  // Stray text stands before, between and after the fields, then CDATA and a comment, then the
  // fields in reverse order, then an unknown element between them. A reader that stepped through
  // children without checking what they are would take one of these for a field.
  const Case cases[] = {
      {"<ReturnCode>lead<ReturnCode>5</ReturnCode> between <ReturnText>T</ReturnText>tail"
       "</ReturnCode>",
       5, "T"},
      {"<ReturnCode><![CDATA[c]]><ReturnCode>6</ReturnCode><!-- note --><ReturnText>T</ReturnText>"
       "</ReturnCode>",
       6, "T"},
      {"<ReturnCode><ReturnText>T</ReturnText>between<ReturnCode>7</ReturnCode></ReturnCode>", 7,
       "T"},
      {"<ReturnCode><ReturnCode>8</ReturnCode>x<Other>y</Other>z<ReturnText>T</ReturnText>"
       "</ReturnCode>",
       8, "T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    datahub::soap::TROSOAPMessage message;
    // The envelope has no namespaces and the message element an arbitrary name, so the lookup can
    // depend on neither.
    message.ParseResponse(std::string("<Envelope><Body><R>") + c.record + "</R></Body></Envelope>");
    // The name ReturnCode belongs both to the record and to a field inside it. The call must find
    // the outer element and the field must be looked up only below it.
    std::unique_ptr<TROComplexType> rc =
        message.ReadStruct("ReturnCode", TReturnCode::StaticTypeInfo(), -1);
    ASSERT_NE(rc, nullptr);
    // ReadStruct returns the common base class; the cast holds because the type information passed
    // in was that of TReturnCode.
    EXPECT_EQ(static_cast<TReturnCode&>(*rc).ReturnCode(), c.returnCode);
    EXPECT_EQ(static_cast<TReturnCode&>(*rc).ReturnText(), c.returnText);
  }
}

TEST_F(SoapResponseTest, plain_text_fields_and_fields_that_need_more_alternate_in_one_record) {
  datahub::soap::TROSOAPMessage message;
  // Plain fields take turns with ones that need closer handling: nil, CDATA, an extra attribute,
  // and ContractorMessageQueue after MessageQueueUserID, which reverses the order used elsewhere.
  // State kept from one field must not affect the next, and the fields after the misplaced one
  // must still be found.
  message.ParseResponse(
      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><e:Body><R><L><v:TOnboardInfo "
      "xmlns:v=\"urn:v\"><v:CompanyID>C</v:CompanyID><v:VendorID xsi:nil=\"true\"/>"
      "<v:VendorName>N</v:VendorName><v:CompanyMessageQueue><![CDATA[<q>]]></v:CompanyMessageQueue>"
      "<v:CompanyEMailAddress>M</v:CompanyEMailAddress><v:MessageQueueUserID>U</"
      "v:MessageQueueUserID>"
      "<v:ContractorMessageQueue>late</v:ContractorMessageQueue><v:MessageQueuePassword>P"
      "</v:MessageQueuePassword><v:ZIPPassword a=\"1\">Z</v:ZIPPassword><v:EMailPin>E</v:EMailPin>"
      "</v:TOnboardInfo></L></R></e:Body></e:Envelope>");
  std::unique_ptr<TROArray> list;
  // Unlike ReadStruct, this hands back its result through the parameter, as a TROArray pointer
  // that is cast to the concrete list below.
  message.ReadArray("L", TOnboardingList::StaticTypeInfo(), list, -1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 1);
  const TOnboardInfo& info = *static_cast<TOnboardingList&>(*list).GetItems(0);
  EXPECT_EQ(info.CompanyID(), "C");
  EXPECT_EQ(info.VendorID(), "") << "nil";
  EXPECT_EQ(info.VendorName(), "N");
  EXPECT_EQ(info.CompanyMessageQueue(), "<q>") << "CDATA";
  EXPECT_EQ(info.CompanyEMailAddress(), "M");
  EXPECT_EQ(info.ContractorMessageQueue(), "late") << "out of order";
  EXPECT_EQ(info.MessageQueueUserID(), "U");
  EXPECT_EQ(info.MessageQueuePassword(), "P");
  EXPECT_EQ(info.ZIPPassword(), "Z") << "an attribute of no meaning";
  EXPECT_EQ(info.EMailPin(), "E");
  EXPECT_EQ(info.OnboardKey(), "") << "missing";
  EXPECT_EQ(info.OnboardPIN(), "");
}

TEST_F(SoapResponseTest, no_dtd_or_external_entity_is_expanded) {
  datahub::soap::TROSOAPMessage message;
  // The document type declares an external entity that names a local file, and the field refers to
  // it. The document is still accepted; the declaration has no effect on the text.
  message.ParseResponse(
      "<!DOCTYPE Envelope [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
      "<Envelope><Body><R><ReturnCode><ReturnText>&xxe;</ReturnText></ReturnCode></R></Body>"
      "</Envelope>");
  std::unique_ptr<TROComplexType> rc =
      message.ReadStruct("ReturnCode", TReturnCode::StaticTypeInfo(), -1);
  ASSERT_NE(rc, nullptr);
  // The reference stays in the value as its five literal characters. An empty string would be
  // wrong as well, since it would mean the reference had been resolved or dropped.
  EXPECT_EQ(static_cast<TReturnCode&>(*rc).ReturnText(), "&xxe;");
}

}  // namespace
}  // namespace zarno::datahub::soap
