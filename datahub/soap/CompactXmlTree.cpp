#include "datahub/soap/CompactXmlTree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/AsciiCase.h"

namespace zarno::datahub::soap {
namespace {

// Byte classes, one table lookup per byte in the scanning loops.
enum : std::uint8_t {
  kSpace = 1,           // between markup: blank, tab, line feed, carriage return
  kNameStart = 2,       // may start a name
  kNameChar = 4,        // may continue a name
  kTextStop = 8,        // ends a run of plain text: '<', '&', carriage return, NUL
  kAttributeStop = 16,  // not taken in an attribute value: '<', '&', tab, line feed, CR, NUL
};

constexpr std::array<std::uint8_t, 256> MakeClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (const unsigned char c : {' ', '\t', '\n', '\r'}) classes[c] |= kSpace;
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || c == '_' || c == ':') classes[c] |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') classes[c] |= kNameChar;
  }
  for (const unsigned char c : {'<', '&', '\r', '\0'}) classes[c] |= kTextStop;
  for (const unsigned char c : {'<', '&', '\t', '\n', '\r', '\0'}) classes[c] |= kAttributeStop;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

inline bool Is(char c, std::uint8_t kind) noexcept {
  return (kClasses[static_cast<unsigned char>(c)] & kind) != 0;
}

// The scans below look at 16 bytes at once where the processor offers it; each stops at the
// first byte of interest and never reads at or past `end`, where a scalar loop takes over (the
// byte at `end`, the document's terminating NUL, stops that loop).

// The first byte at or after `p` that ends a run of text.
inline const char* FindTextStop(const char* p, [[maybe_unused]] const char* end) noexcept {
#if defined(__SSE2__)
  const __m128i lessThan = _mm_set1_epi8('<');
  const __m128i ampersand = _mm_set1_epi8('&');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, lessThan), _mm_cmpeq_epi8(bytes, ampersand)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturn), _mm_cmpeq_epi8(bytes, nul)));
    if (const int found = _mm_movemask_epi8(stops)) {
      return p + std::countr_zero(static_cast<unsigned>(found));
    }
    p += 16;
  }
#endif
  while (!Is(*p, kTextStop)) ++p;
  return p;
}

// The first byte at or after `p` that cannot continue a name.
inline const char* SkipNameChars(const char* p, [[maybe_unused]] const char* end) noexcept {
#if defined(__SSE2__)
  // A byte lies in [low, low + count) when, shifted so that `low` becomes -128, it is below
  // -128 + count as a signed byte.
  const auto inRange = [](__m128i bytes, char low, int count) {
    const __m128i shifted =
        _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(-128 - static_cast<int>(low))));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + count)));
  };
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i letters = inRange(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
    const __m128i digits = inRange(bytes, '0', 10);
    const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
    const int nameBytes = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, digits), marks));
    if (nameBytes != 0xFFFF) return p + std::countr_zero(~static_cast<unsigned>(nameBytes));
    p += 16;
  }
#endif
  while (Is(*p, kNameChar)) ++p;
  return p;
}

bool AllSpace(const char* begin, const char* end) noexcept {
  for (; begin != end; ++begin) {
    if (!Is(*begin, kSpace)) return false;
  }
  return true;
}

struct Entity {
  std::string_view name;  // after "&", with ";"
  char character;
};
constexpr Entity kEntities[] = {
    {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''},
};

// The declaration's content between "<?xml" and "?>" is taken when it names no encoding or
// UTF-8; another encoding would need converting.
bool DeclarationTaken(std::string_view content) noexcept {
  for (const char c : content) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') return false;
  }
  const std::size_t at = content.find("encoding");
  if (at == std::string_view::npos) return true;
  std::size_t i = at + 8;
  while (i < content.size() && Is(content[i], kSpace)) ++i;
  if (i == content.size() || content[i] != '=') return false;
  ++i;
  while (i < content.size() && Is(content[i], kSpace)) ++i;
  if (i == content.size() || (content[i] != '"' && content[i] != '\'')) return false;
  const char quote = content[i++];
  const std::size_t close = content.find(quote, i);
  if (close == std::string_view::npos) return false;
  const std::string_view encoding = content.substr(i, close - i);
  return base::EqualsIgnoringAsciiCase(encoding, "utf-8") &&
         content.find("encoding", close) == std::string_view::npos;
}

}  // namespace

