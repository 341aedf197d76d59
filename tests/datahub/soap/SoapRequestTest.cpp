// The requests on the wire: exact bytes against the protocol case files, headers, names.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "SoapTestSupport.h"
#include "datahub/ROTypeRegistry.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"

namespace zarno::datahub::soap {
namespace {

using testing::MemoryChannel;
using testing::SoapCase;
using testing::WithoutClientID;

// The envelope parses but carries no out parameter and names none of the operations, so one text
// can answer a call of any operation in these tests. The tests here look at what was sent, and the
// calls still have to return without an error.
constexpr const char* kEmptyResponse =
    "<Envelope><Body><TVXDataHUB___AnyResponse/></Body></Envelope>";

// 29 March 2021, 10:15:00.250.
constexpr double kMarch29At1015 = 44284.0 + (10 * 3600 + 15 * 60 + 0.25) / 86400.0;

// Runs one call through a proxy over a fresh message and a channel that answers with an empty
// response, and hands back the channel.
std::unique_ptr<MemoryChannel> Send(const std::function<void(datahub::soap::ITVXDataHUB&)>& call,
                                    datahub::soap::SoapMessageOptions options = {}) {
  // The channel lives on the heap so that its address, which the service works with, stays the
  // same when the pointer is handed back to the caller.
  auto channel = std::make_unique<MemoryChannel>(kEmptyResponse);
  datahub::soap::TROSOAPMessage message(std::move(options));
  // Declared last, so the service is destroyed first on return, while the message it was created
  // from still exists and the channel is already held by the returned pointer.
  const std::shared_ptr<datahub::soap::ITVXDataHUB> service =
      CoTVXDataHUB::Create(message, *channel);
  call(*service);
  return channel;
}

// Shared place for the return code the interface demands as an out parameter. No test in this file
// reads it; a test that checks a return code needs its own variable.
std::unique_ptr<TReturnCode> gReturnCode;

// The values go in by position, so a caller must pass at least ten, in the order of the setters
// below; the index is not checked. OnboardKey and OnboardPIN are not among them and keep their
// initial value.
void SetInfo(TOnboardInfo& info, std::vector<std::string> values) {
  info.SetCompanyID(values[0]);
  info.SetVendorID(values[1]);
  info.SetVendorName(values[2]);
  info.SetCompanyMessageQueue(values[3]);
  info.SetCompanyEMailAddress(values[4]);
  info.SetContractorMessageQueue(values[5]);
  info.SetMessageQueueUserID(values[6]);
  info.SetMessageQueuePassword(values[7]);
  info.SetZIPPassword(values[8]);
  info.SetEMailPin(values[9]);
}

// One row of the byte comparison: file names the expected document and labels a failure, call
// makes the request that has to produce it.
struct GoldenCase {
  const char* file;
  std::function<void(datahub::soap::ITVXDataHUB&)> call;
};

TEST(SoapRequestTest, requests_match_their_protocol_cases_byte_for_byte) {
  const GoldenCase cases[] = {
      {"request-GetOnboardingInfo.xml",
       [](ITVXDataHUB& service) {
         std::unique_ptr<TOnboardingList> list;
         // The first key is 33 characters long; the second argument has blanks at both ends and
         // the five characters XML has predefined entities for; the third is empty. Trimming,
         // missing escapes or a dropped empty text would all change the bytes.
         service.GetOnboardingInfo("0123456789ABCDEF0123456789ABCDEF0", " K&<>\"' 1 ", "", list,
                                   gReturnCode);
       }},
      {"request-GetOnboardingInfo-cdata.xml",
       [](ITVXDataHUB& service) {
         std::unique_ptr<TOnboardingList> list;
         // Text that looks like CDATA is still only text. One value is a complete section, the
         // other lacks the final ">", so a writer that passed such input through as markup would
         // differ from the case file.
         service.GetOnboardingInfo("", "<![CDATA[a<b]]>", "<![CDATA[x]]", list, gReturnCode);
       }},
      {"request-CreateOnBoarding.xml",
       [](ITVXDataHUB& service) {
         TOnboardingList entries;
         SetInfo(*entries.Add(),
                 {"C1", "V1", "Vendor & Sons", "cmq", "a@b.example", "ctq", "u", "p", "z", "e"});
         // The cast gives the null pointer its item type. With the calls around it the list holds
         // three kinds of item: a filled record, a null one and a record left at its defaults.
         entries.Add(static_cast<TOnboardInfo*>(nullptr));
         entries.Add();
         std::string key, pin;
         service.CreateOnBoarding("k", "M1", &entries, key, pin, gReturnCode);
       }},
      {"request-CreateOnboardingCompany.xml",
       [](ITVXDataHUB& service) {
         TOnboardingCompany company;
         company.SetCompanyID("C9");
         company.SetDescription("Desc");
         // A negative number, so that the sign is part of the compared bytes.
         company.SetSubcompanies(-3);
         company.SetTVXVendorID("T");
         service.CreateOnboardingCompany("k", &company, gReturnCode);
       }},
      {"request-GetLog.xml",
       [](ITVXDataHUB& service) {
         std::unique_ptr<TLogList> log;
         // The two dates are the plain zero of a DateTime and one with a fraction of a second:
         // 10:15:00.25 is 36900.25 seconds, which divided by 86400 gives about 0.427086 of a day
         // after day 44284.
         service.GetLog("k", 0, kMarch29At1015, "", "", "q", "", log, gReturnCode);
       }},
      {"request-CreateMessageQueue.xml",
       [](ITVXDataHUB& service) {
         TMessageQueue queue;
         queue.SetMessageQueueName("Q");
         queue.SetPushPull(1);
         queue.GetSubCompanies()->Add("A");
         // The empty text is an item of its own. The list has two entries, and the second must not
         // vanish because it has no characters.
         queue.GetSubCompanies()->Add("");
         std::string id;
         service.CreateMessageQueue("k", &queue, id, gReturnCode);
       }},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.file);
    const auto channel = Send(c.call);
    // The client identifier differs from message to message, so it is taken out before the
    // comparison; all other bytes count, including the order of elements and the namespace
    // declarations. EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    EXPECT_EQ(WithoutClientID(channel->LastExchange().body), SoapCase(c.file));
  }
}

// A null record or list writes no element at all, which differs from an empty list, whose element
// is still there. Both calls go through one service, so the channel holds two exchanges in call
// order.
TEST(SoapRequestTest, absent_record_and_list_parameters_are_left_out) {
  const auto channel = Send([](ITVXDataHUB& service) {
    std::string key, pin;
    service.CreateOnBoarding("k", "M1", nullptr, key, pin, gReturnCode);
    service.CreateOnboardingCompany("k", nullptr, gReturnCode);
  });
  // The closing tag of the operation follows directly on the last text parameter, which leaves no
  // room for an OnboardInfo element, not even an empty one.
  EXPECT_NE(channel->Exchanges()[0].body.find(
                "<v1:MainCompanyID>M1</v1:MainCompanyID></v1:TVXDataHUB___CreateOnBoarding>"),
            std::string::npos);
  EXPECT_NE(channel->Exchanges()[1].body.find(
                "<v1:APIKey>k</v1:APIKey></v1:TVXDataHUB___CreateOnboardingCompany>"),
            std::string::npos);
}

TEST(SoapRequestTest, an_empty_list_is_an_element_without_children) {
  const auto channel = Send([](ITVXDataHUB& service) {
    // The list exists but has no items, so the parameter is present and its element is
    // self-closing.
    TVendors vendors;
    service.DropOnboarding("k", "M", &vendors, gReturnCode);
  });
  EXPECT_NE(channel->LastExchange().body.find("<v1:Vendors/>"), std::string::npos);
}

// Names of the parameter elements of a request, in document order.
std::vector<std::string> ParameterElements(const std::string& request, std::string& operation) {
  pugi::xml_document document;
  // If the text does not parse, this records a failure and the function goes on: pugixml then
  // gives null nodes, so the operation name and the list of names come back empty.
  EXPECT_TRUE(document.load_string(request.c_str()));
  // pugixml does not resolve namespaces, so the Body is found by its literal prefix. A request
  // written with another prefix would give no names here, even if it meant the same.
  const pugi::xml_node element = document.document_element().child("SOAP-ENV:Body").first_child();
  operation = element.name();
  std::vector<std::string> names;
  for (const pugi::xml_node parameter : element.children()) names.emplace_back(parameter.name());
  return names;
}

TEST(SoapRequestTest, the_operation_table_holds_the_eighteen_operations_in_interface_order) {
  // Each string is built from the table as the in names, each followed by a blank, then a bar,
  // then the out names, each preceded by a blank. ListMessageQueue, for example, becomes "APIKey "
  // plus "|" plus " MessageQueueDirectoryList ReturnCode".
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"CreateMessageQueue", "APIKey MessageQueue | MessageQueueIDCreated ReturnCode"},
      {"DropMessageQueue", "APIKey MessageQueueName | ReturnCode"},
      {"ListMessageQueue", "APIKey | MessageQueueDirectoryList ReturnCode"},
      {"UpdateMessageQueue", "APIKey OldMessageQueueName MessageQueueDirectoryEntry | ReturnCode"},
      {"InsertMessageQueue", "APIKey MessageQueueDirectoryEntry | ReturnCode"},
      {"SendMessage", "SendToMessageQueue Message HashCode | MessageIDCreated ReturnCode"},
      {"ListMessages", "Login | MessageQueueList ReturnCode"},
      {"RetrieveMessage", "Login MessageID | Message ReturnCode"},
      {"DeleteMessage", "Login MessageID | ReturnCode"},
      {"GetLog",
       "APIKey FromDate ToDate LogText BodyText MessageQueueName MessageID | LogInfos ReturnCode"},
      {"CreateOnBoarding", "APIKey MainCompanyID OnboardInfo | OnboardKey OnboardPin ReturnCode"},
      {"DropOnboarding", "APIKey MainCompanyID Vendors | ReturnCode"},
      {"ListOnboarding", "APIKey MainCompanyID | OnboardingList ReturnCode"},
      {"GetOnboardingInfo", "APIKey OnboardingKey OnboardingPin | OnboardingInfo ReturnCode"},
      {"CreateOnboardingCompany", "APIKey OnboardingCompany | ReturnCode"},
      {"UpdateOnboardingCompany", "APIKey OnboardingCompany | ReturnCode"},
      {"DropOnboardingCompany", "APIKey MainCompanyID | ReturnCode"},
      {"ListOnboardingCompany", "APIKey | OnboardingCompanyList ReturnCode"},
  };
  const auto operations = datahub::soap::TVXDataHUBOperations();
  // ASSERT stops the test here on a difference in length, because the loop below indexes both
  // tables with the same i.
  ASSERT_EQ(operations.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string parameters;
    for (const TVXParameter& parameter : operations[i].in) {
      parameters.append(parameter.name).append(" ");
    }
    parameters.append("|");
    for (const TVXParameter& parameter : operations[i].out) {
      parameters.append(" ").append(parameter.name);
    }
    EXPECT_EQ(operations[i].name, expected[i].first);
    EXPECT_EQ(parameters, expected[i].second) << expected[i].first;
    // The return code closes the out parameters of each operation. The name was compared above;
    // this line checks that the type behind it is TReturnCode too.
    EXPECT_EQ(operations[i].out.back().type().Name(), "TReturnCode");
  }
}

