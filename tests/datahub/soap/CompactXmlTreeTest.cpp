// The compact tree against pugixml: every document it takes gives the tree pugixml builds with
// the reader's options, and what it refuses is left to pugixml.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "SoapTestSupport.h"
#include "XmlTreeDump.h"
#include "datahub/ROArray.h"
#include "datahub/ROExceptions.h"
#include "datahub/ROTypeRegistry.h"
#include "datahub/TVXDataHUB_Intf.h"
#include "datahub/soap/CompactXmlTree.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "datahub/soap/TVXDataHUB_Proxy.h"

namespace zarno::datahub::soap {
namespace {

using soap::CompactXmlTree;

// The document pugixml parses, as the reader parses it; empty when pugixml refuses it.
std::string PugixmlDump(const std::string& document, bool& parsed) {
  pugi::xml_document tree;
  parsed = static_cast<bool>(tree.load_buffer(document.data(), document.size(),
                                              datahub::soap::SoapResponseParseOptions(),
                                              pugi::encoding_auto));
  return parsed ? testing::DumpPugixml(tree) : std::string();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Builds the compact tree of `document`; when taken, it must equal pugixml's, and when refused,
// the document must be as it was for pugixml to parse.
bool TakenAndEqual(const std::string& document) {
  CompactXmlTree tree;
  std::string built = document;  // decoded in place when taken
  if (!tree.Build(built)) {
    EXPECT_FALSE(tree.Root().Present());
    EXPECT_EQ(built, document);
    return false;
  }
  bool parsed = false;
  const std::string expected = PugixmlDump(document, parsed);
  EXPECT_TRUE(parsed) << "taken, but pugixml refuses it";
  EXPECT_EQ(testing::DumpCompact(tree), expected);
  return true;
}

struct ShapeCase {
  const char* what;
  std::string document;
  bool taken;
};

TEST(CompactXmlTree, takes_the_plain_shape_and_refuses_the_rest) {
  const ShapeCase cases[] = {
      {"text", "<a>x</a>", true},
      {"declaration, utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", true},
      {"declaration without encoding", "<?xml version='1.0'?>\n<a/>\n", true},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe4</a>", false},
      {"byte order mark", "\xEF\xBB\xBF<a/>", false},
      {"utf-8 text passes",
       "<a>Gr\xC3\xBC\xC3\x9F"
       "e</a>",
       true},
      {"predefined entities", "<a>x &amp; y &lt; &gt; &quot; &apos;</a>", true},
      {"'>' before an entity", "<a>a > b &amp; c</a>", true},
      {"entity first and last", "<a>&amp;x&amp;</a>", true},
      {"character reference", "<a>&#65;</a>", false},
      {"unknown entity", "<a>&nbsp;</a>", false},
      {"bare ampersand", "<a>x & y</a>", false},
      {"CDATA", "<a><![CDATA[x]]></a>", false},
      {"comment", "<a><!-- c --><b/></a>", false},
      {"processing instruction", "<a><?pi x?></a>", false},
      {"DOCTYPE", "<!DOCTYPE a><a/>", false},
      {"text before a child", "<a>text<b/></a>", false},
      {"text after a child", "<a><b/>text</a>", false},
      {"line end in a value", "<a>x\r\ny</a>", false},
      {"line ends between elements", "<a>\r\n  <b>1</b>\r\n</a>\r\n", true},
      {"blank value kept", "<a>  </a>", true},
      {"blanks between elements dropped", "<a>\n  <b>1</b>\n  <c/>\n  <d></d>\n</a>", true},
      {"attributes, both quotes", "<a b='1' c = \"2\"/>", true},
      {"attribute with an entity", "<a b=\"x&amp;y\"/>", false},
      {"attribute with a tab", "<a b=\"x\ty\"/>", false},
      {"attributes without a blank between", "<a b=\"1\"c=\"2\"/>", false},
      {"prefixes and namespaces", "<a:b xmlns:a=\"u\"><a:c x:y=\"1\">1</a:c></a:b>", true},
      {"blank in the end tag", "<a>x</a >", true},
      {"mismatched end tag", "<a></b>", false},
      {"end tag a prefix of the name", "<ab></a>", false},
      {"end tag longer than the name", "<a></ab>", false},
      {"unclosed", "<a><b>", false},
      {"two document elements", "<a/><b/>", false},
      {"text after the document element", "<a/>x", false},
      {"text before the document element", "x<a/>", false},
      {"empty", "", false},
      {"NUL in a value", std::string("<a>x\0y</a>", 10), false},
      {"NUL after the document element", std::string("<a/>\0", 5), false},
      {"name starting with a digit", "<1a/>", false},
      {"name with a byte above ASCII", "<\xC3\xA4/>", false},
      {"entities, then a comment", "<r><a>x &amp; y</a><b>&lt;</b><!----></r>", false},
      {"entities, then a mismatched end tag", "<r><a>&quot;x&amp;y</b></r>", false},
      {"entities in several values",
       "<r><a>&lt;b&gt;</a><b>plain</b><c>&quot;&apos;&amp;&amp;</c><d/><e>x&amp;</e></r>", true},
      {"siblings after elements with children",
       "<r><a><b>1</b></a><c>2</c><d><e/><f><g>3</g></f></d><h/></r>", true},
      {"attributes on several elements",
       "<r x='1'><a y='2'>v</a><b/><c z='3' w='4'/><d><e v='5'>t</e></d></r>", true},
      {"name of 255 bytes", "<" + std::string(255, 'n') + ">v</" + std::string(255, 'n') + ">",
       true},
      {"name of 256 bytes", "<" + std::string(256, 'n') + "/>", false},
      {"start tag of 65 535 bytes", "<a b='" + std::string(65535 - 7, 'x') + "'>v &amp; w</a>",
       true},
      {"start tag of 65 536 bytes", "<a b='" + std::string(65536 - 7, 'x') + "'>v</a>", false},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TakenAndEqual(c.document), c.taken);
  }
}

TEST(CompactXmlTree, nesting_values_and_attributes_as_pugixml_sees_them) {
  std::string deep;
  for (int i = 0; i < 500; ++i) deep.append("<e").append(std::to_string(i)).append(">");
  deep.append("v");
  for (int i = 499; i >= 0; --i) deep.append("</e").append(std::to_string(i)).append(">");
  EXPECT_TRUE(TakenAndEqual(deep));

  std::string document = "<r x=\"1\" y='2'><a>one &lt;two&gt;</a><b/><c>3</c></r>";
  CompactXmlTree tree;
  ASSERT_TRUE(tree.Build(document));
  const CompactXmlTree::Node root = tree.Root();
  const auto x = root.FirstAttribute();
  ASSERT_TRUE(x.Present());
  EXPECT_EQ(x.Name(), "x");
  EXPECT_EQ(x.Value(), "1");
  ASSERT_TRUE(x.Next().Present());
  EXPECT_EQ(x.Next().Name(), "y");
  EXPECT_EQ(x.Next().Value(), "2");
  EXPECT_FALSE(x.Next().Next().Present());
  EXPECT_FALSE(root.FirstChild().FirstAttribute().Present());
  const CompactXmlTree::Node a = root.FirstChild();
  EXPECT_EQ(a.Value(), "one <two>");
  EXPECT_EQ(a.Parent(), root);
  EXPECT_EQ(a.NextSibling().Name(), "b");
  EXPECT_EQ(a.NextSibling().NextSibling().Value(), "3");
  EXPECT_FALSE(a.NextSibling().NextSibling().NextSibling().Present());
  EXPECT_FALSE(root.Parent().Present());
  // A handle to no element answers with none.
  EXPECT_EQ(CompactXmlTree::Node().Name(), "");
  EXPECT_FALSE(CompactXmlTree::Node().FirstChild().Present());
}

TEST(CompactXmlTree, every_protocol_document_taken_equals_pugixml_and_the_plain_ones_are_taken) {
  int taken = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ZARNO_SOAP_TEST_DATA_DIR)) {
    SCOPED_TRACE(entry.path().filename().string());
    if (TakenAndEqual(ReadFile(entry.path()))) ++taken;
  }
  EXPECT_GE(taken, 20);
  for (const char* plain : {"response-CreateOnBoarding.xml", "response-href.xml",
                            "response-type-attributes.xml", "response-nil.xml"}) {
    SCOPED_TRACE(plain);
    std::string document = ReadFile(std::filesystem::path(ZARNO_SOAP_TEST_DATA_DIR) / plain);
    CompactXmlTree tree;
    EXPECT_TRUE(tree.Build(document));
  }
}

