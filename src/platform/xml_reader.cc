// Reading documents: expat, a conforming XML 1.0 processor, decides
// well-formedness and decodes the text, and the loaders read a pugixml DOM
// that matches what pugixml's own parse made with kParseFlags: elements,
// attributes, text, CDATA sections, comments and processing instructions as
// nodes, text that is only whitespace dropped, no declaration or document
// type node.
//
// Two ways to the DOM, the same DOM either way:
// - A UTF-8 document without a document type declaration and without
//   character references (what this library writes) is checked by expat with
//   no content handlers, and once accepted, pugixml's own parse builds the
//   DOM from the same bytes: for such a document the two parsers agree on
//   every node, and pugixml's in-place parse is much faster than building
//   the DOM from events.
// - Any other document (another encoding, entities, references) is built from
//   expat's events.
// A loader that reads events (xml_events.h) skips the DOM altogether: the
// checking pass feeds it the events of the same DOM, node for node.
//
// Nothing outside the document is ever read: no external entity or external
// DTD is opened (a reference to an external entity refuses the document, as
// does a reference that cannot be resolved without one), and entity
// expansion is bounded by expat's amplification protection. Parameter
// entities of the internal subset are expanded; a reference to an external
// parameter entity refuses the document (what it would declare is unknown).
// A document in UTF-16 must begin with a byte-order mark (XML 1.0, 4.3.3):
// one without is refused.
// The installed library is built with DTD support, which the amplification
// settings below need declared.
#ifndef XML_DTD
#define XML_DTD
#endif
#include "platform/xml_reader.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/xml.h"
#include "platform/xml_events.h"
#include "quorl/frame/text.h"

namespace quorl::platform::xml {

namespace {

// Expansion of internal entities may make the document at most this many
// times larger than its own bytes, once it has produced more than the
// threshold. A document of this library's kinds uses no entities beyond the
// predefined ones, so the bound is tight.
constexpr float kMaxAmplification = 10.0f;
constexpr unsigned long long kAmplificationThreshold = 1ull << 20;

// windows-1252: Latin-1 except 0x80-0x9F; -1 marks the five undefined bytes.
constexpr int kWindows1252High[32] = {0x20AC, -1,     0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, -1,     0x017D, -1,
                                      -1,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1,     0x017E, 0x0178};

// The encodings expat does not know itself. Any other name fails the parse
// with "unknown encoding".
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  if (!EqualsIgnoreCase(name, "windows-1252") && !EqualsIgnoreCase(name, "cp1252")) return XML_STATUS_ERROR;
  for (int i = 0; i < 256; ++i) info->map[i] = i;
  for (int i = 0; i < 32; ++i) info->map[0x80 + i] = kWindows1252High[i];
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

bool IsWhitespaceOnly(const std::string& s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

// What every parse shares: the settings that keep it inside the document,
// and the reason a handler stopped it.
class Session {
 public:
  explicit Session(XML_Parser parser) : parser_(parser) {
    XML_SetUserData(parser, this);
    // Parameter entities are parsed so that the internal subset's own are
    // expanded; every external one reaches OnExternalEntity, which reads
    // nothing.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_ALWAYS);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kMaxAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kAmplificationThreshold);
    XML_SetSkippedEntityHandler(parser, &Session::OnSkippedEntity);
    XML_SetExternalEntityRefHandler(parser, &Session::OnExternalEntity);
    XML_SetUnknownEncodingHandler(parser, &UnknownEncoding, nullptr);
    XML_SetStartDoctypeDeclHandler(parser, &Session::OnDoctype);
    XML_SetEndDoctypeDeclHandler(parser, &Session::OnDoctypeEnd);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Parses all of `text`; false when it is not well-formed or was stopped.
  bool Run(std::string_view text) {
    // XML_Parse takes an int length: longer texts go in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (;;) {
      const std::size_t n = std::min(text.size(), kPiece);
      const bool last = n == text.size();
      if (XML_Parse(parser_, text.data(), static_cast<int>(n), last) != XML_STATUS_OK) return false;
      if (last) return true;
      text.remove_prefix(n);
    }
  }

  void Describe(ParseError& error) const {
    error.line = static_cast<long long>(XML_GetCurrentLineNumber(parser_));
    error.column = static_cast<long long>(XML_GetCurrentColumnNumber(parser_)) + 1;
    error.message = refusal_.empty() ? XML_ErrorString(XML_GetErrorCode(parser_)) : refusal_;
  }

 protected:
  static Session& Of(void* data) { return *static_cast<Session*>(data); }

  void Refuse(std::string why) {
    if (refusal_.empty()) refusal_ = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }

  XML_Parser parser_;

 private:
  // A reference to an entity the document does not declare (possible only
  // when it names an external DTD, which is never read).
  static void XMLCALL OnSkippedEntity(void* data, const XML_Char* name, int is_parameter) {
    Of(data).Refuse(std::string("undefined entity ") + (is_parameter ? "%" : "&") + name + ";");
  }

  static int XMLCALL OnExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char*,
                                      const XML_Char* system_id, const XML_Char*) {
    Session& s = Of(XML_GetUserData(parser));
    const std::string id = system_id ? system_id : "";
    if (context == nullptr) {
      // A parameter entity, or the external DTD, which comes last (at the
      // end of the document type declaration). Neither is read; whether the
      // last one was the DTD is known once the declaration ends.
      s.unread_parameter_entities_.push_back(id);
      return XML_STATUS_OK;
    }
    if (s.refusal_.empty()) s.refusal_ = "external entity \"" + id + "\" is not read";
    return XML_STATUS_ERROR;
  }

  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char* system_id, const XML_Char*,
                                int) {
    Of(data).has_external_dtd_ = system_id != nullptr;
  }

