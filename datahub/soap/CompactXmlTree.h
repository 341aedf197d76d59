// A read-only element tree over a response document of the plain shape services send: UTF-8,
// elements with attributes, each holding either text or child elements, the five predefined
// entities. It is built in one pass over the document and keeps only offsets into it, 16 bytes
// per element, so it costs a fraction of a general XML tree. The entities of values are decoded
// in place, as pugixml's in-place parse does; a refused document is left as it was.
//
// Anything beyond that shape (CDATA, comments, processing instructions, a DOCTYPE, character
// references, mixed content, carriage returns in values, other encodings, names of more than
// 255 bytes, start tags of more than 65 535) and every malformed document is refused; the
// caller then parses with the general parser, which gives such documents their full treatment
// and their error messages. For every document it accepts, the tree equals the one the general
// parser builds with the response options (whitespace between elements dropped, a value's text
// kept in its element), which the tests and a fuzz target check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zarno::datahub::soap {

// Whether `length` bytes at `a` and `b` are equal; for the short names of XML, inlined where
// memcmp would be a call.
inline bool EqualBytes(const char* a, const char* b, std::size_t length) noexcept {
  for (; length >= 8; a += 8, b += 8, length -= 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; length > 0; ++a, ++b, --length) {
    if (*a != *b) return false;
  }
  return true;
}

class CompactXmlTree {
 private:
  struct Element;
  struct Attribute;

 public:
  // Builds the tree of `document`, which must stay unchanged while the tree is used (its
  // terminating NUL ends the scanning loops, so it is a std::string). When it is taken, the
  // entities of its values are decoded in place. False when the document is outside the
  // shape; the tree is empty then and the document unchanged.
  bool Build(std::string& document);
  bool Build(std::string&& document) = delete;  // the tree would outlive its document
  void Clear() noexcept;

  class AttributeHandle {
   public:
    AttributeHandle() = default;
    bool Present() const noexcept { return attribute_ != nullptr; }
    std::string_view Name() const noexcept;
    std::string_view Value() const noexcept;
    AttributeHandle Next() const noexcept;

   private:
    friend class CompactXmlTree;
    AttributeHandle(const CompactXmlTree* tree, const Attribute* attribute, const Attribute* end)
        : tree_(tree), attribute_(attribute), end_(end) {}
    const CompactXmlTree* tree_ = nullptr;
    const Attribute* attribute_ = nullptr;
    const Attribute* end_ = nullptr;
  };

  // One element; every node of the tree is one. Like pugixml's handles, a handle to no element
  // answers every question with none or empty.
  class Node {
   public:
    Node() = default;
    bool Present() const noexcept { return element_ != nullptr; }
    static constexpr bool IsElement() noexcept { return true; }
    // The qualified name, as written.
    std::string_view Name() const noexcept;
    // The element's text, entities decoded; empty for an element with children.
    std::string_view Value() const noexcept;
    Node FirstChild() const noexcept;
    Node NextSibling() const noexcept;
    Node Parent() const noexcept;
    AttributeHandle FirstAttribute() const noexcept;
    bool operator==(const Node& other) const noexcept { return element_ == other.element_; }

   private:
    friend class CompactXmlTree;
    Node(const CompactXmlTree* tree, const Element* element) : tree_(tree), element_(element) {}
    const CompactXmlTree* tree_ = nullptr;
    const Element* element_ = nullptr;
  };

  // The document element; none before a successful Build.
  Node Root() const noexcept;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Element flags.
  static constexpr std::uint8_t kHasChildren = 1;    // the first child is the next element
  static constexpr std::uint8_t kHasAttributes = 2;  // found in attributeOwners_
  // An element without children whose next sibling is the next element.
  static constexpr std::uint8_t kFollowedBySibling = 4;

  // Laid out in document order. The value of an element without children starts valueStart
  // bytes after its name.
  struct Element {
    std::uint32_t nameOffset;
    std::uint32_t parent;
    // The value's length; for an element with children, the index of its next sibling.
    std::uint32_t extent;
    std::uint16_t valueStart;
    std::uint8_t nameLength;
    std::uint8_t flags;
  };
  static_assert(sizeof(Element) == 16);
  // The attributes of `element` are those from `first` up to the next owner's first.
  struct AttributeOwner {
    std::uint32_t element;
    std::uint32_t first;
  };
  struct Attribute {
    std::uint32_t nameOffset;
    std::uint32_t nameLength;
    std::uint32_t valueOffset;
    std::uint32_t valueLength;
  };

  class Builder;

  std::string_view Slice(std::uint32_t offset, std::uint32_t length) const noexcept {
    return std::string_view(document_.data() + offset, length);
  }
  Node At(std::uint32_t index) const noexcept {
    return index == kNone ? Node() : Node(this, &elements_[index]);
  }
  AttributeHandle AttributesOf(const Element* element) const noexcept;

  std::string_view document_;
  std::vector<Element> elements_;
  std::vector<Attribute> attributes_;
  std::vector<AttributeOwner> attributeOwners_;  // by element
};

// The accessors are inline: the reader asks them several times for every field.
inline std::string_view CompactXmlTree::Node::Name() const noexcept {
  if (element_ == nullptr) return {};
  return tree_->Slice(element_->nameOffset, element_->nameLength);
}

inline std::string_view CompactXmlTree::Node::Value() const noexcept {
  if (element_ == nullptr || (element_->flags & kHasChildren) != 0) return {};
  return tree_->Slice(element_->nameOffset + element_->valueStart, element_->extent);
}

inline CompactXmlTree::Node CompactXmlTree::Node::FirstChild() const noexcept {
  return element_ != nullptr && (element_->flags & kHasChildren) != 0 ? Node(tree_, element_ + 1)
                                                                      : Node();
}

inline CompactXmlTree::Node CompactXmlTree::Node::NextSibling() const noexcept {
  if (element_ == nullptr) return {};
  if ((element_->flags & kHasChildren) != 0) return tree_->At(element_->extent);
  return (element_->flags & kFollowedBySibling) != 0 ? Node(tree_, element_ + 1) : Node();
}

inline CompactXmlTree::Node CompactXmlTree::Node::Parent() const noexcept {
  return element_ == nullptr ? Node() : tree_->At(element_->parent);
}

inline CompactXmlTree::AttributeHandle CompactXmlTree::Node::FirstAttribute() const noexcept {
  if (element_ == nullptr || (element_->flags & kHasAttributes) == 0) return {};
  return tree_->AttributesOf(element_);
}

inline std::string_view CompactXmlTree::AttributeHandle::Name() const noexcept {
  return tree_->Slice(attribute_->nameOffset, attribute_->nameLength);
}

inline std::string_view CompactXmlTree::AttributeHandle::Value() const noexcept {
  return tree_->Slice(attribute_->valueOffset, attribute_->valueLength);
}

inline CompactXmlTree::AttributeHandle CompactXmlTree::AttributeHandle::Next() const noexcept {
  return attribute_ + 1 == end_ ? AttributeHandle() : AttributeHandle(tree_, attribute_ + 1, end_);
}

}  // namespace zarno::datahub::soap