// What reading the out-parameters of GetOnboardingInfo from `document` gives: the client
// identifier, the failure's kind and message, and what was read, written out again as request
// parameters.
std::string ReadOutcome(const std::string& document, const TROTypeRegistry& registry) {
  datahub::soap::SoapMessageOptions options;
  options.registry = &registry;
  datahub::soap::TROSOAPMessage message(options);
  message.SetClientID("{00000000-0000-0000-0000-000000000000}");
  std::unique_ptr<TROArray> list;
  std::unique_ptr<TROComplexType> returnCode;
  std::string outcome;
  try {
    message.ParseResponse(document);
    message.ReadArray("OnboardingInfo", TOnboardingList::StaticTypeInfo(), list, -1);
    returnCode = message.ReadStruct("ReturnCode", TReturnCode::StaticTypeInfo(), -1);
  } catch (const std::exception& error) {
    outcome = std::string(ExceptionClassName(error)) + ": " + error.what() + "\n";
  }
  outcome.append(message.ClientID()).append("\n");
  datahub::soap::TROSOAPMessage writer;
  testing::MemoryChannel channel;
  writer.InitializeRequestMessage(channel, "L", "I", "Op");
  writer.WriteArray("OnboardingInfo", list.get(), TOnboardingList::StaticTypeInfo());
  writer.WriteStruct("ReturnCode", returnCode.get(), TReturnCode::StaticTypeInfo());
  writer.Finalize();
  const std::string request = writer.RequestText();
  return outcome.append(request.substr(request.find("<SOAP-ENV:Body")));
}

