// TitleFilename.LoadValues reads the title of a listed document straight
// from the conforming parser's events: the text of the first `title` child
// of the document element, as a DOM lookup finds it (any other `title`, an
// instruction so named, and a document that is not well-formed do not
// count), over every fuzz seed and the cases below.
#include <gtest/gtest.h>

#include <fstream>
#include <pugixml.hpp>
#include <string>

#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/store/title_filename.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

const char* const kCases[] = {
    "<exam><x><title>no</title></x><?title "
    "no?><title>A<b>b</b><![CDATA[<c>]]><!--c-->d</title><title>no</title>"
    "</exam>",
    "<!DOCTYPE exam [<!ENTITY e \"E\">]><exam><title>&e;&#49;</title></exam>",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?><lesson><title>caf\xe9</title></lesson>",
    "<exam><title/></exam>",
    "<exam><titles>no</titles></exam>",
    "<exam><title>t</title>",
    "<exam/><exam/>",
};

TEST(TitleReadingTest, EventsFindTheTitleTheDomFinds) {
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  for (const std::string& text : CasesAndFuzzSeeds(kCases)) {
    SCOPED_TRACE(text);
    ReadingOutcome dom, events;
    pugi::xml_document doc;
    dom.loaded = xml::Parse(doc, text);
    if (dom.loaded) {
      if (!xml::ReadText(doc.document_element(), "title", dom.state))
        dom.error =
            "91 TitleFilename.LoadValues Object variable or With block variable not set: no title element "
            "in " +
            folder + "doc.xml";
    }
    std::ofstream(folder + "doc.xml", std::ios::binary) << text;
    TitleFilename record;
    try {
      events.loaded = record.LoadValues(folder, "doc.xml", "Exam");
      if (events.loaded) {
        EXPECT_EQ(record.Directory, folder);
        EXPECT_EQ(record.filename, "doc.xml");
      }
    } catch (const Error& e) {
      events.loaded = true;
      events.error = DescribeError(e);
    }
    events.state = record.Title;
    EXPECT_EQ(events.loaded, dom.loaded);
    EXPECT_EQ(events.error, dom.error);
    EXPECT_EQ(events.state, dom.state);
  }
}

}  // namespace
}  // namespace quorl
