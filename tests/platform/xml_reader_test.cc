/*
 * Checks how bytes become a pugixml document: which texts are refused, what nodes come out, how
 * encodings and entities are resolved, and how far entity expansion may go. The table-driven
 * suites feed each case to the parser and look at the resulting document or its UTF-8 text. The
 * reader can build a document in two ways, so one test sends the same texts through both, and
 * through ParseFile, and compares the dumps. WriteBytes puts the input of the file-based checks
 * into a TempDir.
 */
#include "platform/xml_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "support/not_well_formed.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace quorl::platform::xml {
namespace {

using namespace std::string_literals;

// Binary mode keeps carriage returns and encoded bytes as given. The stream closes when the
// function returns, so a ParseFile right after it finds the complete file.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// ---------------------------------------------------------------------------
// Not well-formed: refused whole, the DOM left empty.

class NotWellFormedTest : public ::testing::TestWithParam<BadDocument> {};

TEST_P(NotWellFormedTest, IsRefusedAndLeavesTheDocumentEmpty) {
  const std::string& text = GetParam().text;
  pugi::xml_document doc;
  // A node from before the call shows that a refused parse also clears what the document held, not
  // just that it adds nothing.
  doc.append_child("stale");
  EXPECT_FALSE(Parse(doc, text));
  EXPECT_FALSE(doc.first_child()) << "a refused text left nodes behind";

  ParseError error;
  EXPECT_FALSE(Parse(doc, text, error));
  EXPECT_FALSE(error.message.empty());
  EXPECT_FALSE(doc.first_child());

  TempDir dir;
  WriteBytes(dir.File("bad.xml"), text);
  EXPECT_FALSE(ParseFile(doc, dir.File("bad.xml")));
  EXPECT_FALSE(doc.first_child());
}

INSTANTIATE_TEST_SUITE_P(Xml, NotWellFormedTest, ::testing::ValuesIn(NotWellFormedDocuments()), ParamName());

TEST(XmlParseErrorTest, SaysWhereAndWhy) {
  pugi::xml_document doc;
  ParseError error;
  ASSERT_FALSE(Parse(doc, "<r>\n  <a>1</b>\n</r>", error));
  EXPECT_EQ(error.line, 2);
  EXPECT_GT(error.column, 1);
  EXPECT_EQ(error.message, "mismatched tag");

  // XML predefines just lt, gt, amp, quot and apos; nbsp is an HTML name and would need a
  // declaration.
  ASSERT_FALSE(Parse(doc, "<html><p>Server&nbsp;error</p></html>", error));
  EXPECT_EQ(error.message, "undefined entity");

  ASSERT_FALSE(Parse(doc, Utf16WithoutMark("<r/>", false), error));
  EXPECT_EQ(error.message, "a UTF-16 document must begin with a byte-order mark");
  ASSERT_FALSE(Parse(doc, "<!DOCTYPE r [<!ENTITY % p SYSTEM \"p.dtd\"> %p;]><r/>", error));
  EXPECT_EQ(error.message, "external parameter entity \"p.dtd\" is not read");

  TempDir dir;
  ASSERT_FALSE(ParseFile(doc, dir.File("missing.xml"), error));
  EXPECT_FALSE(error.message.empty());
  // On POSIX systems a folder can often be opened and fails only when read, unlike the missing
  // file above, which fails at the open.
  EXPECT_FALSE(ParseFile(doc, dir.path().string()));  // a folder
}

// ---------------------------------------------------------------------------
// The DOM is the one the loaders were written against.

TEST(XmlDomShapeTest, TextCdataAndWhitespaceAsTheLoadersExpect) {
  pugi::xml_document doc;
  ASSERT_TRUE(
      Parse(doc, "<!--lead--><r>\r\n  a &amp; b\r\nc<![CDATA[ ]]>\n  <x/> <![CDATA[]]> </r><?after?>"));
  EXPECT_EQ(doc.first_child().type(), pugi::node_comment);
  EXPECT_STREQ(doc.first_child().value(), "lead");
  EXPECT_EQ(doc.last_child().type(), pugi::node_pi);
  pugi::xml_node r = doc.document_element();
  std::vector<std::pair<pugi::xml_node_type, std::string>> children;
  for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling())
    children.emplace_back(c.type(), c.value());
  // Whitespace before x, after x and before the closing tag lies outside CDATA and makes no node,
  // so four children remain. Both CDATA sections stay, even the empty one.
  const std::vector<std::pair<pugi::xml_node_type, std::string>> expected = {
      {pugi::node_pcdata, "\n  a & b\nc"},  // one node, line ends normalized
      {pugi::node_cdata, " "},              // CDATA kept even when blank
      {pugi::node_element, ""},
      {pugi::node_cdata, ""},
  };
  EXPECT_EQ(children, expected);