// One pass over the document. The document's terminating NUL (a std::string has one) stops
// every scanning loop, so the loops test no bounds; a NUL before the end is refused. The common
// path (a tag without attributes, a run of plain text) stays in one loop; attributes, entities
// and carriage returns take calls of their own. A value with entities is decoded in place as
// soon as it is complete, while its bytes are at hand, and its text as it came is kept aside
// until the whole document is taken, so that a refused document goes back to the general
// parser as it came.
class CompactXmlTree::Builder {
 public:
  Builder(CompactXmlTree& tree, std::string& document)
      : tree_(tree), begin_(document.data()), end_(document.data() + document.size()) {}

  bool Run() {
    std::vector<Element>& elements = tree_.elements_;
    const char* p = Prolog(begin_);
    if (p == nullptr || *p != '<') return false;
    // Each turn starts at the "<" of a start tag.
    for (;;) {
      ++p;
      if (!Is(*p, kNameStart)) return false;
      const char* name = p;
      p = SkipNameChars(p, end_);
      if (p - name > std::numeric_limits<std::uint8_t>::max()) return false;
      const auto index = static_cast<std::uint32_t>(elements.size());
      std::uint32_t parent = kNone;
      if (!open_.empty()) {
        Open& open = open_.back();
        parent = open.index;
        if (open.lastChild == kNone) {
          Element& element = elements[open.index];
          element.flags |= kHasChildren;
          element.extent = kNone;
        } else if (Element& sibling = elements[open.lastChild];
                   (sibling.flags & kHasChildren) != 0) {
          sibling.extent = index;
        } else {
          sibling.flags |= kFollowedBySibling;  // it is the element before this one
        }
        open.lastChild = index;
      }
      elements.push_back(
          Element{Offset(name), parent, 0, 0, static_cast<std::uint8_t>(p - name), 0});
      bool closed = false;
      if (*p == '>') {
        ++p;
      } else if ((p = Attributes(p, index, closed)) == nullptr) {
        return false;
      }
      if (!closed) open_.push_back(Open{index, kNone});
      if (open_.empty()) return Epilogue(p);
      // The content of the innermost open element: runs of text, each ended by a tag.
      for (;;) {
        const char* text = p;
        p = FindTextStop(p, end_);
        TextRun run;
        if (*p != '<' && (p = SpecialText(p, run)) == nullptr) return false;
        if (p[1] != '/') {
          // A child element: what came before it must be blanks between elements.
          if (p[1] == '!' || p[1] == '?' || run.entities || !AllSpace(text, p)) return false;
          break;
        }
        const std::uint32_t closing = open_.back().index;
        Element& element = elements[closing];
        if ((element.flags & kHasChildren) != 0) {
          if (run.entities || !AllSpace(text, p)) return false;
        } else if (run.carriageReturn) {
          return false;  // line ends in a value would need normalising
        } else {
          // The only run of an element without children starts right after its start tag.
          const std::ptrdiff_t start = text - (begin_ + element.nameOffset);
          if (start > std::numeric_limits<std::uint16_t>::max()) return false;
          element.valueStart = static_cast<std::uint16_t>(start);
          element.extent = static_cast<std::uint32_t>(p - text);
          if (run.entities) DecodeValue(closing);
        }
        // The end tag names the element.
        p += 2;
        const std::size_t length = element.nameLength;
        if (static_cast<std::size_t>(end_ - p) < length ||
            !EqualBytes(p, begin_ + element.nameOffset, length) || Is(p[length], kNameChar)) {
          return false;
        }
        p += length;
        while (Is(*p, kSpace)) ++p;
        if (*p != '>') return false;
        ++p;
        open_.pop_back();
        if (open_.empty()) return Epilogue(p);
      }
    }
  }

