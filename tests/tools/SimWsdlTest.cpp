// The service description the simulator serves: its shape, its agreement with the contract's
// tables and the simulator's own, and with what the client and the simulator put on the wire.
#include <gtest/gtest.h>
#include <httplib.h>

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <regex>
#include <string>
#include <vector>

#include "datahub/ROArray.h"
#include "datahub/ROExceptions.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/http/CurlHttpChannel.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"
#include "tests/support/SimTestSupport.h"
#include "tools/datahub-sim/SimFixture.h"
#include "tools/datahub-sim/SimOperations.h"
#include "tools/datahub-sim/SimWsdl.h"

namespace zarno::sim {
namespace {

using namespace datahub;
using namespace datahub::http;
using namespace datahub::soap;

constexpr const char* kNamespace = "urn:zarno-test:datahub";
constexpr const char* kLocation = "https://127.0.0.1:8443/onboarding";
constexpr const char* kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

std::string_view Local(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace of an element or of a prefixed attribute name, from the declarations in scope.
std::string NamespaceOf(pugi::xml_node node, std::string_view name) {
  const auto colon = name.find(':');
  const std::string declaration =
      colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (; node; node = node.parent()) {
    if (const pugi::xml_attribute a = node.attribute(declaration.c_str())) return a.value();
  }
  return {};
}

std::vector<pugi::xml_node> Elements(pugi::xml_node node, std::string_view local = {}) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element && (local.empty() || Local(child.name()) == local)) {
      found.push_back(child);
    }
  }
  return found;
}

pugi::xml_node First(pugi::xml_node node, std::string_view local) {
  const auto found = Elements(node, local);
  return found.empty() ? pugi::xml_node() : found.front();
}

// One element of a sequence, as the description states it.
struct Particle {
  std::string name;
  std::string type;
  bool optional = false;
  bool repeated = false;
  bool nillable = false;
  bool operator==(const Particle&) const = default;
};
using Sequence = std::vector<Particle>;

std::ostream& operator<<(std::ostream& out, const Particle& p) {
  return out << p.name << ":" << p.type << (p.optional ? " optional" : "")
             << (p.repeated ? " repeated" : "") << (p.nillable ? " nillable" : "");
}

// The description read back.
struct Description {
  pugi::xml_document document;
  pugi::xml_node definitions;
  pugi::xml_node schema;
  std::vector<std::string> typeNames;        // named complex types, in document order
  std::map<std::string, Sequence> types;     // named complex type -> its sequence
  std::map<std::string, Sequence> elements;  // global element -> its anonymous type's sequence

  explicit Description(const std::string& text) {
    const pugi::xml_parse_result parsed =
        document.load_string(text.c_str(), pugi::parse_default | pugi::parse_declaration);
    EXPECT_TRUE(parsed) << parsed.description();
    definitions = document.document_element();
    schema = First(First(definitions, "types"), "schema");
    for (pugi::xml_node type : Elements(schema, "complexType")) {
      typeNames.emplace_back(type.attribute("name").value());
      types[typeNames.back()] = SequenceOf(type);
    }
    for (pugi::xml_node element : Elements(schema, "element")) {
      elements[element.attribute("name").value()] = SequenceOf(First(element, "complexType"));
    }
  }

  static Sequence SequenceOf(pugi::xml_node complexType) {
    Sequence sequence;
    for (pugi::xml_node e : Elements(First(complexType, "sequence"), "element")) {
      sequence.push_back({e.attribute("name").value(), e.attribute("type").value(),
                          std::string_view(e.attribute("minOccurs").as_string("1")) == "0",
                          std::string_view(e.attribute("maxOccurs").value()) == "unbounded",
                          e.attribute("nillable").as_bool()});
    }
    return sequence;
  }

  // Checks that `element`'s children are what `sequence` allows, recursively, and collects
  // what is not.
  void Check(pugi::xml_node element, const Sequence& sequence, const std::string& path,
             std::vector<std::string>& faults) const {
    std::size_t at = 0;
    std::size_t seen = 0;
    for (pugi::xml_node child : Elements(element)) {
      const std::string name(Local(child.name()));
      while (at < sequence.size() &&
             (sequence[at].name != name || (seen > 0 && !sequence[at].repeated))) {
        if (seen == 0 && !sequence[at].optional) {
          faults.push_back(path + ": " + sequence[at].name + " missing");
        }
        ++at;
        seen = 0;
      }
      if (at == sequence.size()) {
        faults.push_back(path + ": " + name + " is not expected here");
        return;
      }
      ++seen;
      CheckValue(child, sequence[at], path + "/" + name, faults);
    }
    if (seen > 0) ++at;
    for (; at < sequence.size(); ++at) {
      if (!sequence[at].optional) faults.push_back(path + ": " + sequence[at].name + " missing");
    }
  }