  // A literal tab becomes one space, and CR LF, first reduced to one line feed, becomes one space
  // too, which gives x y z. A character reference is exempt, so &#10; stays a real line feed.
  ASSERT_TRUE(Parse(doc, "<r a=\"x\ty\r\nz\" b='&#10;&lt;'><?pi some data?></r>"));
  r = doc.document_element();
  EXPECT_STREQ(r.attribute("a").value(), "x y z");
  EXPECT_STREQ(r.attribute("b").value(), "\n<");
  EXPECT_STREQ(r.first_child().name(), "pi");
  EXPECT_STREQ(r.first_child().value(), "some data");
}

// ---------------------------------------------------------------------------
// Encodings: the declared (or marked) encoding is decoded to UTF-8.

std::string Utf16(const std::u16string& text, bool big_endian) {
  std::string out = big_endian ? "\xfe\xff" : "\xff\xfe";
  for (char16_t c : text) {
    // The less-than sign is 0x003c, so hi is 0x00 and lo is 0x3c: written 3c 00 in little-endian
    // order, 00 3c in big-endian. Appending single chars keeps the zero bytes, at which a C string
    // would end.
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xff);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  }
  return out;
}

// The text is expected twice, as the root's content and as its attribute v, so a new case must put
// the same characters in both places.
struct EncodingCase {
  const char* name;
  std::string bytes;
  std::string text;  // of the root, UTF-8
};

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, IsDecoded) {
  pugi::xml_document doc;
  ASSERT_TRUE(Parse(doc, GetParam().bytes));
  EXPECT_EQ(Text(doc.document_element()), GetParam().text);
  EXPECT_EQ(std::string(doc.document_element().attribute("v").value()), GetParam().text);
}

// Windows-1252 and Latin-1 differ in 0x80 to 0x9f: in the former 0x80 is the euro sign, U+20AC, in
// UTF-8 e2 82 ac. From 0xa0 up they agree, so 0xe9 becomes c3 a9 under either name.
const EncodingCase kEncodings[] = {
    {"Utf8Undeclared", "<r v=\"\xc3\xa9\xe2\x82\xac\">\xc3\xa9\xe2\x82\xac</r>", "\xc3\xa9\xe2\x82\xac"},
    {"Utf8Declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r v=\"\xc3\xa9\">\xc3\xa9</r>", "\xc3\xa9"},
    {"Utf8WithByteOrderMark", "\xef\xbb\xbf<r v=\"\xc3\xa9\">\xc3\xa9</r>", "\xc3\xa9"},
    {"Utf16LittleEndian",
     Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r v=\"\u00e9\u20ac\">\u00e9\u20ac</r>", false),
     "\xc3\xa9\xe2\x82\xac"},
    {"Utf16BigEndian", Utf16(u"<r v=\"\u00e9\u20ac\">\u00e9\u20ac</r>", true), "\xc3\xa9\xe2\x82\xac"},
    {"Latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"\xe9\xff\">\xe9\xff</r>",
     "\xc3\xa9\xc3\xbf"},
    {"Latin1LowerCaseName", "<?xml version='1.0' encoding='iso-8859-1'?><r v='\xe9'>\xe9</r>", "\xc3\xa9"},
    {"UsAscii", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r v=\"abc\">abc</r>", "abc"},
    {"Windows1252",
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r v=\"\x80\x93\xe9\x94\">\x80\x93\xe9\x94</r>",
     "\xe2\x82\xac\xe2\x80\x9c\xc3\xa9\xe2\x80\x9d"},
    {"Windows1252OtherSpelling", "<?xml version=\"1.0\" encoding=\"CP1252\"?><r v=\"\x99\">\x99</r>",
     "\xe2\x84\xa2"},
};