TEST(CompactXmlTree, reading_over_either_tree_gives_the_same_records_and_failures) {
  TROTypeRegistry registry;
  datahub::soap::RegisterTVXDataHUB_Intf(registry);
  int compared = 0;
  int withEntries = 0;
  int failed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ZARNO_SOAP_TEST_DATA_DIR)) {
    const std::string document = ReadFile(entry.path());
    CompactXmlTree tree;
    std::string built = document;
    const std::size_t lastEndTag = document.rfind("</");
    if (!tree.Build(built) || lastEndTag == std::string::npos) continue;
    SCOPED_TRACE(entry.path().filename().string());
    // A comment between elements changes nothing of the tree but leaves it to pugixml.
    std::string general = document;
    general.insert(lastEndTag, "<!---->");
    ASSERT_FALSE(tree.Build(general));
    const std::string outcome = ReadOutcome(document, registry);
    EXPECT_EQ(outcome, ReadOutcome(general, registry));
    ++compared;
    if (outcome.find("<v1:TOnboardInfo>") != std::string::npos) ++withEntries;
    if (outcome.find("Exception") != std::string::npos) ++failed;
  }
  EXPECT_GE(compared, 20);
  EXPECT_GE(withEntries, 3);
  EXPECT_GE(failed, 5);
  datahub::soap::UnregisterTVXDataHUB_Intf(registry);
}

}  // namespace
}  // namespace zarno::datahub::soap
