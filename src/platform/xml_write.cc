#include "platform/xml_write.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "quorl/frame/error.h"

namespace quorl::platform::xml {

namespace {

// Per byte: whether character data (kEscapeText) or an attribute value
// (kEscapeAttribute) writes it as a reference, whether XML cannot hold it at
// all (kRefused), and whether it starts a multi-byte sequence to check.
constexpr unsigned char kEscapeText = 1, kEscapeAttribute = 2, kRefused = 4, kMultiByte = 8;
// A byte left at 0 is copied as it stands. A line feed carries kEscapeAttribute alone, so it stays
// raw in character data but becomes a reference in an attribute value, where a parser would
// otherwise normalize it to a space.
constexpr auto kBytes = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = (c == '\t' || c == '\n' || c == '\r') ? kEscapeAttribute : kRefused;
  t['&'] = t['<'] = kEscapeText | kEscapeAttribute;
  t['>'] = kEscapeText;
  t['"'] = kEscapeAttribute;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kMultiByte;
  return t;
}();

constexpr bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at `s` when it is well-formed (shortest
// form, no surrogate, at most U+10FFFF) and a character XML 1.0 allows (not
// U+FFFE or U+FFFF); 0 otherwise. REQUIRES: *s >= 0x80.
std::size_t StorableSequence(const char* s, const char* end) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  const std::size_t left = static_cast<std::size_t>(end - s);
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && Continuation(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !Continuation(p[1]) || !Continuation(p[2])) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;                   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;                  // a surrogate
    if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !Continuation(p[1]) || !Continuation(p[2]) || !Continuation(p[3])) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;  // a continuation byte first, an overlong lead, or no lead at all
}

// What XML cannot hold at `offset`, for the error description.
std::string DescribeUnstorable(std::string_view text, std::size_t offset) {
  const auto c = static_cast<unsigned char>(text[offset]);
  char code[16];
  if (c < 0x80) {
    std::snprintf(code, sizeof code, "U+%04X", c);
    return code;
  }
  if (c == 0xEF && offset + 2 < text.size() && static_cast<unsigned char>(text[offset + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[offset + 2]) & 0xFE) == 0xBE) {
    // The low bit of the third byte picks the character: EF BF BE gives U+FFFE, EF BF BF gives
    // U+FFFF.
    std::snprintf(code, sizeof code, "U+%04X", 0xFFFE + (static_cast<unsigned char>(text[offset + 2]) & 1));
    return code;
  }
  if (c == 0xED && offset + 2 < text.size() && static_cast<unsigned char>(text[offset + 1]) >= 0xA0 &&
      Continuation(static_cast<unsigned char>(text[offset + 1])) &&
      Continuation(static_cast<unsigned char>(text[offset + 2]))) {
    return "a surrogate code point";
  }
  return "bytes that are not UTF-8";
}

}  // namespace

std::size_t FindUnstorable(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* s = begin; s != end; ++s) {
    // The escape flags are masked off because a character that merely needs a reference can be
    // stored.
    const unsigned char flags = kBytes[static_cast<unsigned char>(*s)] & (kRefused | kMultiByte);
    if (flags == 0) continue;
    if (flags & kRefused) return static_cast<std::size_t>(s - begin);
    const std::size_t n = StorableSequence(s, end);
    if (n == 0) return static_cast<std::size_t>(s - begin);
    // The loop's own increment takes the last step: a three-byte sequence adds 2 here and 1 there.
    s += n - 1;
  }
  return std::string_view::npos;
}

void CheckStorable(std::string_view text, const char* element, const char* source) {
  const std::size_t offset = FindUnstorable(text);
  if (offset == std::string_view::npos) return;
  RaiseRuntime(errc::kInvalidArgument,
               std::string(source) + " cannot write '" + element + "': its text holds " +
                   DescribeUnstorable(text, offset) + ", which XML 1.0 does not allow",
               source);
}