TEST(SoapRequestTest, every_operation_sends_its_in_parameters_in_table_order_with_its_action) {
  // The records and lists are empty but passed by address, not as null: a null one would be left
  // out of the request and the sent names would no longer match the table.
  TMessageQueue queue;
  TMessageQueueDirectoryEntry entry;
  TMessage message;
  TLogin login;
  TOnboardingList onboardInfo;
  TVendors vendors;
  TOnboardingCompany company;
  // Two variables, since CreateOnBoarding has two text out parameters, the key and the pin.
  std::string text1, text2;
  std::unique_ptr<TMessageQueueDirectoryList> directory;
  std::unique_ptr<TMessageQueueList> messages;
  std::unique_ptr<TMessage> retrieved;
  std::unique_ptr<TLogList> log;
  std::unique_ptr<TOnboardingList> onboarding;
  std::unique_ptr<TOnboardingCompanyList> companies;
  std::unique_ptr<TReturnCode>& rc = gReturnCode;
  // The calls stand in the same order as the operation table, and the loop pairs them by index. A
  // new operation needs its call at the same place in this array, or the action and element checks
  // below fail.
  const std::function<void(datahub::soap::ITVXDataHUB&)> calls[] = {
      [&](ITVXDataHUB& s) { s.CreateMessageQueue("k", &queue, text1, rc); },
      [&](ITVXDataHUB& s) { s.DropMessageQueue("k", "q", rc); },
      [&](ITVXDataHUB& s) { s.ListMessageQueue("k", directory, rc); },
      [&](ITVXDataHUB& s) { s.UpdateMessageQueue("k", "old", &entry, rc); },
      [&](ITVXDataHUB& s) { s.InsertMessageQueue("k", &entry, rc); },
      [&](ITVXDataHUB& s) { s.SendMessage("q", &message, "h", text1, rc); },
      [&](ITVXDataHUB& s) { s.ListMessages(&login, messages, rc); },
      [&](ITVXDataHUB& s) { s.RetrieveMessage(&login, "m", retrieved, rc); },
      [&](ITVXDataHUB& s) { s.DeleteMessage(&login, "m", rc); },
      [&](ITVXDataHUB& s) { s.GetLog("k", 1, 2, "l", "b", "q", "m", log, rc); },
      [&](ITVXDataHUB& s) { s.CreateOnBoarding("k", "M", &onboardInfo, text1, text2, rc); },
      [&](ITVXDataHUB& s) { s.DropOnboarding("k", "M", &vendors, rc); },
      [&](ITVXDataHUB& s) { s.ListOnboarding("k", "M", onboarding, rc); },
      [&](ITVXDataHUB& s) { s.GetOnboardingInfo("k", "key", "pin", onboarding, rc); },
      [&](ITVXDataHUB& s) { s.CreateOnboardingCompany("k", &company, rc); },
      [&](ITVXDataHUB& s) { s.UpdateOnboardingCompany("k", &company, rc); },
      [&](ITVXDataHUB& s) { s.DropOnboardingCompany("k", "M", rc); },
      [&](ITVXDataHUB& s) { s.ListOnboardingCompany("k", companies, rc); },
  };
  const auto operations = datahub::soap::TVXDataHUBOperations();
  ASSERT_EQ(std::size(calls), operations.size());
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const std::string name(operations[i].name);
    SCOPED_TRACE(name);
    const auto channel = Send(calls[i]);
    const MemoryChannel::Exchange& exchange = channel->LastExchange();
    // The exchange keeps the headers as they were when the request went out, so they can be
    // checked although the channel itself has none left afterwards. The quotation marks are part
    // of the SOAPAction value.
    EXPECT_EQ(exchange.headers.at("SOAPAction"), "\"urn:TVXDataHUB-TVXDataHUB#" + name + "\"");
    EXPECT_EQ(exchange.headers.at("Content-Type"), "text/xml; charset=utf-8");
    std::string element;
    const std::vector<std::string> sent = ParameterElements(exchange.body, element);
    EXPECT_EQ(element, "v1:TVXDataHUB___" + name);
    std::vector<std::string> expected;
    for (const TVXParameter& parameter : operations[i].in) {
      expected.push_back("v1:" + std::string(parameter.name));
    }
    // Comparing whole vectors checks names, number and order in one step.
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(channel->Headers().empty()) << "the call's headers stay on the channel";
    // The channel is new for each operation, so one call must account for exactly one count.
    EXPECT_EQ(channel->UnsetCount(), 1);
  }
}

