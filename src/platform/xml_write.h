// Writing documents. Every class states its document once, as a template
// over a writer, and two writers drive that one description:
//
//   // The children of a `textBook` element, in document order.
//   template <class W>
//   void WriteTextBook(W& w, const TextBook& book) {
//     w.Leaf("id", book.ID);
//     w.LeafIfNotEmpty("title", book.Title);
//     w.Open("chapterList");
//     w.Attr("count", IntText(n));          // attributes right after Open
//     for (...) w.Leaf("chapter", text);
//     w.Close("chapterList");               // no children: an empty element
//   }
//
//   // SaveToXMLNode: DOM nodes under the caller's element.
//   xml::DomWriter w(node, "TextBook.SaveToXMLNode");
//   w.AllOrNothing([&] { WriteTextBook(w, *this); });
//
//   // Save: the document text straight from the data (no DOM built),
//   // through store::SaveText (declaration, root element, StoreText).
//   store::SaveText(kKind, filename, "TextBook.Save",
//                   [&](xml::TextWriter& w) { WriteTextBook(w, *this); });
//
// The text TextWriter makes is byte for byte what Serialize writes for the
// DOM that DomWriter builds from the same calls, indented or raw.
//
// Both writers refuse a text that a conforming parser would reject: a
// character XML 1.0 does not allow (the C0 controls other than tab, line
// feed and carriage return; U+FFFE and U+FFFF; a surrogate) or bytes that
// are not UTF-8. They raise invalid procedure call or argument (run-time
// error 5) from the writer's source, naming the source and the element.
// A save builds its whole text before anything is stored (store::DocumentText),
// so the stored document stays as it was; AllOrNothing takes the DOM
// writer's nodes out again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace quorl::platform::xml {

// The offset of the first byte of `text` that XML cannot hold (a character
// XML 1.0 does not allow, or the start of bytes that are not UTF-8);
// std::string_view::npos when it can hold all of it.
std::size_t FindUnstorable(std::string_view text);

// Raises invalid procedure call or argument (5) from `source` when
// FindUnstorable finds something, naming `source` and the `element` (or
// attribute) that holds the text.
void CheckStorable(std::string_view text, const char* element, const char* source);

// Appends `text` escaped as the document serializer writes it: in character
// data &, < and >; in an attribute value &, < and ", and tab, line feed and
// carriage return as two-digit character references. Returns false, having
// appended only part, when the text holds something XML cannot hold
// (FindUnstorable).
bool AppendEscaped(std::string& out, std::string_view text, bool attribute);

// Writes document text: indented by two spaces per level with one element
// per line (files), or raw (object-server requests).
//
// The text goes into one buffer that is grown ahead of what each call
// writes, so a call checks for room once; runs of ordinary text are copied
// whole; each element name's tags ("<name>", "</name>") are made once per
// writer; indentation is copied from a static run of spaces; and a writer
// reserves, before it starts, the size of the last text a writer of the
// same source made on this thread.
//
// REQUIRES: an element or attribute name stays valid and unchanged for the
// writer's life, since its tags are found again by its address (the library
// passes string literals).
class TextWriter {
 public:
  // `source` names the class and method in errors ("Student.Save").
  explicit TextWriter(bool indent, const char* source = "Quorl");

  // Room for a text of about `size` bytes, when more than is reserved.
  void Reserve(std::size_t size);
  // The text, once; the writer is done then.
  std::string Take();
  const char* Source() const { return source_; }

  // The declaration every document of the library starts with.
  void Declaration();
  // An element whose attributes (Attr), text (Text) or children follow,
  // ended by Close. Without any of them it is written as an empty element.
  void Open(const char* name);
  // An attribute of the element just opened. REQUIRES: no text or child yet.
  void Attr(const char* name, std::string_view value);
  // The text of the element just opened, which gets no child elements.
  void Text(std::string_view text);
  void Close(const char* name);
  // An element holding `text` (an empty text: an empty element).
  void Leaf(const char* name, std::string_view text);
  // Leaf when `text` is not empty; nothing otherwise.
  void LeafIfNotEmpty(const char* name, std::string_view text) {
    if (!text.empty()) Leaf(name, text);
  }

 private:
  // What the innermost open element holds so far.
  enum class Held : unsigned char { kStartTag, kChildren, kText };
  struct Element {
    const char* name;
    Held held;
  };
  // An element name's tags, side by side in tags_: "<name>" then "</name>".
  struct Tag {
    const char* name = nullptr;
    std::uint32_t at = 0;    // offset in tags_
    std::uint32_t size = 0;  // the name's length
  };