namespace {

// Whether any of the eight bytes of `word` needs a look of its own: a byte
// below 0x20 or from 0x80 up, or a markup character of the mode ('&' and
// '<', and '>' in character data or '"' in an attribute value). Each test
// is exact for "any byte" (the borrow of the subtraction only spreads above
// a byte that matches).
inline bool WordNeedsLook(std::uint64_t word, bool attribute) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto has = [word](unsigned char c) {
    const std::uint64_t y = word ^ (kOnes * c);
    return (y - kOnes) & ~y & kHighs;
  };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | (word & kHighs) | has('&') | has('<') | has(attribute ? '"' : '>')) != 0;
}

// Escapes `text` as AppendEscaped describes: `plain(begin, size)` receives
// each run of bytes written as they are, `reference(text, size)` each
// reference in between. False, having passed on only part, when the text
// holds something XML cannot hold.
template <class Plain, class Reference>
bool EscapeRuns(std::string_view text, bool attribute, Plain&& plain, Reference&& reference) {
  const unsigned char select = (attribute ? kEscapeAttribute : kEscapeText) | kRefused | kMultiByte;
  const char* s = text.data();
  const char* const end = s + text.size();
  const char* run = s;
  while (s != end) {
    // Runs of ordinary text, eight bytes at a time.
    while (end - s >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s, sizeof word);
      if (WordNeedsLook(word, attribute)) break;
      s += 8;
    }
    if (s == end) break;
    const unsigned char flags = kBytes[static_cast<unsigned char>(*s)] & select;
    if (flags == 0) {
      ++s;
      continue;
    }
    if (flags & kMultiByte) {
      const std::size_t n = StorableSequence(s, end);
      if (n == 0) {
        plain(run, static_cast<std::size_t>(s - run));
        return false;
      }
      s += n;  // stays in the run
      continue;
    }
    plain(run, static_cast<std::size_t>(s - run));
    if (flags & kRefused) return false;
    switch (*s) {
      case '&':
        reference("&amp;", 5);
        break;
      case '<':
        reference("&lt;", 4);
        break;
      case '>':
        reference("&gt;", 4);
        break;
      case '"':
        reference("&quot;", 6);
        break;
      default: {  // tab, line feed, carriage return in an attribute value
        const auto c = static_cast<unsigned char>(*s);
        const char ref[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
        reference(ref, sizeof ref);
      }
    }
    run = ++s;
  }
  plain(run, static_cast<std::size_t>(end - run));
  return true;
}

// Copies `n` bytes; short copies (names, most texts) without a call.
inline void Copy(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// The length of the start of `text` that is written as it is without a
// look of its own (no byte below 0x20 or from 0x80 up, no markup character
// of the mode): all of it for most names, numbers and words.
inline std::size_t PlainPrefix(std::string_view text, bool attribute) {
  const unsigned char select = (attribute ? kEscapeAttribute : kEscapeText) | kRefused | kMultiByte;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* s = begin;
  while (end - s >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s, sizeof word);
    if (WordNeedsLook(word, attribute)) break;
    s += 8;
  }
  while (s != end && (kBytes[static_cast<unsigned char>(*s)] & select) == 0) ++s;
  return static_cast<std::size_t>(s - begin);
}

// A run of spaces for indentation.
constexpr std::size_t kSpaceRun = 256;
constexpr auto kSpaces = [] {
  std::array<char, kSpaceRun> a{};
  for (char& c : a) c = ' ';
  return a;
}();

// The size of the last text a writer of each source made on this thread.
struct LastSize {
  const char* source = nullptr;
  std::size_t size = 0;
};
constexpr std::size_t kLastSizes = 16;
thread_local LastSize t_last_sizes[kLastSizes];
thread_local std::size_t t_next_last_size = 0;

LastSize* LastSizeOf(const char* source) {
  for (LastSize& l : t_last_sizes)
    if (l.source == source) return &l;
  return nullptr;
}

}  // namespace

bool AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  auto append = [&out](const char* s, std::size_t n) { out.append(s, n); };
  return EscapeRuns(text, attribute, append, append);
}

void RequireNode(pugi::xml_node node, const char* source) {
  if (!node) RaiseRuntime(errc::kObjectNotSet, "no node was given", source);
}