  void CheckValue(pugi::xml_node element, const Particle& particle, const std::string& path,
                  std::vector<std::string>& faults) const {
    if (NamespaceOf(element, element.name()) != kNamespace) {
      faults.push_back(path + " is not in the target namespace");
    }
    for (pugi::xml_attribute a : element.attributes()) {
      if (Local(a.name()) == "nil" && NamespaceOf(element, a.name()) == kXsiNamespace) {
        if (!particle.nillable) faults.push_back(path + " is nil but not nillable");
        return;
      }
    }
    const std::string text = element.text().get();
    const auto isNumber = [&text](auto value) {
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      return error == std::errc() && end == text.data() + text.size();
    };
    // The client writes the zero date as empty text.
    static const std::regex kDateTime(
        R"(|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)?)");
    bool valid = true;
    if (particle.type.starts_with("tns:")) {
      const auto type = types.find(particle.type.substr(4));
      if (type == types.end()) {
        faults.push_back(path + " has the undefined type " + particle.type);
      } else {
        Check(element, type->second, path, faults);
      }
    } else if (!Elements(element).empty()) {
      valid = false;
    } else if (particle.type == "xs:int") {
      valid = isNumber(std::int32_t{});
    } else if (particle.type == "xs:long") {
      valid = isNumber(std::int64_t{});
    } else if (particle.type == "xs:dateTime") {
      valid = std::regex_match(text, kDateTime);
    } else if (particle.type != "xs:string") {
      faults.push_back(path + " has the unexpected type " + particle.type);
    }
    if (!valid) faults.push_back(path + " \"" + text + "\" is no " + particle.type);
  }

  // What a SOAP 1.1 document (a request or a response) holds against the description: the
  // header entries and the Body's one element.
  std::vector<std::string> CheckEnvelope(const std::string& soap) const {
    pugi::xml_document message;
    if (!message.load_string(soap.c_str())) return {"not XML: " + soap};
    std::vector<std::string> faults;
    const pugi::xml_node envelope = message.document_element();
    for (pugi::xml_node entry : Elements(First(envelope, "Header"))) {
      const auto declared = elements.find(std::string(Local(entry.name())));
      if (declared == elements.end() || NamespaceOf(entry, entry.name()) != kNamespace) {
        faults.push_back(std::string("header entry ") + entry.name() + " is not declared");
      } else {
        Check(entry, declared->second, declared->first, faults);
      }
    }
    const auto body = Elements(First(envelope, "Body"));
    const auto declared =
        body.size() == 1 ? elements.find(std::string(Local(body[0].name()))) : elements.end();
    if (declared == elements.end() || NamespaceOf(body[0], body[0].name()) != kNamespace) {
      faults.push_back("the Body holds no declared element");
    } else {
      Check(body[0], declared->second, declared->first, faults);
    }
    return faults;
  }

  // The soapAction of an operation in the binding.
  std::string SoapAction(std::string_view operation) const {
    for (pugi::xml_node node : Elements(First(definitions, "binding"), "operation")) {
      if (node.attribute("name").value() == operation) {
        return First(node, "operation").attribute("soapAction").value();
      }
    }
    return {};
  }
};

const Description& Wsdl() {
  static const Description description(ServiceWsdl(kNamespace, kLocation));
  return description;
}

std::vector<std::string> Names(const Sequence& sequence) {
  std::vector<std::string> names;
  for (const Particle& particle : sequence) names.push_back(particle.name);
  return names;
}

