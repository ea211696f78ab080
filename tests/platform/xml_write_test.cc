#include "platform/xml_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml.h"
#include "support/error_assert.h"
#include "support/xml_texts.h"

namespace quorl {
namespace {

// One description driven through both writers.
template <class W>
void WriteSample(W& w, const std::string& text) {
  // The text lands in three kinds of place below, as leaf text, as an attribute value and as text
  // after an attribute, because escaping differs between attributes and element content.
  w.Leaf("id", text);
  w.Leaf("empty", "");
  w.LeafIfNotEmpty("skipped", "");
  w.LeafIfNotEmpty("kept", text);
  w.Open("list");
  w.Attr("count", "2");
  w.Attr("note", text);
  w.Open("item");
  w.Attr("step", text);
  w.Text(text);
  w.Close("item");
  w.Open("item");  // an attribute and no text: an empty element
  w.Attr("step", "2");
  w.Text("");
  w.Close("item");
  w.Open("nested");
  w.Open("deeper");
  w.Leaf("leaf", text);
  w.Close("deeper");
  w.Close("nested");
  w.Close("list");
  w.Open("nothing");  // no attribute, text or child
  w.Close("nothing");
}

std::string ThroughTheDom(const std::string& text, bool indent) {
  pugi::xml_document doc;
  xml::StartDocument(doc);
  // The root is appended here and not by the writer, so WriteSample sees an element that is
  // already open. AsText has to open and close its own root to arrive at the same document.
  xml::DomWriter w(doc.append_child("root"), "Sample.SaveToXMLNode");
  WriteSample(w, text);
  return xml::Serialize(doc, indent);
}

std::string AsText(const std::string& text, bool indent) {
  xml::TextWriter w(indent, "Sample.Save");
  // The declaration has to come before the first element, matching what StartDocument puts into
  // the DOM version.
  w.Declaration();
  w.Open("root");
  WriteSample(w, text);
  w.Close("root");
  return w.Take();
}

TEST(XmlWriteTest, TextWriterWritesTheBytesOfTheSerializedDom) {
  for (const std::string& text :
       {std::string("plain"), std::string("a&b<c>d\"e'f]]>"), std::string(" "), EveryStorableCharacter()}) {
    for (bool indent : {true, false}) {
      SCOPED_TRACE(text + (indent ? " indented" : " raw"));
      const std::string written = AsText(text, indent);
      EXPECT_EQ(written, ThroughTheDom(text, indent));
      // And it reads back as written (an attribute value exactly; element
      // text as the reader gives it, line ends made line feeds and
      // whitespace-only text dropped).
      pugi::xml_document doc;
      ASSERT_TRUE(xml::Parse(doc, written));
      pugi::xml_node root = doc.document_element();
      EXPECT_EQ(std::string(root.child("list").attribute("note").value()), text);
      if (text.find_first_of("\r ") == std::string::npos) {
        EXPECT_EQ(xml::Text(root.child("list").child("nested").child("deeper").child("leaf")), text);
      }
    }
  }
}

// What the text writer does to be quick (text copied eight bytes at a
// time, tags made once per name, indentation from a run of spaces, room
// reserved at the previous text's size) never changes the bytes: texts with
// each character to escape at every place within a word, more names than
// the writer keeps tags for, and nesting deeper than the run of spaces,
// written twice by writers of one source.
TEST(XmlWriteTest, TextWriterKeepsTheBytesOfTheDomAtEverySize) {
  std::vector<std::string> texts;
  for (const char* special : {"&", "<", ">", "\"", "\t", "\n", "\xc3\xa9", "\xe2\x82\xac"}) {
    for (std::size_t at = 0; at < 19; ++at)
      texts.push_back(std::string(at, 'a') + special + std::string(11, 'b'));
  }
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("name" + std::to_string(i));
  constexpr int kDepth = 140;
  auto write = [&](auto& w) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      w.Open(names[i % names.size()].c_str());
      w.Attr(names[(i + 1) % names.size()].c_str(), texts[i]);
      w.Text(texts[i]);
      w.Close(names[i % names.size()].c_str());
      w.Leaf(names[(i + 2) % names.size()].c_str(), texts[i]);
    }
    for (int d = 0; d < kDepth; ++d) w.Open(names[d % names.size()].c_str());
    w.Leaf("bottom", "x");
    for (int d = kDepth - 1; d >= 0; --d) w.Close(names[d % names.size()].c_str());
  };
  for (bool indent : {true, false}) {
    pugi::xml_document doc;
    xml::StartDocument(doc);
    xml::DomWriter dom(doc.append_child("root"), "Sizes.SaveToXMLNode");
    write(dom);
    const std::string expected = xml::Serialize(doc, indent);
    for (int round = 0; round < 2; ++round) {
      xml::TextWriter w(indent, "Sizes.Save");
      w.Declaration();
      w.Open("root");
      write(w);
      w.Close("root");
      EXPECT_EQ(w.Take(), expected) << (indent ? "indented" : "raw") << ", round " << round;
    }
  }
}