void RaiseNothingItem(const char* source, const char* what, long position) {
  RaiseRuntime(errc::kObjectNotSet, std::string(what) + " " + std::to_string(position) + " is nothing",
               source);
}

// ---------------------------------------------------------------------------
// TextWriter

TextWriter::TextWriter(bool indent, const char* source) : source_(source), indent_(indent) {
  if (const LastSize* last = LastSizeOf(source)) Reserve(last->size);
}

void TextWriter::Reserve(std::size_t size) {
  if (size > buffer_.capacity()) buffer_.reserve(size);
}

void TextWriter::Grow(std::size_t n) {
  // The room is made in steps within what is reserved, so that a large
  // reservation is touched only as the text fills it.
  std::size_t size = std::max({size_ + n, buffer_.size() * 2, std::size_t{4096}});
  if (buffer_.capacity() >= size_ + n) size = std::min(size, buffer_.capacity());
  buffer_.resize(size);
}

std::string TextWriter::Take() {
  buffer_.resize(size_);
  LastSize* last = LastSizeOf(source_);
  if (!last) {
    last = &t_last_sizes[t_next_last_size];
    t_next_last_size = (t_next_last_size + 1) % kLastSizes;
    last->source = source_;
  }
  last->size = size_;
  size_ = 0;
  return std::move(buffer_);
}

const TextWriter::Tag& TextWriter::AddTag(const char* name, std::size_t empty_slot) {
  static_assert(kTagSlots == 64, "SlotOf picks one of 64 slots");
  // One slot stays empty, so that every probe ends: a name that would fill
  // the last one starts the table afresh (the names before it get their
  // tags made again when they come back).
  if (tag_count_ + 1 == kTagSlots) {
    for (Tag& slot : tag_slots_) slot = Tag{};
    tag_count_ = 0;
    tags_.clear();
    empty_slot = SlotOf(name);
  }
  Tag& t = tag_slots_[empty_slot];
  ++tag_count_;
  const std::size_t size = std::strlen(name);
  t.name = name;
  t.at = static_cast<std::uint32_t>(tags_.size());
  t.size = static_cast<std::uint32_t>(size);
  tags_ += '<';
  tags_.append(name, size);
  tags_ += "></";
  tags_.append(name, size);
  tags_ += '>';
  return t;
}

char* TextWriter::PutIndent(char* p) const {
  if (!indent_) return p;
  std::size_t n = open_.size() * 2;
  for (; n > kSpaceRun; n -= kSpaceRun, p += kSpaceRun) std::memcpy(p, kSpaces.data(), kSpaceRun);
  Copy(p, kSpaces.data(), n);
  return p + n;
}

char* TextWriter::PutEmptyEnd(char* p) const {
  // Bytes, not C strings: no terminating NUL is written.
  static constexpr std::string_view kIndented = " />\n", kPlain = "/>";
  if (indent_) {
    std::memcpy(p, kIndented.data(), kIndented.size());
    return p + kIndented.size();
  }
  std::memcpy(p, kPlain.data(), kPlain.size());
  return p + kPlain.size();
}

void TextWriter::Declaration() {
  static constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  char* p = Room(kDeclaration.size() + 1);
  std::memcpy(p, kDeclaration.data(), kDeclaration.size());
  p += kDeclaration.size();
  if (indent_) *p++ = '\n';
  End(p);
}

void TextWriter::EndStartTag() {
  if (!open_.empty() && open_.back().held == Held::kStartTag) {
    char* p = Room(2);
    *p++ = '>';
    if (indent_) *p++ = '\n';
    End(p);
    open_.back().held = Held::kChildren;
  }
}

char* TextWriter::PutText(char* p, std::string_view text, bool attribute, const char* name) {
  const std::size_t plain = PlainPrefix(text, attribute);
  Copy(p, text.data(), plain);
  p += plain;
  if (plain == text.size()) return p;
  End(p);
  Escape(text.substr(plain), attribute, name);
  return buffer_.data() + size_;
}