TEST(SimWsdl, is_a_wsdl_of_the_eighteen_operations_nineteen_types_and_the_client_id_header) {
  const Description& wsdl = Wsdl();
  ASSERT_TRUE(wsdl.definitions);
  EXPECT_STREQ(wsdl.document.first_child().attribute("encoding").value(), "utf-8");
  EXPECT_EQ(Local(wsdl.definitions.name()), "definitions");
  EXPECT_EQ(NamespaceOf(wsdl.definitions, wsdl.definitions.name()), kWsdlNamespace);
  EXPECT_STREQ(wsdl.definitions.attribute("targetNamespace").value(), kNamespace);
  EXPECT_STREQ(wsdl.schema.attribute("targetNamespace").value(), kNamespace);
  EXPECT_STREQ(wsdl.schema.attribute("elementFormDefault").value(), "qualified");

  std::vector<std::string> contractTypes;
  for (const TROTypeInfo* type : TVXDataHUBTypes()) contractTypes.emplace_back(type->Name());
  ASSERT_EQ(contractTypes.size(), 19u);
  EXPECT_EQ(wsdl.typeNames, contractTypes);

  EXPECT_EQ(wsdl.elements.at("ROClientIDHeader"),
            (Sequence{{"ID", "xs:string", false, false, false}}));

  // The simulator's own table of the operations, written apart from the client's.
  std::vector<std::string> operations;
  for (const SimOperation& operation : SimOperations()) operations.emplace_back(operation.name);
  ASSERT_EQ(operations.size(), 18u);
  std::vector<std::string> portType;
  for (pugi::xml_node node : Elements(First(wsdl.definitions, "portType"), "operation")) {
    portType.emplace_back(node.attribute("name").value());
  }
  EXPECT_EQ(portType, operations);
  const pugi::xml_node binding = First(wsdl.definitions, "binding");
  EXPECT_STREQ(First(binding, "binding").attribute("style").value(), "document");
  for (pugi::xml_node node : Elements(binding, "operation")) {
    SCOPED_TRACE(node.attribute("name").value());
    EXPECT_EQ(wsdl.SoapAction(node.attribute("name").value()),
              std::string("urn:TVXDataHUB-TVXDataHUB#") + node.attribute("name").value());
    for (const char* direction : {"input", "output"}) {
      const pugi::xml_node message = First(node, direction);
      EXPECT_STREQ(First(message, "body").attribute("use").value(), "literal");
      EXPECT_STREQ(First(message, "header").attribute("message").value(), "tns:ROClientIDHeader");
    }
  }
  EXPECT_STREQ(First(First(First(wsdl.definitions, "service"), "port"), "address")
                   .attribute("location")
                   .value(),
               kLocation);
}

std::string SchemaType(const SimParam& param) {
  switch (param.kind) {
    case ParamKind::kString:
      return "xs:string";
    case ParamKind::kDateTime:
      return "xs:dateTime";
    case ParamKind::kRecord:
    case ParamKind::kList:
      break;
  }
  return "tns:" + std::string(param.type);
}

TEST(SimWsdl, each_operation_wraps_its_parameters_in_the_order_of_the_simulators_own_table) {
  for (const SimOperation& operation : SimOperations()) {
    const std::string wrapper = "TVXDataHUB___" + std::string(operation.name);
    SCOPED_TRACE(wrapper);
    for (const auto& [element, params] :
         {std::pair{wrapper, operation.in}, std::pair{wrapper + "Response", operation.out}}) {
      Sequence expected;
      for (const SimParam& param : params) {
        const bool complex = param.kind == ParamKind::kRecord || param.kind == ParamKind::kList;
        expected.push_back({std::string(param.name), SchemaType(param), complex, false, complex});
      }
      ASSERT_TRUE(Wsdl().elements.contains(element));
      EXPECT_EQ(Wsdl().elements.at(element), expected);
    }
  }
}