  static void XMLCALL OnDoctypeEnd(void* data) {
    Session& s = Of(data);
    std::vector<std::string>& unread = s.unread_parameter_entities_;
    if (s.has_external_dtd_ && !unread.empty()) unread.pop_back();
    if (!unread.empty()) s.Refuse("external parameter entity \"" + unread.front() + "\" is not read");
  }

  std::string refusal_;
  bool has_external_dtd_ = false;
  std::vector<std::string> unread_parameter_entities_;
};

// Builds the DOM from expat's events. Character data arrives in pieces (expat
// splits at line ends and references); it is gathered and becomes one text
// node at the next markup.
class Builder : public Session {
 public:
  Builder(pugi::xml_document& doc, XML_Parser parser) : Session(parser), current_(doc) {
    XML_SetElementHandler(parser, &Builder::OnStart, &Builder::OnEnd);
    XML_SetCharacterDataHandler(parser, &Builder::OnText);
    XML_SetCommentHandler(parser, &Builder::OnComment);
    XML_SetProcessingInstructionHandler(parser, &Builder::OnPi);
    XML_SetCdataSectionHandler(parser, &Builder::OnCdataStart, &Builder::OnCdataEnd);
  }

 private:
  static Builder& Of(void* data) { return static_cast<Builder&>(Session::Of(data)); }

  void Flush() {
    if (text_.empty()) return;
    if (!IsWhitespaceOnly(text_))
      current_.append_child(pugi::node_pcdata).set_value(text_.data(), text_.size());
    text_.clear();
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    Builder& b = Of(data);
    b.Flush();
    pugi::xml_node node = b.current_.append_child(pugi::node_element);
    node.set_name(name);
    for (; *atts; atts += 2) node.append_attribute(atts[0]).set_value(atts[1], std::strlen(atts[1]));
    b.current_ = node;
  }

  static void XMLCALL OnEnd(void* data, const XML_Char*) {
    Builder& b = Of(data);
    b.Flush();
    b.current_ = b.current_.parent();
  }

  static void XMLCALL OnText(void* data, const XML_Char* s, int len) {
    Of(data).text_.append(s, static_cast<std::size_t>(len));
  }

  static void XMLCALL OnComment(void* data, const XML_Char* text) {
    Builder& b = Of(data);
    b.Flush();
    b.current_.append_child(pugi::node_comment).set_value(text, std::strlen(text));
  }

  static void XMLCALL OnPi(void* data, const XML_Char* target, const XML_Char* text) {
    Builder& b = Of(data);
    b.Flush();
    pugi::xml_node pi = b.current_.append_child(pugi::node_pi);
    pi.set_name(target);
    pi.set_value(text, std::strlen(text));
  }