void TextWriter::Escape(std::string_view text, bool attribute, const char* name) {
  auto put = [this](const char* s, std::size_t n) {
    char* p = Room(n);
    Copy(p, s, n);
    End(p + n);
  };
  if (!EscapeRuns(text, attribute, put, put)) CheckStorable(text, name, source_);
}

void TextWriter::Open(const char* name) {
  EndStartTag();
  const Tag& t = TagOf(name);
  char* p = Room(open_.size() * 2 + t.size + 1);
  p = PutIndent(p);
  Copy(p, TagText(t), t.size + 1);  // "<name"
  End(p + t.size + 1);
  open_.push_back({name, Held::kStartTag});
}

void TextWriter::Attr(const char* name, std::string_view value) {
  const Tag& t = TagOf(name);
  char* p = Room(t.size + 4 + value.size());
  *p++ = ' ';
  Copy(p, TagText(t) + 1, t.size);
  p += t.size;
  *p++ = '=';
  *p++ = '"';
  End(PutText(p, value, /*attribute=*/true, name));
  p = Room(1);
  *p++ = '"';
  End(p);
}

void TextWriter::Text(std::string_view text) {
  if (text.empty()) return;
  char* p = Room(1 + text.size());
  *p++ = '>';
  open_.back().held = Held::kText;
  End(PutText(p, text, /*attribute=*/false, open_.back().name));
}

void TextWriter::Close(const char* name) {
  const Held held = open_.back().held;
  open_.pop_back();
  char* p;
  if (held == Held::kStartTag) {
    End(PutEmptyEnd(Room(4)));
    return;
  }
  const Tag& t = TagOf(name);
  p = Room(open_.size() * 2 + t.size + 4);
  if (held == Held::kChildren) p = PutIndent(p);
  Copy(p, TagText(t) + t.size + 2, t.size + 3);  // "</name>"
  p += t.size + 3;
  if (indent_) *p++ = '\n';
  End(p);
}

void TextWriter::Leaf(const char* name, std::string_view text) {
  EndStartTag();
  const Tag& t = TagOf(name);
  const char* tag = TagText(t);
  // Room for the indentation, "<name>", the text as it is, "</name>" and
  // the line end.
  char* p = Room(open_.size() * 2 + 2 * std::size_t{t.size} + 6 + text.size());
  p = PutIndent(p);
  if (text.empty()) {
    Copy(p, tag, t.size + 1);  // "<name"
    End(PutEmptyEnd(p + t.size + 1));
    return;
  }
  Copy(p, tag, t.size + 2);  // "<name>"
  End(PutText(p + t.size + 2, text, /*attribute=*/false, name));
  p = Room(t.size + 4);
  Copy(p, tag + t.size + 2, t.size + 3);  // "</name>"
  p += t.size + 3;
  if (indent_) *p++ = '\n';
  End(p);
}

// ---------------------------------------------------------------------------
// DomWriter

void DomWriter::Attr(const char* name, std::string_view value) {
  // Comes before the attribute is looked up or added, so a refused value leaves the element
  // unchanged.
  CheckStorable(value, name, source_);
  pugi::xml_node node = nodes_.back();
  pugi::xml_attribute a = node.attribute(name);
  // Setting a name again overwrites the existing attribute. Old values are kept for the writer's
  // own element alone, since elements opened below it are removed whole on failure.
  if (!a) {
    a = node.append_attribute(name);
  } else if (guarding_ && nodes_.size() == 1) {
    // The writer's own element may have had it before: keep what it held.
    replaced_.push_back({a, a.value()});
  }
  a.set_value(value.data(), value.size());
}

void DomWriter::Text(std::string_view text) {
  if (text.empty()) return;
  CheckStorable(text, nodes_.back().name(), source_);
  nodes_.back().append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

void DomWriter::Leaf(const char* name, std::string_view text) {
  // Checked before append_child, so a refused text leaves no empty element behind.
  CheckStorable(text, name, source_);
  pugi::xml_node c = nodes_.back().append_child(name);
  if (!text.empty()) c.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

}  // namespace quorl::platform::xml