TEST(SimWsdl, records_and_lists_have_their_fields_with_their_kinds_in_wire_order) {
  const auto& types = Wsdl().types;
  // Stated here apart from the descriptor tables the description is made from.
  EXPECT_EQ(types.at("TLogEntry"), (Sequence{{"LogID", "xs:long", false, false, false},
                                             {"MessageQueueID", "xs:string", false, false, false},
                                             {"MessageID", "xs:string", false, false, false},
                                             {"MessageQueueName", "xs:string", false, false, false},
                                             {"LogType", "xs:int", false, false, false},
                                             {"LogTime", "xs:dateTime", false, false, false},
                                             {"LogText", "xs:string", false, false, false},
                                             {"LogBodyText", "xs:string", false, false, false},
                                             {"ForwardTo", "xs:string", false, false, false},
                                             {"MessageSize", "xs:int", false, false, false}}));
  EXPECT_EQ(
      Names(types.at("TMessage")),
      (std::vector<std::string>{"MessageID", "SenderSystem", "FromAddress", "ToAddress",
                                "MessageDate", "Subject", "Body", "AttachedFiles", "MessageSize"}));
  EXPECT_EQ(types.at("TMessage")[7], (Particle{"AttachedFiles", "tns:TFiles", true, false, true}));
  EXPECT_EQ(types.at("TMessageQueueDirectoryEntry")[24],
            (Particle{"SubCompanies", "tns:TCompanies", true, false, true}));
  EXPECT_EQ(types.at("TCompanies"), (Sequence{{"string", "xs:string", true, true, false}}));
  EXPECT_EQ(types.at("TOnboardingList"),
            (Sequence{{"TOnboardInfo", "tns:TOnboardInfo", true, true, true}}));
  const auto onboardInfoFields = OnboardInfoFields();  // the simulator's own table
  EXPECT_EQ(Names(types.at("TOnboardInfo")),
            std::vector<std::string>(onboardInfoFields.begin(), onboardInfoFields.end()));

  // Every type as the client's message writes it (a list with one item of its own).
  for (const TROTypeInfo* type : TVXDataHUBTypes()) {
    SCOPED_TRACE(type->Name());
    CurlHttpChannel channel("");
    TROSOAPMessage message(SoapMessageOptions{kNamespace});
    message.InitializeRequestMessage(channel, "TVXDataHUB", "TVXDataHUB", "Write");
    std::unique_ptr<TROComplexType> value = type->Create();
    if (type->IsList()) static_cast<TROArray&>(*value).Resize(1);
    message.WriteStruct(type->Name(), value.get(), *type);
    message.Finalize();
    pugi::xml_document written;
    ASSERT_TRUE(written.load_string(message.RequestText().c_str()));
    const pugi::xml_node element =
        First(First(First(written.document_element(), "Body"), ""), type->Name());
    ASSERT_TRUE(element);
    std::vector<std::string> faults;
    Wsdl().Check(element, types.at(std::string(type->Name())), std::string(type->Name()), faults);
    EXPECT_EQ(faults, std::vector<std::string>{});
    if (type->IsList()) {
      EXPECT_EQ(Elements(element).size(), 1u);
    }
  }
}

// The client's channel to the simulator, keeping the last exchange.
class RecordingChannel final : public ROTransportChannel {
 public:
  void SetTargetUrl(const std::string& url) override { inner_.SetTargetUrl(url); }
  const std::string& TargetUrl() const override { return inner_.TargetUrl(); }
  void SetHeader(const std::string& name, const std::string& value) override {
    if (name == "SOAPAction") soapAction = value;
    inner_.SetHeader(name, value);
  }
  void UnsetHeaders() override { inner_.UnsetHeaders(); }
  std::string Post(std::string_view body) override {
    request = body;
    response = inner_.Post(body);
    return response;
  }
  void SetIdleCallback(std::function<void()> callback) override {
    inner_.SetIdleCallback(std::move(callback));
  }

  std::string soapAction, request, response;

 private:
  CurlHttpChannel inner_{""};
};