  static void XMLCALL OnCdataStart(void* data) { Of(data).Flush(); }

  // A CDATA section is a node of its own, also when empty or all whitespace.
  static void XMLCALL OnCdataEnd(void* data) {
    Builder& b = Of(data);
    b.current_.append_child(pugi::node_cdata).set_value(b.text_.data(), b.text_.size());
    b.text_.clear();
  }

  pugi::xml_node current_;
  std::string text_;
};

// Checks well-formedness only, and watches for what would make pugixml's DOM
// of the same bytes differ: a declared encoding other than UTF-8, a document
// type declaration (entities, attribute defaults), or a processing
// instruction in a text holding a carriage return (pugixml does not
// normalize line ends in instructions). Any of them stops the check, and the
// document takes the event way instead.
class Checker : public Session {
 public:
  Checker(XML_Parser parser, std::string_view text) : Session(parser), text_(text) {
    XML_SetXmlDeclHandler(parser, &Checker::OnDeclaration);
    XML_SetStartDoctypeDeclHandler(parser, &Checker::OnDoctype);
    XML_SetProcessingInstructionHandler(parser, &Checker::OnPi);
  }
  bool needs_events() const { return needs_events_; }

 private:
  static Checker& Of(void* data) { return static_cast<Checker&>(Session::Of(data)); }

  void NeedEvents() {
    needs_events_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

  static void XMLCALL OnDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding && !EqualsIgnoreCase(encoding, "UTF-8")) Of(data).NeedEvents();
  }
  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    Of(data).NeedEvents();
  }
  static void XMLCALL OnPi(void* data, const XML_Char*, const XML_Char*) {
    // The text is searched once, at the first instruction.
    Checker& c = Of(data);
    if (!c.text_.empty() && c.text_.find('\r') != std::string_view::npos) c.NeedEvents();
    c.text_ = {};
  }

  std::string_view text_;  // emptied once searched
  bool needs_events_ = false;
};

// Feeds a loader the events of the DOM that Builder would build, without
// building it: text is gathered and flushed at the same points, and
// whitespace-only text is dropped the same way.
class Feeder : public Session {
 public:
  Feeder(DocumentEvents& events, XML_Parser parser) : Session(parser), events_(events) {
    XML_SetElementHandler(parser, &Feeder::OnStart, &Feeder::OnEnd);
    XML_SetCharacterDataHandler(parser, &Feeder::OnText);
    XML_SetCommentHandler(parser, &Feeder::OnComment);
    XML_SetProcessingInstructionHandler(parser, &Feeder::OnPi);
    XML_SetCdataSectionHandler(parser, &Feeder::OnCdataStart, &Feeder::OnCdataEnd);
  }

  // Runs the parse; rethrows what a handler raised once the document has
  // proved well-formed.
  bool Feed(std::string_view text) {
    Deliver([&] { events_.Begin(text.size()); });
    const bool ok = Run(text);
    if (ok && failure_) std::rethrow_exception(failure_);
    return ok;
  }

 private:
  static Feeder& Of(void* data) { return static_cast<Feeder&>(Session::Of(data)); }

  // Calls the loader, unless an earlier call raised; what it raises is kept.
  template <class Call>
  void Deliver(Call&& call) {
    if (failure_) return;
    try {
      call();
    } catch (...) {
      failure_ = std::current_exception();
      text_.clear();
    }
  }

  void Flush() {
    if (text_.empty()) return;
    if (!IsWhitespaceOnly(text_)) Deliver([&] { events_.Text(depth_ + 1, text_); });
    text_.clear();
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    Feeder& f = Of(data);
    f.Flush();
    ++f.depth_;
    f.Deliver([&] { f.events_.StartElement(f.depth_, name, atts); });
  }

  static void XMLCALL OnEnd(void* data, const XML_Char*) {
    Feeder& f = Of(data);
    f.Flush();
    f.Deliver([&] { f.events_.EndElement(f.depth_); });
    --f.depth_;
  }