INSTANTIATE_TEST_SUITE_P(Xml, EncodingTest, ::testing::ValuesIn(kEncodings), ParamName());

// A document in the shape this library writes takes the direct way (expat
// checks, pugixml builds); it must give the DOM the event way gives.
std::string Dump(const pugi::xml_node& root) {
  std::ostringstream out;
  // An explicit stack instead of recursion, so a deep document, such as the one nested 2000 levels
  // below, costs heap and not call stack.
  std::vector<std::pair<pugi::xml_node, int>> todo = {{root, 0}};
  while (!todo.empty()) {
    auto [n, depth] = todo.back();
    todo.pop_back();
    out << std::string(static_cast<std::size_t>(depth), ' ') << n.type() << " [" << n.name() << "] ["
        << n.value() << "]";
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
      out << " @" << a.name() << "=[" << a.value() << "]";
    out << "\n";
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) children.push_back(c);
    // The last child is pushed first, so the first one is popped first and the output follows
    // document order.
    for (auto c = children.rbegin(); c != children.rend(); ++c) todo.emplace_back(*c, depth + 1);
  }
  return out.str();
}

std::vector<std::string> DirectWayDocuments() {
  std::vector<std::string> all = {
      "<r/>",
      "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<r>\xc3\xa9</r>",
      "<?xml version='1.0'?><!--before--><?style sheet?>\n<r>\n  <a>1</a>\n  <b x=\"1\" "
      "y='2'/>\n</r>\n<!--after-->",
      "<r>\r\n  mixed <b>bold</b> and <i>it</i>alic\r\n  <!-- c -->tail\r</r>",
      "<r a=\"x\ty\r\nz\rw\" b=\"&lt;&amp;&gt;&quot;&apos;\" c=''>&lt;&amp;&gt;&quot;&apos;</r>",
      "<r><![CDATA[]]><![CDATA[ ]]><![CDATA[a\r\nb<&>]]>  <![CDATA[x]]>text<![CDATA[y]]></r>",
      "<r><?pi?><?pi  data  x  ?><?other\r\nline?></r>",
      "<?before a\rb\r\nc?><r><?pi a\rb\r\nc?>\r\n</r>",
      "<r>  lead and trail  </r>",
      "<\xc3\xa9l\xc3\xa9ment attr\xc3\xaf=\"\xe6\x97\xa5\"><x.y-z_1 a:b=\"c\"/></\xc3\xa9l\xc3\xa9ment>",
      "<r>]]&gt; and > and ]] and ]</r>",
      "<r><a></a><b> </b><c>\n</c><d><!----></d></r>",
  };
  std::string deep = "<r>";
  for (int i = 0; i < 2000; ++i) deep += "<a>" + std::to_string(i);
  for (int i = 0; i < 2000; ++i) deep += "</a>";
  all.push_back(deep + "</r>");
  // Documents of every kind the library reads.
  const std::filesystem::path corpus = QUORL_FUZZ_CORPUS_DIR;
  std::error_code ec;
  // Each file in this folder joins the list, and the test below requires it to parse and to take
  // the direct way.
  for (const auto& entry : std::filesystem::directory_iterator(corpus, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    all.push_back(text.str());
  }
  return all;
}

TEST(XmlReadWaysTest, TheDirectWayBuildsTheDomOfTheEventWay) {
  const auto docs = DirectWayDocuments();
  EXPECT_GT(docs.size(), 12u) << "the document kinds were not found";
  TempDir dir;
  for (const std::string& text : docs) {
    SCOPED_TRACE(text.substr(0, 120));
    EXPECT_TRUE(TakesTheDirectWay(text));
    // New documents for each text, so nothing carries over. The event way's result is the
    // reference for both the direct way and the file.
    pugi::xml_document direct, events, file;
    ASSERT_TRUE(Parse(direct, text));
    ASSERT_TRUE(ParseThroughEvents(events, text, nullptr));
    EXPECT_EQ(Dump(direct), Dump(events));
    // A file's bytes are handed over to the DOM rather than copied.
    WriteBytes(dir.File("doc.xml"), text);
    ASSERT_TRUE(ParseFile(file, dir.File("doc.xml")));
    EXPECT_EQ(Dump(file), Dump(events));
  }
  // Turned down by the direct way: a character reference, UTF-16 bytes, and a lone less-than sign.
  // The s suffix makes std::string values, so the list has one element type.
  for (const std::string& other : {"<r>&#65;</r>"s, Utf16(u"<r/>", false), "<r/>"s.substr(0, 1)}) {
    EXPECT_FALSE(TakesTheDirectWay(other)) << other;
  }
}

TEST(XmlEncodingTest, AFileIsDecodedAsATextIs) {
  TempDir dir;
  WriteBytes(dir.File("cp.xml"), "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80</r>");
  pugi::xml_document doc;
  ASSERT_TRUE(ParseFile(doc, dir.File("cp.xml")));
  EXPECT_EQ(Text(doc.document_element()), "\xe2\x82\xac");
}

// ---------------------------------------------------------------------------
// Entities: internal ones expanded, nothing outside the document read.

struct EntityCase {
  const char* name;
  std::string doc;
  std::string text;  // of the root's first child
};

class EntityTest : public ::testing::TestWithParam<EntityCase> {};

TEST_P(EntityTest, IsExpanded) {
  pugi::xml_document doc;
  ASSERT_TRUE(Parse(doc, GetParam().doc));
  pugi::xml_node first = doc.document_element().first_child();
  EXPECT_EQ(first.type() == pugi::node_element ? Text(first) : std::string(first.value()), GetParam().text);
}

// In Nested, b is a hyphen, so a expands to x-y and two references give x-yx-y. In WithMarkup the
// replacement is parsed as markup, so t holds text, an element i and text again, which Text joins
// to aitb. In the parameter entity cases decl expands to a declaration, so e is known only once
// %decl; has been expanded.
const EntityCase kEntities[] = {
    {"Internal", "<!DOCTYPE r [<!ENTITY d \"1/2/2003\">]><r><date>&d;</date></r>", "1/2/2003"},
    {"Nested", "<!DOCTYPE r [<!ENTITY b \"-\"><!ENTITY a \"x&b;y\">]><r><t>&a;&a;</t></r>", "x-yx-y"},
    {"WithMarkup", "<!DOCTYPE r [<!ENTITY m \"<i>it</i>\">]><r><t>a&m;b</t></r>", "aitb"},
    {"Predefined", "<r><t>&lt;&amp;&gt;&quot;&apos;</t></r>", "<&>\"'"},
    {"CharacterReferences", "<r><t>&#65;&#x42;&#xe9;&#x1F600;</t></r>", "AB\xc3\xa9\xf0\x9f\x98\x80"},
    {"ExternalDtdNotNeeded", "<!DOCTYPE r SYSTEM \"/nonexistent/folder/r.dtd\"><r><t>plain</t></r>", "plain"},
    {"InternalParameterEntity",
     "<!DOCTYPE r [<!ENTITY % decl \"<!ENTITY e 'from a parameter entity'>\"> %decl;]><r><t>&e;</t></r>",
     "from a parameter entity"},
    {"InternalParameterEntityBesideAnExternalDtd",
     "<!DOCTYPE r SYSTEM \"/nonexistent/folder/r.dtd\" [<!ENTITY % decl \"<!ENTITY e 'inside'>\"> %decl;]>"
     "<r><t>&e;</t></r>",
     "inside"},
};

INSTANTIATE_TEST_SUITE_P(Xml, EntityTest, ::testing::ValuesIn(kEntities), ParamName());

TEST(XmlEntityTest, InAttributesAndAsDeclaredDefaults) {
  pugi::xml_document doc;
  ASSERT_TRUE(
      Parse(doc, "<!DOCTYPE r [<!ENTITY d \"1/2/2003\"><!ATTLIST r k CDATA \"dflt\">]><r v=\"&d;\"/>"));
  EXPECT_STREQ(doc.document_element().attribute("v").value(), "1/2/2003");
  // The element does not write k; the value comes from the ATTLIST default.
  EXPECT_STREQ(doc.document_element().attribute("k").value(), "dflt");
}

TEST(XmlEntityTest, AnExternalDtdOrEntityIsNeverRead) {
  // Both exist and would define `e`; were either read, the document would load.
  TempDir dir;
  WriteBytes(dir.File("r.dtd"), "<!ENTITY e \"from outside\">");
  WriteBytes(dir.File("e.txt"), "from outside");
  pugi::xml_document doc;
  // Four routes to an outside definition: the external subset by plain path and by file URL, a
  // general entity, and a parameter entity. An e left without a value must fail the parse, not
  // turn into empty text.
  EXPECT_FALSE(Parse(doc, "<!DOCTYPE r SYSTEM \"" + dir.File("r.dtd") + "\"><r>&e;</r>"));
  EXPECT_FALSE(Parse(doc, "<!DOCTYPE r SYSTEM \"file://" + dir.File("r.dtd") + "\"><r>&e;</r>"));
  EXPECT_FALSE(Parse(doc, "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + dir.File("e.txt") + "\">]><r>&e;</r>"));
  EXPECT_FALSE(Parse(doc, "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dir.File("r.dtd") + "\"> %p;]><r>&e;</r>"));
}

// ---------------------------------------------------------------------------
// Entity expansion is bounded.

long PeakKilobytes() {
  // ru_maxrss is the high-water mark of the whole process, in kilobytes on Linux. It does not fall
  // when memory is freed, so callers compare two readings.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(XmlEntityTest, ExpansionBeyondTheBoundIsRefusedWithBoundedMemory) {
  // Nine levels of ten: 10^9 copies of "lol" unbounded.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
  // Each level refers ten times to the one before: lol1 is 30 bytes, lol2 is 300, and lol9 would
  // be 3 billion.
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&lol" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><lolz>&lol9;</lolz>";
  // One large entity referenced many times: each expansion is modest, the
  // total is not.
  std::string wide = "<!DOCTYPE r [<!ENTITY big \"" + std::string(64 * 1024, 'x') + "\">]><r>";
  // 200 references to 65,536 bytes make 13,107,200 bytes, nearly 200 times the size of the
  // document.
  for (int i = 0; i < 200; ++i) wide += "&big;";
  wide += "</r>";

  // Read after both texts are built, so their own memory does not count as growth.
  const long before = PeakKilobytes();
  for (const std::string* text : {&laughs, &wide}) {
    pugi::xml_document doc;
    ParseError error;
    EXPECT_FALSE(Parse(doc, *text, error));
    // The word is from expat's message for its amplification limit, and shows that the bound
    // caused the refusal, not some other error.
    EXPECT_NE(error.message.find("amplification"), std::string::npos) << error.message;
    EXPECT_FALSE(doc.first_child());
  }
  EXPECT_LT(PeakKilobytes() - before, 256 * 1024) << "kilobytes of peak memory grew";

  // Ordinary use stays well within the bound.
  std::string many = "<!DOCTYPE r [<!ENTITY d \"1/2/2003\">]><r>";
  // Each repeat takes 10 bytes of source and expands to 8 bytes of text, so the expansion stays
  // smaller than the document.
  for (int i = 0; i < 2000; ++i) many += "<t>&d;</t>";
  many += "</r>";
  pugi::xml_document doc;
  ASSERT_TRUE(Parse(doc, many));
  EXPECT_EQ(Text(doc.document_element().last_child()), "1/2/2003");
}

}  // namespace
}  // namespace quorl::platform::xml