TEST(SimWsdl, describes_what_client_and_simulator_exchange_in_every_operation) {
  SimFixture fixture = ParseSimFixture(R"({"onboardings":[{"key":"K","pin":"P",
      "entries":[{"CompanyID":"1","VendorID":"V"},null,{"VendorName":"W"}]}]})");
  fixture.targetNamespace = kNamespace;
  testsupport::InProcessSim sim(std::move(fixture), testsupport::SimTransport::kHttp);
  RecordingChannel channel;
  TROSOAPMessage message(SoapMessageOptions{kNamespace});
  const std::shared_ptr<ITVXDataHUB> service = CoTVXDataHUB::Create(message, channel);
  channel.SetTargetUrl(sim.Url());

  TMessageQueue queue;
  queue.GetSubCompanies()->Add("A");
  queue.GetSubCompanies()->Add("");
  TMessageQueueDirectoryEntry entry;
  entry.GetSubCompanies()->Add("B");
  TMessage sent;
  sent.SetMessageDate(44284.5);
  sent.GetAttachedFiles()->Resize(2);
  TLogin login;
  TOnboardingList infos;
  infos.Add()->SetCompanyID("1");
  infos.Add(static_cast<TOnboardInfo*>(nullptr));
  TVendors vendors;
  vendors.Add();
  TOnboardingCompany company;
  std::string text, more;
  std::unique_ptr<TReturnCode> code;
  std::unique_ptr<TMessageQueueDirectoryList> directory;
  std::unique_ptr<TMessageQueueList> messages;
  std::unique_ptr<TMessage> received;
  std::unique_ptr<TLogList> log;
  std::unique_ptr<TOnboardingList> onboardings;
  std::unique_ptr<TOnboardingCompanyList> companies;
  const std::pair<const char*, std::function<void(ITVXDataHUB&)>> calls[] = {
      {"CreateMessageQueue",
       [&](ITVXDataHUB& s) { s.CreateMessageQueue("k", &queue, text, code); }},
      {"DropMessageQueue", [&](ITVXDataHUB& s) { s.DropMessageQueue("k", "q", code); }},
      {"ListMessageQueue", [&](ITVXDataHUB& s) { s.ListMessageQueue("k", directory, code); }},
      {"UpdateMessageQueue", [&](ITVXDataHUB& s) { s.UpdateMessageQueue("k", "q", &entry, code); }},
      {"InsertMessageQueue", [&](ITVXDataHUB& s) { s.InsertMessageQueue("k", &entry, code); }},
      {"SendMessage", [&](ITVXDataHUB& s) { s.SendMessage("q", &sent, "h", text, code); }},
      {"ListMessages", [&](ITVXDataHUB& s) { s.ListMessages(&login, messages, code); }},
      {"RetrieveMessage", [&](ITVXDataHUB& s) { s.RetrieveMessage(&login, "m", received, code); }},
      {"DeleteMessage", [&](ITVXDataHUB& s) { s.DeleteMessage(nullptr, "m", code); }},
      {"GetLog",
       [&](ITVXDataHUB& s) { s.GetLog("k", 0, 44284.25, "t", "b", "q", "m", log, code); }},
      {"CreateOnBoarding",
       [&](ITVXDataHUB& s) { s.CreateOnBoarding("k", "1", &infos, text, more, code); }},
      {"DropOnboarding", [&](ITVXDataHUB& s) { s.DropOnboarding("k", "1", &vendors, code); }},
      {"ListOnboarding", [&](ITVXDataHUB& s) { s.ListOnboarding("k", "1", onboardings, code); }},
      {"GetOnboardingInfo",
       [&](ITVXDataHUB& s) { s.GetOnboardingInfo("k", "K", "P", onboardings, code); }},
      {"CreateOnboardingCompany",
       [&](ITVXDataHUB& s) { s.CreateOnboardingCompany("k", &company, code); }},
      {"UpdateOnboardingCompany",
       [&](ITVXDataHUB& s) { s.UpdateOnboardingCompany("k", &company, code); }},
      {"DropOnboardingCompany", [&](ITVXDataHUB& s) { s.DropOnboardingCompany("k", "1", code); }},
      {"ListOnboardingCompany",
       [&](ITVXDataHUB& s) { s.ListOnboardingCompany("k", companies, code); }},
  };
  ASSERT_EQ(std::size(calls), TVXDataHUBOperations().size());
  for (const auto& [operation, call] : calls) {
    SCOPED_TRACE(operation);
    call(*service);
    EXPECT_EQ(sim.Server().LastRejection(), "");
    EXPECT_EQ(channel.soapAction, "\"" + Wsdl().SoapAction(operation) + "\"");
    EXPECT_EQ(Wsdl().CheckEnvelope(channel.request), std::vector<std::string>{}) << channel.request;
    EXPECT_EQ(Wsdl().CheckEnvelope(channel.response), std::vector<std::string>{})
        << channel.response;
  }
  ASSERT_TRUE(onboardings);
  EXPECT_EQ(onboardings->Count(), 3);  // the answer was read, nil item included
}

TEST(SimWsdl, is_served_at_the_address_with_a_wsdl_query) {
  testsupport::InProcessSim sim(ParseSimFixture(R"({"namespace":"urn:served"})"),
                                testsupport::SimTransport::kHttp);
  httplib::Client client("127.0.0.1", sim.Port());
  const auto described = client.Get("/onboarding?wsdl");
  ASSERT_TRUE(described);
  EXPECT_EQ(described->status, 200);
  EXPECT_EQ(described->get_header_value("Content-Type"), "text/xml; charset=utf-8");
  EXPECT_EQ(described->body, ServiceWsdl("urn:served", sim.Url()));
  EXPECT_EQ(described->body, sim.Server().Wsdl());
  EXPECT_NE(described->body.find("location=\"" + sim.Url() + "\""), std::string::npos);
  for (const char* elsewhere : {"/onboarding", "/other?wsdl", "/onboarding?xsd"}) {
    SCOPED_TRACE(elsewhere);
    const auto missing = client.Get(elsewhere);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
  }
  EXPECT_EQ(sim.Server().RequestCount(), 0u);  // only calls are counted and recorded
}

}  // namespace
}  // namespace zarno::sim