  static void XMLCALL OnText(void* data, const XML_Char* s, int len) {
    Feeder& f = Of(data);
    // Outside the document element there is only whitespace; once the
    // loader raised, nothing more is wanted.
    if (f.depth_ > 0 && !f.failure_) f.text_.append(s, static_cast<std::size_t>(len));
  }

  static void XMLCALL OnComment(void* data, const XML_Char* text) {
    Feeder& f = Of(data);
    f.Flush();
    f.Deliver([&] { f.events_.Comment(f.depth_ + 1, text); });
  }
  static void XMLCALL OnPi(void* data, const XML_Char* target, const XML_Char* text) {
    Feeder& f = Of(data);
    f.Flush();
    f.Deliver([&] { f.events_.Instruction(f.depth_ + 1, target, text); });
  }

  static void XMLCALL OnCdataStart(void* data) { Of(data).Flush(); }

  // A CDATA section is a node of its own, also when empty or all whitespace.
  static void XMLCALL OnCdataEnd(void* data) {
    Feeder& f = Of(data);
    f.Deliver([&] { f.events_.Cdata(f.depth_ + 1, f.text_); });
    f.text_.clear();
  }

  DocumentEvents& events_;
  int depth_ = 0;
  std::string text_;
  std::exception_ptr failure_;
};

struct ParserHandle {
  XML_Parser p = XML_ParserCreate(nullptr);
  ~ParserHandle() {
    if (p) XML_ParserFree(p);
  }
};

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";

bool Fail(pugi::xml_document& doc, const Session* session, ParseError* error, const char* why) {
  doc.reset();
  if (error) {
    if (session)
      session->Describe(*error);
    else
      *error = ParseError{0, 0, why};
  }
  return false;
}

// A file's bytes, in a block from pugixml's allocator so that pugixml's
// in-place parse can take the block over instead of copying it.
struct FileBytes {
  char* data = nullptr;
  std::size_t size = 0;
  FileBytes() = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes() {
    if (data) pugi::get_memory_deallocation_function()(data);
  }
  std::string_view view() const { return {data ? data : "", size}; }
  char* Release() {
    char* d = data;
    data = nullptr;
    return d;
  }
};

bool ParseDirect(pugi::xml_document& doc, std::string_view text, ParseError* error, bool& needs_events,
                 FileBytes* owned) {
  ParserHandle h;
  if (!h.p) return Fail(doc, nullptr, error, "out of memory");
  Checker checker(h.p, text);
  const bool ok = checker.Run(text);
  needs_events = checker.needs_events();
  if (needs_events) return false;
  if (!ok) return Fail(doc, &checker, error, nullptr);
  if (text.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    text.remove_prefix(kUtf8Mark.size());
    if (owned) {
      std::memmove(owned->data, text.data(), text.size());
      owned->size = text.size();
      text = owned->view();
    }
  }
  const bool built =
      owned ? static_cast<bool>(doc.load_buffer_inplace_own(owned->Release(), text.size(), kParseFlags,
                                                            pugi::encoding_utf8))
            : static_cast<bool>(doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8));
  if (built && doc.document_element()) return true;
  // Not expected for a document expat accepted (and the owned bytes are
  // gone then): failing is the safe answer.
  return Fail(doc, nullptr, error, "the document could not be built");
}