TEST(XmlWriteTest, StorableTextIsFoundWhole) {
  EXPECT_EQ(xml::FindUnstorable(EveryStorableCharacter()), std::string_view::npos);
  EXPECT_EQ(xml::FindUnstorable(""), std::string_view::npos);
  // The expected 1 is a zero-based position: each of these texts has one acceptable character
  // before the refused one.
  for (const auto& c : UnstorableTexts()) EXPECT_EQ(xml::FindUnstorable(c.text), 1u) << c.name;
}

TEST(XmlWriteTest, BothWritersRefuseTextThatXmlCannotHold) {
  for (const auto& c : UnstorableTexts()) {
    SCOPED_TRACE(c.name);
    for (int place = 0; place < 3; ++place) {  // element text, attribute value, text after attributes
      // The lambda is generic so that the identical steps reach both writer types. With a refused
      // text, the Close at its end is not reached.
      auto write = [&](auto& w) {
        w.Open("wrapper");
        if (place == 0) w.Leaf("first", c.text);
        if (place == 1) w.Attr("first", c.text);
        if (place == 2) w.Text(c.text);
        w.Close("wrapper");
      };
      // Text belongs to the element that is open at that moment, so the error names wrapper. A
      // leaf or an attribute is reported under its own name, first.
      const char* element = place == 2 ? "wrapper" : "first";
      xml::TextWriter text(true, "Sample.Save");
      try {
        write(text);
        ADD_FAILURE() << "the text writer wrote it";
      } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errc::kInvalidArgument);
        EXPECT_EQ(e.Source(), "Sample.Save");
        EXPECT_NE(e.Description().find("Sample.Save cannot write '" + std::string(element) + "'"),
                  std::string::npos)
            << e.Description();
      }

      pugi::xml_document doc;
      pugi::xml_node root = doc.append_child("root");
      root.append_attribute("kept") = "1";
      root.append_child("before");
      xml::DomWriter dom(root, "Sample.SaveToXMLNode");
      EXPECT_QUORL_ERROR(dom.AllOrNothing([&] {
        // These two writes succeed before the failing one, so the rollback has to take away both a
        // new attribute and a new child while leaving kept and before in place.
        dom.Attr("added", "1");
        dom.Leaf("added", "1");
        write(dom);
      }),
                         errc::kInvalidArgument, "Sample.SaveToXMLNode", "");
      // The element is as it was before the writing started.
      EXPECT_EQ(xml::OuterXml(root), "<root kept=\"1\"><before/></root>");
    }
  }
}

// An attribute the caller's element already had, replaced in place (twice)
// before the write fails, gets its value back; once a write succeeds, its
// values are the ones a later failed write goes back to.
TEST(XmlWriteTest, AFailedDomWriteGivesReplacedAttributesTheirValuesBack) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  root.append_attribute("ID") = "old";
  root.append_attribute("kept") = "1";
  xml::DomWriter dom(root, "Sample.SaveToXMLNode");
  auto failing = [&](const char* id) {
    EXPECT_QUORL_ERROR(dom.AllOrNothing([&] {
      dom.Attr("ID", id);
      dom.Attr("added", "1");
      // The second replacement matters: undoing must return to old, the value before the block
      // began, and not to new, the value just before this call.
      dom.Attr("ID", "second");
      dom.Open("child");
      dom.Attr("ID", "inner");
      dom.Attr("ID", "inner again");
      dom.Leaf("bad", "\x01");
    }),
                       errc::kInvalidArgument, "Sample.SaveToXMLNode", "");
  };
  failing("new");
  EXPECT_EQ(xml::OuterXml(root), "<root ID=\"old\" kept=\"1\"/>");

  // This block ends normally, so written becomes the value that the next failure returns to,
  // instead of old.
  dom.AllOrNothing([&] { dom.Attr("ID", "written"); });
  EXPECT_EQ(xml::OuterXml(root), "<root ID=\"written\" kept=\"1\"/>");
  failing("again");
  EXPECT_EQ(xml::OuterXml(root), "<root ID=\"written\" kept=\"1\"/>");
}

// Even outside AllOrNothing, a refused text adds nothing.
TEST(XmlWriteTest, TheDomWriterRefusesTextBeforeAddingAnything) {
  for (const auto& c : UnstorableTexts()) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    xml::DomWriter w(root);
    EXPECT_QUORL_ERROR(w.Leaf("a", c.text), errc::kInvalidArgument, "", "");
    EXPECT_QUORL_ERROR(w.Attr("a", c.text), errc::kInvalidArgument, "", "");
    EXPECT_QUORL_ERROR(w.Text(c.text), errc::kInvalidArgument, "", "");
    EXPECT_EQ(xml::OuterXml(root), "<root/>") << c.name;
  }
}

TEST(XmlWriteTest, AnItemThatIsNothingIsNamedByItsPosition) {
  std::vector<std::shared_ptr<std::string>> items = {std::make_shared<std::string>("a"), nullptr};
  xml::TextWriter w(false, "Things.Save");
  EXPECT_QUORL_ERROR(
      xml::WriteItems(w, items, "thing", "thing", [](auto& out, const std::string& s) { out.Text(s); }),
      errc::kObjectNotSet, "Things.Save",
      "Object variable or With block variable not set: thing 2 is nothing");
}

}  // namespace
}  // namespace quorl