  // At least `n` bytes of room after the text; where the next byte goes.
  char* Room(std::size_t n) {
    if (buffer_.size() - size_ < n) Grow(n);
    return buffer_.data() + size_;
  }
  void Grow(std::size_t n);
  // The text ends at `end`, which Room gave room for.
  void End(char* end) { size_ = static_cast<std::size_t>(end - buffer_.data()); }
  // The tags of `name`, found by open addressing from the name's slot; a
  // name met for the first time gets them made in the empty slot that ends
  // its probe (the table always keeps one).
  const Tag& TagOf(const char* name) {
    for (std::size_t slot = SlotOf(name);; slot = (slot + 1) % kTagSlots) {
      const Tag& t = tag_slots_[slot];
      if (t.name == name) return t;
      if (!t.name) return AddTag(name, slot);
    }
  }
  static std::size_t SlotOf(const char* name) {
    // Literals lie close together, so the address is mixed before it picks
    // one of the kTagSlots (64) slots.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 58);
  }
  const Tag& AddTag(const char* name, std::size_t empty_slot);
  const char* TagText(const Tag& t) const { return tags_.data() + t.at; }
  // The indentation of the current depth at `p`; returns its end.
  char* PutIndent(char* p) const;
  // The end of an empty element ("/>", and a line end when indenting) at
  // `p`; returns its end.
  char* PutEmptyEnd(char* p) const;
  void EndStartTag();
  // `text` escaped at `p`, which has room for text.size() bytes; returns
  // the end. Text without a character to escape or check is copied as it
  // is; the rest goes through Escape, which may move the buffer.
  char* PutText(char* p, std::string_view text, bool attribute, const char* name);
  void Escape(std::string_view text, bool attribute, const char* name);

  const char* source_;
  bool indent_;
  std::string buffer_;  // [0, size_) is the text; the rest is room
  std::size_t size_ = 0;
  std::vector<Element> open_;
  static constexpr std::size_t kTagSlots = 64;
  Tag tag_slots_[kTagSlots];
  std::size_t tag_count_ = 0;  // slots in use
  std::string tags_;
};

// Appends DOM nodes under an element, through the same calls as TextWriter.
class DomWriter {
 public:
  DomWriter(pugi::xml_node node, const char* source = "Quorl") : source_(source) { nodes_.push_back(node); }

  // The element children are appended to right now.
  pugi::xml_node Node() const { return nodes_.back(); }
  const char* Source() const { return source_; }

  void Open(const char* name) { nodes_.push_back(nodes_.back().append_child(name)); }
  void Attr(const char* name, std::string_view value);
  void Text(std::string_view text);
  void Close(const char*) { nodes_.pop_back(); }
  void Leaf(const char* name, std::string_view text);
  void LeafIfNotEmpty(const char* name, std::string_view text) {
    if (!text.empty()) Leaf(name, text);
  }

  // Runs `write`; when it raises, the children and attributes it added to
  // the writer's element are removed again and the attributes the element
  // already had get back the values `write` replaced, before the error
  // travels on, so a failed SaveToXMLNode leaves the caller's element as it
  // was.
  template <class Write>
  void AllOrNothing(Write&& write);

 private:
  // An attribute of the writer's element whose value Attr replaced inside
  // AllOrNothing, with the value it had.
  struct Replaced {
    pugi::xml_attribute attribute;
    std::string value;
  };

  const char* source_;
  std::vector<pugi::xml_node> nodes_;
  bool guarding_ = false;
  std::vector<Replaced> replaced_;
};

template <class Write>
void DomWriter::AllOrNothing(Write&& write) {
  pugi::xml_node node = nodes_.front();
  const pugi::xml_node last_child = node.last_child();
  const pugi::xml_attribute last_attribute = node.last_attribute();
  const bool guarding = guarding_;
  const std::size_t replaced = replaced_.size();
  guarding_ = true;
  try {
    write();
    guarding_ = guarding;
    if (!guarding) replaced_.clear();
  } catch (...) {
    guarding_ = guarding;
    // Latest first, so an attribute replaced twice ends with its first value.
    for (std::size_t i = replaced_.size(); i > replaced; --i) {
      replaced_[i - 1].attribute.set_value(replaced_[i - 1].value.c_str());
    }
    replaced_.resize(replaced);
    for (pugi::xml_node c = last_child ? last_child.next_sibling() : node.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      node.remove_child(c);
      c = next;
    }
    for (pugi::xml_attribute a = last_attribute ? last_attribute.next_attribute() : node.first_attribute();
         a;) {
      pugi::xml_attribute next = a.next_attribute();
      node.remove_attribute(a);
      a = next;
    }
    nodes_.resize(1);
    throw;
  }
}

// Raises object not set (91) from `source` when `node` is null, as every
// LoadFromXMLNode and SaveToXMLNode does before it changes anything.
void RequireNode(pugi::xml_node node, const char* source);

// Raises object not set (91) from `source`: "<what> <position> is nothing".
[[noreturn]] void RaiseNothingItem(const char* source, const char* what, long position);

// The items of a keyed set (or any collection of shared pointers), each as
// an `element` whose content `write(writer, item)` states. An item that is
// nothing raises object not set (91) from the writer's source, naming it as
// `what` and its position ("textbook 3 is nothing").
template <class W, class Items, class Write>
void WriteItems(W& w, const Items& items, const char* element, const char* what, Write&& write) {
  long position = 0;
  for (const auto& item : items) {
    ++position;
    if (!item) RaiseNothingItem(w.Source(), what, position);
    w.Open(element);
    write(w, *item);
    w.Close(element);
  }
}

}  // namespace quorl::platform::xml

// The XML helpers are platform::xml; the rest of the library calls them xml.
namespace quorl {
namespace xml = platform::xml;
}  // namespace quorl