  // After Run refused the document, or failed: puts back what DecodeValue changed.
  void Restore() noexcept {
    std::size_t from = 0;
    for (const Decoded& decoded : decoded_) {
      const Element& element = tree_.elements_[decoded.index];
      std::memcpy(begin_ + element.nameOffset + element.valueStart, kept_.data() + from,
                  decoded.length);
      from += decoded.length;
    }
  }

 private:
  struct Open {
    std::uint32_t index;
    std::uint32_t lastChild;
  };

  // A value decoded in place, and the length of its text as it came (kept in kept_).
  struct Decoded {
    std::uint32_t index;
    std::uint32_t length;
  };

  // What a run of text held beyond plain characters.
  struct TextRun {
    bool entities = false;
    bool carriageReturn = false;
  };

  std::uint32_t Offset(const char* at) const noexcept {
    return static_cast<std::uint32_t>(at - begin_);
  }

  // An optional declaration right at the start, then blanks up to the document element.
  static const char* Prolog(const char* p) {
    if (std::strncmp(p, "<?xml", 5) == 0 && Is(p[5], kSpace)) {
      const char* close = std::strstr(p + 5, "?>");
      if (close == nullptr || !DeclarationTaken(std::string_view(p + 5, close))) return nullptr;
      p = close + 2;
    }
    while (Is(*p, kSpace)) ++p;
    return p;
  }

  // After the document element: blanks to the end.
  bool Epilogue(const char* p) const noexcept {
    while (Is(*p, kSpace)) ++p;
    return p == end_;
  }

  // After the name of a start tag that is not closed at once: the attributes of the element at
  // `index` up to ">" or "/>" (`closed`). The position after the tag, or nullptr when the tag is
  // refused.
  [[gnu::noinline]] const char* Attributes(const char* p, std::uint32_t index, bool& closed) {
    const std::size_t first = tree_.attributes_.size();
    for (;;) {
      if (*p == '>') {
        ++p;
        break;
      }
      if (*p == '/') {
        if (p[1] != '>') return nullptr;
        p += 2;
        closed = true;
        break;
      }
      if (!Is(*p, kSpace)) return nullptr;
      while (Is(*p, kSpace)) ++p;
      if (*p == '>' || *p == '/') continue;
      if ((p = Attribute(p)) == nullptr) return nullptr;
    }
    if (tree_.attributes_.size() != first) {
      tree_.elements_[index].flags |= kHasAttributes;
      tree_.attributeOwners_.push_back(AttributeOwner{index, static_cast<std::uint32_t>(first)});
    }
    return p;
  }

  const char* Attribute(const char* p) {
    if (!Is(*p, kNameStart)) return nullptr;
    const char* name = p;
    p = SkipNameChars(p, end_);
    const char* nameEnd = p;
    while (Is(*p, kSpace)) ++p;
    if (*p != '=') return nullptr;
    ++p;
    while (Is(*p, kSpace)) ++p;
    const char quote = *p;
    if (quote != '"' && quote != '\'') return nullptr;
    const char* value = ++p;
    while (*p != quote && !Is(*p, kAttributeStop)) ++p;
    if (*p != quote) return nullptr;
    tree_.attributes_.push_back(
        CompactXmlTree::Attribute{Offset(name), static_cast<std::uint32_t>(nameEnd - name),
                                  Offset(value), static_cast<std::uint32_t>(p - value)});
    return p + 1;
  }

