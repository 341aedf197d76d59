#include "datahub/soap/SoapResponseTrees.h"

#include "datahub/ROExceptions.h"
#include "datahub/soap/ROSOAPMessage.h"

namespace zarno::datahub::soap {
namespace {

// No DOCTYPE is kept and pugixml never expands entities beyond the five predefined ones and
// character references. Whitespace between elements is dropped; a whitespace-only value of an
// element is kept. Text goes into the element node itself, which saves a node per value.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol |
                                   pugi::parse_wconv_attribute | pugi::parse_ws_pcdata_single |
                                   pugi::parse_embed_pcdata;
// The reader's element cursors rely on elements being the only named nodes a tree holds.
static_assert((kParseOptions & (pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype)) ==
              0);

}  // namespace

unsigned SoapResponseParseOptions() noexcept {
  return kParseOptions;
}

PugiResponseTree::PugiResponseTree(std::string document) : buffer_(std::move(document)) {
  const pugi::xml_parse_result parsed = document_.load_buffer_inplace(
      buffer_.data(), buffer_.size(), kParseOptions, pugi::encoding_auto);
  if (!parsed) {
    throw EROException(std::string("Cannot parse SOAP error: ") + parsed.description());
  }
}

std::unique_ptr<CompactResponseTree> CompactResponseTree::Build(std::string& document) {
  auto tree = std::unique_ptr<CompactResponseTree>(new CompactResponseTree(std::move(document)));
  if (tree->tree_.Build(tree->buffer_)) return tree;
  document = std::move(tree->buffer_);
  return nullptr;
}

}  // namespace zarno::datahub::soap
