/*
 * Checks and escapes text for XML, and writes elements either as document text or as pugixml
 * nodes. FindUnstorable and AppendEscaped classify bytes through the same table and hand those
 * from 0x80 up to StorableSequence, so they agree on what is refused. TextWriter escapes first and
 * turns to CheckStorable for the error when that fails, while DomWriter checks a text before it
 * changes a node. Both act on the innermost open element, so calls must nest: Open, then Attr,
 * then Text or children, then Close.
 */
#include "platform/xml_write.h"

#include <array>
#include <cstdio>

#include "quorl/frame/error.h"

namespace quorl::xml {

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
  // Two-byte leads start at 0xC2 because 0xC0 and 0xC1 could encode nothing above U+007F, which
  // has a one-byte form.
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && Continuation(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // The length is tested first, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (left < 3 || !Continuation(p[1]) || !Continuation(p[2])) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;                   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;                  // a surrogate
    if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !Continuation(p[1]) || !Continuation(p[2]) || !Continuation(p[3])) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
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

bool AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  // Characters that need no escaping in this context drop out of the mask and stay in the run, so
  // a quote in character data is copied unchanged.
  const unsigned char select = (attribute ? kEscapeAttribute : kEscapeText) | kRefused | kMultiByte;
  const char* s = text.data();
  const char* const end = s + text.size();
  const char* run = s;
  for (; s != end; ++s) {
    const unsigned char flags = kBytes[static_cast<unsigned char>(*s)] & select;
    if (flags == 0) continue;
    if (flags & kMultiByte) {
      const std::size_t n = StorableSequence(s, end);
      // Leaves s short of end, which makes the final comparison return false.
      if (n == 0) break;
      s += n - 1;  // stays in the run
      continue;
    }
    // Unescaped stretches are copied in one piece. For "a<b" in character data, "a" is flushed
    // here, the reference follows, and "b" is appended after the loop.
    out.append(run, static_cast<std::size_t>(s - run));
    run = s + 1;
    if (flags & kRefused) return false;
    switch (*s) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default: {  // tab, line feed, carriage return in an attribute value
        const auto c = static_cast<unsigned char>(*s);
        // Two digits are enough, since the values that get here are 9, 10 and 13; a tab becomes
        // &#09;.
        const char ref[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
        out.append(ref, sizeof ref);
      }
    }
  }
  out.append(run, static_cast<std::size_t>(s - run));
  return s == end;
}

void RequireNode(pugi::xml_node node, const char* source) {
  if (!node) RaiseRuntime(errc::kObjectNotSet, "no node was given", source);
}

void RaiseNothingItem(const char* source, const char* what, long position) {
  RaiseRuntime(errc::kObjectNotSet, std::string(what) + " " + std::to_string(position) + " is nothing", source);
}

// ---------------------------------------------------------------------------
// TextWriter

void TextWriter::Declaration() {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  Newline();
}

// The start tag stays unfinished until a child arrives, because Close can still turn it into an
// empty element. With no element open, or once the tag has been ended, this does nothing.
void TextWriter::EndStartTag() {
  if (!open_.empty() && open_.back().held == Held::kStartTag) {
    out_ += '>';
    Newline();
    open_.back().held = Held::kChildren;
  }
}

void TextWriter::Escape(std::string_view text, bool attribute, const char* name) {
  // The second scan finds the offset for the message. It raises whenever AppendEscaped returned
  // false, and out_ then already holds part of the text.
  if (!AppendEscaped(out_, text, attribute)) CheckStorable(text, name, source_);
}

void TextWriter::Open(const char* name) {
  EndStartTag();
  // Indents before the push, so the depth counts the ancestors alone: none for the root, two
  // spaces for its child.
  Indent();
  out_ += '<';
  out_ += name;
  // Keeps the pointer, not a copy, so the name must stay valid until Close.
  open_.push_back({name, Held::kStartTag});
}

void TextWriter::Attr(const char* name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  Escape(value, /*attribute=*/true, name);
  out_ += '"';
}

void TextWriter::Text(std::string_view text) {
  // Returns before the '>' is written, so an element given an empty text can still close as an
  // empty one.
  if (text.empty()) return;
  out_ += '>';
  open_.back().held = Held::kText;
  Escape(text, /*attribute=*/false, open_.back().name);
}

void TextWriter::Close(const char* name) {
  const Held held = open_.back().held;
  // Popped before Indent, so that the end tag lines up with its start tag. An element must be
  // open.
  open_.pop_back();
  switch (held) {
    case Held::kStartTag:
      out_ += indent_ ? " />" : "/>";
      break;
    case Held::kChildren:
      Indent();
      [[fallthrough]];
    case Held::kText:
      out_ += "</";
      // Written as the caller passes it, without comparison to the name given to Open.
      out_ += name;
      out_ += '>';
      break;
  }
  Newline();
}

void TextWriter::Leaf(const char* name, std::string_view text) {
  // A leaf is complete within this call and never enters open_, yet it must still end the parent's
  // start tag.
  EndStartTag();
  Indent();
  out_ += '<';
  out_ += name;
  if (text.empty()) {
    out_ += indent_ ? " />" : "/>";
  } else {
    out_ += '>';
    Escape(text, /*attribute=*/false, name);
    out_ += "</";
    out_ += name;
    out_ += '>';
  }
  Newline();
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

}  // namespace quorl::xml
