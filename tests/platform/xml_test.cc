/*
 * Checks the helpers that work on a pugixml document: reading named children and attributes into
 * the caller's variables, collecting text, and building elements through DomWriter. Root parses a
 * literal and hands its root element to the readers. A reader returns whether the name was found
 * and leaves the variable alone if it was not, while a number or lenient flag that does not
 * convert raises an error. The last test reads text from a very deep document.
 */
#include "platform/xml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quorl/frame/convert.h"
#include "support/error_assert.h"

namespace quorl {
namespace {

// EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void. The
// returned node is a handle into doc, so doc has to outlive it.
pugi::xml_node Root(pugi::xml_document& doc, const char* text) {
  EXPECT_TRUE(xml::Parse(doc, text)) << text;
  return doc.document_element();
}

TEST(XmlReadTest, ParseKeepsCommentsAndDropsIndentation) {
  pugi::xml_document doc;
  pugi::xml_node root = Root(doc, "<r>\n  <!--note-->\n  <?pi x?>\n  <a>1</a>\n</r>");
  const pugi::xml_node_type expected[] = {pugi::node_comment, pugi::node_pi, pugi::node_element};
  int i = 0;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling(), ++i) {
    // Ends the test before expected is read past its end, should whitespace turn up as extra
    // nodes.
    ASSERT_LT(i, 3);
    EXPECT_EQ(c.type(), expected[i]);
  }
  EXPECT_EQ(i, 3);
  for (const char* bad : {"", "   ", "<r>", "not xml", "<a></b>", "<!--only a comment-->"}) {
    pugi::xml_document d;
    EXPECT_FALSE(xml::Parse(d, bad)) << bad;
  }
}

TEST(XmlReadTest, TextIsAllDescendantTextAndOuterXmlIsRaw) {
  pugi::xml_document doc;
  pugi::xml_node root = Root(doc, "<r><t>a<b>b<i>c</i></b><!--x--><![CDATA[<d>]]></t><e/></r>");
  EXPECT_EQ(xml::Text(root.child("t")), "abc<d>");
  EXPECT_EQ(xml::Text(root.child("e")), "");
  EXPECT_EQ(xml::OuterXml(root.child("t").child("b")), "<b>b<i>c</i></b>");
  EXPECT_EQ(xml::InnerXml(root.child("t").child("b")), "b<i>c</i>");
}

TEST(XmlReadTest, FirstChildOfTheNameSetsTheFieldAndAnAbsentOneLeavesIt) {
  pugi::xml_document doc;
  pugi::xml_node root =
      Root(doc, "<r><!--c--><title>First</title><title>Second</title><n>7</n><flag>TRUE</flag></r>");
  std::string title = "old", missing = "kept";
  int16_t n = 0, absent_n = 42;
  // The text TRUE has to turn strict from true to false and lenient from false to true, so a
  // reader that wrote nothing would fail either check.
  bool strict = true, lenient = false, absent_flag = true;
  EXPECT_TRUE(xml::ReadText(root, "title", title));
  EXPECT_EQ(title, "First");
  EXPECT_FALSE(xml::ReadText(root, "subtitle", missing));
  EXPECT_EQ(missing, "kept");
  EXPECT_TRUE(xml::ReadInteger(root, "n", n));
  EXPECT_EQ(n, 7);
  EXPECT_FALSE(xml::ReadInteger(root, "count", absent_n));
  EXPECT_EQ(absent_n, 42);
  // Strict: only "true" is true; lenient: any letter case.
  EXPECT_TRUE(xml::ReadStrictBool(root, "flag", strict));
  EXPECT_FALSE(strict);
  EXPECT_TRUE(xml::ReadLenientBool(root, "flag", lenient));
  EXPECT_TRUE(lenient);
  EXPECT_FALSE(xml::ReadStrictBool(root, "other", absent_flag));
  EXPECT_TRUE(absent_flag);
  // Attributes are found by name, also when absent.
  pugi::xml_document d2;
  pugi::xml_node e = Root(d2, "<q ID=\"Q1\"/>");
  std::string id, other = "same";
  EXPECT_TRUE(xml::ReadAttr(e, "ID", id));
  EXPECT_EQ(id, "Q1");
  EXPECT_FALSE(xml::ReadAttr(e, "id", other));
  EXPECT_EQ(other, "same");
}

TEST(XmlReadTest, ConversionFailuresRaise) {
  pugi::xml_document doc;
  pugi::xml_node root = Root(doc, "<r><n>abc</n><big>40000</big><half>2.5</half><flag>yes</flag></r>");
  int16_t n = 0;
  bool flag = false;
  EXPECT_QUORL_ERROR(xml::ReadInteger(root, "n", n), errc::kTypeMismatch, "", "");
  // 40000 is a valid number but above 32767, the largest int16_t, hence overflow and not a type
  // mismatch.
  EXPECT_QUORL_ERROR(xml::ReadInteger(root, "big", n), errc::kOverflow, "", "");
  // A fraction is no error: 2.5 is stored as 2, not 3.
  EXPECT_TRUE(xml::ReadInteger(root, "half", n));
  EXPECT_EQ(n, 2);
  EXPECT_QUORL_ERROR(xml::ReadLenientBool(root, "flag", flag), errc::kTypeMismatch, "", "");
  EXPECT_TRUE(xml::ReadStrictBool(root, "flag", flag));  // strict never raises
  EXPECT_FALSE(flag);
}

TEST(XmlWriteTest, ElementsInOrderWithTheirTexts) {
  pugi::xml_document doc;
  xml::StartDocument(doc);
  pugi::xml_node root = doc.append_child("r");
  xml::DomWriter w(root);
  w.Leaf("title", "A & B");
  w.LeafIfNotEmpty("skipped", "");
  w.Leaf("empty", "");
  w.Leaf("yes", BoolText(true));
  w.Leaf("no", BoolText(false));
  w.Leaf("n", IntText(-12));
  w.Leaf("d", DoubleText(0.5));
  w.Attr("ID", "x");
  // Leaf leaves no element open, so both calls reach the root, and the second replaces the value
  // instead of adding another ID.
  w.Attr("ID", "y");
  EXPECT_EQ(
      xml::OuterXml(root),
      "<r ID=\"y\"><title>A &amp; B</title><empty/><yes>true</yes><no>false</no><n>-12</n><d>0.5</d></r>");
  std::string text = xml::Serialize(doc, false);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
}

}  // namespace
}  // namespace quorl

namespace quorl::platform::xml {
namespace {

TEST(XmlDeepTest, TextOfDeeplyNestedMarkupDoesNotExhaustTheStack) {
  // Recursion would need a stack frame for each of the 200,000 levels. The x sits at the bottom
  // and the y after the last closing a, so xy shows that the walk went all the way down and came
  // back.
  const int depth = 200000;
  std::string doc = "<pref><password>";
  for (int i = 0; i < depth; ++i) doc += "<a>";
  doc += "x";
  for (int i = 0; i < depth; ++i) doc += "</a>";
  doc += "y</password></pref>";
  pugi::xml_document d;
  ASSERT_TRUE(Parse(d, doc));
  std::string field;
  EXPECT_TRUE(ReadText(d.document_element(), "password", field));
  EXPECT_EQ(field, "xy");
}

}  // namespace
}  // namespace quorl::platform::xml
