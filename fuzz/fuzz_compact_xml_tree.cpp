// libFuzzer target: the compact tree against pugixml on arbitrary bytes. Whatever the compact
// tree takes, pugixml must parse with the reader's options into the same tree; a difference
// aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>
#include <string>

#include "datahub/soap/CompactXmlTree.h"
#include "datahub/soap/ROSOAPMessage.h"
#include "tests/datahub/soap/XmlTreeDump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarno::datahub;
  using namespace zarno::datahub::soap;
  const std::string document(reinterpret_cast<const char*>(data), size);
  soap::CompactXmlTree tree;
  std::string built = document;  // decoded in place when taken
  if (!tree.Build(built)) {
    if (built != document) {
      std::fprintf(stderr, "the compact tree changed a document it refused\n");
      std::abort();
    }
    return 0;
  }
  pugi::xml_document general;
  if (!general.load_buffer(document.data(), document.size(), SoapResponseParseOptions(),
                           pugi::encoding_auto)) {
    std::fprintf(stderr, "the compact tree took a document pugixml refuses\n");
    std::abort();
  }
  const std::string compact = testing::DumpCompact(tree);
  const std::string expected = testing::DumpPugixml(general);
  if (compact != expected) {
    std::fprintf(stderr, "trees differ\ncompact:\n%s\npugixml:\n%s\n", compact.c_str(),
                 expected.c_str());
    std::abort();
  }
  return 0;
}