// `owned`, when given, holds `text` and may be taken over.
// UTF-16 (a zero byte among the first two, as "<" or a declaration makes
// it) without the byte-order mark XML 1.0 requires of it.
bool IsUtf16WithoutMark(std::string_view text) {
  if (text.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(text[0]), b1 = static_cast<unsigned char>(text[1]);
  const bool marked = (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE);
  return !marked && (b0 == 0) != (b1 == 0);
}

// True, with `error` (when given) saying why, for UTF-16 without a
// byte-order mark, which every way of reading refuses.
bool RefusedUnmarkedUtf16(std::string_view text, ParseError* error) {
  if (!IsUtf16WithoutMark(text)) return false;
  if (error) *error = ParseError{1, 1, "a UTF-16 document must begin with a byte-order mark"};
  return true;
}

bool ParseInto(pugi::xml_document& doc, std::string_view text, ParseError* error,
               FileBytes* owned = nullptr) {
  doc.reset();
  if (RefusedUnmarkedUtf16(text, error)) return false;
  if (TakesTheDirectWay(text)) {
    bool needs_events = false;
    bool ok = ParseDirect(doc, text, error, needs_events, owned);
    if (!needs_events) return ok;
  }
  return ParseThroughEvents(doc, text, error);
}

// The whole file, or false when it cannot be read (missing, a folder), read
// through the file system in force into memory the document may take over.
bool ReadWhole(const std::string& path, FileBytes& out, ParseError* error) {
  class Target : public ReadTarget {
   public:
    explicit Target(FileBytes& bytes) : bytes_(bytes) {}
    char* Room(std::size_t capacity, std::size_t kept) override {
      char* grown = static_cast<char*>(pugi::get_memory_allocation_function()(capacity));
      if (grown == nullptr) return nullptr;
      if (bytes_.data != nullptr) std::memcpy(grown, bytes_.data, kept);
      FileBytes old;
      old.data = bytes_.data;
      bytes_.data = grown;
      return grown;
    }

   private:
    FileBytes& bytes_;
  } target(out);
  const int err = GetFileSystem().ReadFile(path, false, target, out.size);
  if (err != 0 && error) *error = ParseError{0, 0, std::strerror(err)};
  return err == 0;
}

}  // namespace

bool TakesTheDirectWay(std::string_view text) {
  // UTF-8 by its first bytes (UTF-16 starts with a byte-order mark or a zero
  // byte) and no character reference: pugixml keeps a text made of
  // references to whitespace, which expat's events cannot tell from
  // whitespace between elements. (A document type declaration is caught by
  // the check itself, which then hands the document to the event way.)
  if (text.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(text[0]), b1 = static_cast<unsigned char>(text[1]);
  if (b0 == 0 || b1 == 0 || b0 == 0xFE || b0 == 0xFF) return false;
  const char* p = text.data();
  const char* const end = p + text.size();
  while ((p = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p))))) {
    if (++p < end && *p == '#') return false;
  }
  return true;
}

bool ParseThroughEvents(pugi::xml_document& doc, std::string_view text, ParseError* error) {
  doc.reset();
  ParserHandle h;
  if (!h.p) return Fail(doc, nullptr, error, "out of memory");
  Builder builder(doc, h.p);
  if (!builder.Run(text) || !doc.document_element()) return Fail(doc, &builder, error, nullptr);
  return true;
}

bool ReadEvents(std::string_view text, DocumentEvents& events, ParseError* error) {
  if (RefusedUnmarkedUtf16(text, error)) return false;
  ParserHandle h;
  if (!h.p) {
    if (error) *error = ParseError{0, 0, "out of memory"};
    return false;
  }
  Feeder feeder(events, h.p);
  if (feeder.Feed(text)) return true;
  if (error) feeder.Describe(*error);
  return false;
}

bool ReadFileEvents(const std::string& path, DocumentEvents& events, ParseError* error) {
  FileBytes bytes;
  if (!ReadWhole(path, bytes, error)) return false;
  return ReadEvents(bytes.view(), events, error);
}

const char* FindAttribute(const char** attributes, const char* name) {
  for (; *attributes; attributes += 2)
    if (std::strcmp(attributes[0], name) == 0) return attributes[1];
  return nullptr;
}

bool Parse(pugi::xml_document& doc, std::string_view text) { return ParseInto(doc, text, nullptr); }

bool Parse(pugi::xml_document& doc, std::string_view text, ParseError& error) {
  return ParseInto(doc, text, &error);
}

bool ParseFile(pugi::xml_document& doc, const std::string& path) {
  FileBytes bytes;
  if (!ReadWhole(path, bytes, nullptr)) {
    doc.reset();
    return false;
  }
  return ParseInto(doc, bytes.view(), nullptr, &bytes);
}

bool ParseFile(pugi::xml_document& doc, const std::string& path, ParseError& error) {
  FileBytes bytes;
  if (!ReadWhole(path, bytes, &error)) {
    doc.reset();
    return false;
  }
  return ParseInto(doc, bytes.view(), &error, &bytes);
}

}  // namespace quorl::platform::xml