TEST(SoapRequestTest, the_target_namespace_is_one_setting_used_in_all_four_places) {
  datahub::soap::SoapMessageOptions options;
  // The ampersand shows that the setting is escaped where it is written; the search below looks
  // for the escaped form.
  options.targetNamespace = "urn:other&ns";
  const auto channel = Send(
      [](ITVXDataHUB& service) {
        std::unique_ptr<TOnboardingList> list;
        service.GetOnboardingInfo("a", "b", "c", list, gReturnCode);
      },
      options);
  const std::string body = WithoutClientID(channel->LastExchange().body);
  EXPECT_EQ(body.find("http://tempuri.org/"), std::string::npos);
  std::size_t count = 0;
  // The quotation marks in the search text make only complete attribute values count. Moving on by
  // one after a hit keeps the loop from finding the same place again.
  for (std::size_t at = 0; (at = body.find("\"urn:other&amp;ns\"", at)) != std::string::npos;
       ++at) {
    ++count;
  }
  EXPECT_EQ(count, 4u);  // HNS, ROClientIDHeader, ro, v1
}

TEST(SoapRequestTest, the_proxy_copy_of_the_message_carries_its_client_identifier) {
  MemoryChannel channel(kEmptyResponse);
  datahub::soap::TROSOAPMessage first;
  datahub::soap::TROSOAPMessage second;
  EXPECT_NE(first.ClientID(), second.ClientID());
  // 32 hexadecimal digits, four hyphens and two braces make 38 characters.
  EXPECT_EQ(first.ClientID().size(), 38u);
  std::unique_ptr<TOnboardingList> list;
  // The proxy works on a copy of the message. The request must carry the identifier of the
  // original, so copying may not draw a new one.
  CoTVXDataHUB::Create(first, channel)->GetOnboardingInfo("a", "b", "c", list, gReturnCode);
  EXPECT_NE(channel.LastExchange().body.find("<ID>" + first.ClientID() + "</ID>"),
            std::string::npos);
}

TEST(SoapRequestTest, an_interface_name_given_to_the_proxy_names_action_and_element) {
  MemoryChannel channel(kEmptyResponse);
  // Built directly instead of through CoTVXDataHUB, because the interface name is set on the proxy
  // class; this constructor takes over the message it is given.
  datahub::soap::TTVXDataHUB_Proxy proxy(std::make_unique<datahub::soap::TROSOAPMessage>(),
                                         channel);
  proxy.SetInterfaceName("Other");
  std::unique_ptr<TReturnCode> rc;
  proxy.DropOnboardingCompany("k", "M", rc);
  // Only the part after the hyphen follows the interface name; the part before it stays
  // TVXDataHUB.
  EXPECT_EQ(channel.LastExchange().headers.at("SOAPAction"),
            "\"urn:TVXDataHUB-Other#DropOnboardingCompany\"");
  // The blank at the end of the search text makes sure the element name stops there and attributes
  // follow.
  EXPECT_NE(channel.LastExchange().body.find("<v1:Other___DropOnboardingCompany "),
            std::string::npos);
}

}  // namespace
}  // namespace zarno::datahub::soap