  // At a byte that ends plain text other than "<": the rest of the run up to its "<", with its
  // entities checked. nullptr for a NUL, the end of the document or an entity left to the
  // general parser.
  [[gnu::noinline]] const char* SpecialText(const char* p, TextRun& run) const noexcept {
    for (;;) {
      if (*p == '<') return p;
      if (*p == '\r') {
        run.carriageReturn = true;
        p = FindTextStop(p + 1, end_);
        continue;
      }
      if (*p == '\0') return nullptr;  // the end, or a NUL inside
      const Entity* entity = EntityAt(p, end_);
      if (entity == nullptr) return nullptr;  // character references and anything else
      run.entities = true;
      p = FindTextStop(p + 1 + entity->name.size(), end_);
    }
  }

  // The value of the element at `index`, whose entities the pass checked: decoded in place (a
  // decoded text is never longer), its text as it came kept aside first.
  void DecodeValue(std::uint32_t index) {
    Element& element = tree_.elements_[index];
    char* const value = begin_ + element.nameOffset + element.valueStart;
    const char* const end = value + element.extent;
    kept_.append(value, element.extent);
    decoded_.push_back(Decoded{index, element.extent});
    const char* from = value;
    char* to = value;
    for (;;) {
      const auto* ampersand =
          static_cast<const char*>(std::memchr(from, '&', static_cast<std::size_t>(end - from)));
      const char* const plainEnd = ampersand == nullptr ? end : ampersand;
      std::memmove(to, from, static_cast<std::size_t>(plainEnd - from));
      to += plainEnd - from;
      if (plainEnd == end) break;
      const Entity& entity = *EntityAt(plainEnd, end);
      *to++ = entity.character;
      from = plainEnd + 1 + entity.name.size();
    }
    element.extent = static_cast<std::uint32_t>(to - value);
  }

  // At "&": which of the five predefined entities follows; none for anything else.
  static const Entity* EntityAt(const char* p, const char* end) noexcept {
    for (const Entity& entity : kEntities) {
      if (static_cast<std::size_t>(end - p - 1) >= entity.name.size() &&
          std::memcmp(p + 1, entity.name.data(), entity.name.size()) == 0) {
        return &entity;
      }
    }
    return nullptr;
  }

  CompactXmlTree& tree_;
  char* begin_;
  const char* end_;
  std::vector<Open> open_;
  std::vector<Decoded> decoded_;
  std::string kept_;  // the texts of decoded_ as they came, one after the other
};

bool CompactXmlTree::Build(std::string& document) {
  Clear();
  if (document.size() >= kNone) return false;
  // Service responses spend some 55 bytes per element; reserving for that spares the copies of
  // a growing vector (only the part written to is memory the process holds).
  elements_.reserve(document.size() / 48 + 16);
  Builder builder(*this, document);
  bool taken = false;
  try {
    taken = builder.Run();
  } catch (...) {
    builder.Restore();
    Clear();
    throw;
  }
  if (!taken) {
    builder.Restore();
    Clear();
    return false;
  }
  document_ = document;
  return true;
}

void CompactXmlTree::Clear() noexcept {
  document_ = {};
  elements_.clear();
  attributes_.clear();
  attributeOwners_.clear();
}

CompactXmlTree::AttributeHandle CompactXmlTree::AttributesOf(
    const Element* element) const noexcept {
  const auto index = static_cast<std::uint32_t>(element - elements_.data());
  const auto owner = std::lower_bound(
      attributeOwners_.begin(), attributeOwners_.end(), index,
      [](const AttributeOwner& entry, std::uint32_t wanted) { return entry.element < wanted; });
  const std::uint32_t end = owner + 1 == attributeOwners_.end()
                                ? static_cast<std::uint32_t>(attributes_.size())
                                : (owner + 1)->first;
  const Attribute* first = attributes_.data() + owner->first;
  return AttributeHandle(this, first, attributes_.data() + end);
}

CompactXmlTree::Node CompactXmlTree::Root() const noexcept {
  return elements_.empty() ? Node() : Node(this, elements_.data());
}

}  // namespace zarno::datahub::soap
