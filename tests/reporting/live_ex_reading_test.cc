// LiveExResults.Load reads straight from the conforming parser's events;
// LoadFromXMLNode reads a DOM. Both ways must give the same record, over
// every fuzz seed and the cases below, into a fresh record and into one that
// holds a score already.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "platform/xml.h"
#include "quorl/frame/error.h"
#include "quorl/reporting/live_ex_results.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Flattens a record and its scores into one string, so that two readings compare with a single
// equality. origFilename is left out, because the test adds it on the events side and the plain
// path on the DOM side.
std::string StateOf(LiveExResults& r) {
  std::string out = "[" + r.ExamID + "] [" + r.CompletionDate + "] [" + r.Title + "] [" + r.StudentID +
                    "] [" + r.ExamFileName + "]\n";
  for (const auto& s : *r.Scores())
    out += " score [" + s->ID + "] [" + s->ExamID + "] " + (s->Correct ? "correct " : "wrong ") +
           std::to_string(s->Attempts) + "\n";
  return out;
}

// The score already held has the key "1", which cases below use again, so a filled record also
// tries how each reading treats an item that is already there.
void Prepare(LiveExResults& r, bool filled) {
  if (!filled) return;
  auto score = std::make_shared<LiveExScore>();
  score->ID = "1";
  r.Scores()->Add(score, score->ID);
}

// The first case mixes a title with nested markup, a second title, a repeated item 2, a score
// inside another element, a processing instruction named score and the text 30 split by a comment.
// The second needs an entity and a character reference resolved, where &#55; is the digit 7. The
// third is not well formed.
const char* const kCases[] = {
    "<liveResults ID=\"E1\" completionDate=\"1/2/2026\"><title>T<b>1</b></title><title>no</title><studentID>S"
    "</studentID><score correct=\"TRUE\" attempts=\"2\">1</score><score correct=\"-1\" "
    "attempts=\"x\">2</score>"
    "<score attempts=\"70000\">n</score><score>2</score><x><score>9</score></x><?score 8?><score>3<!--c-->0"
    "</score></liveResults>",
    "<!DOCTYPE liveResults [<!ENTITY e \"E\">]><liveResults ID=\"&e;\"><score correct=\"no\">&#55;</score>"
    "</liveResults>",
    "<liveResults><score>1</score>",
    "<liveResults/>",
};

TEST(LiveExReadingTest, EventsAndTheDomGiveTheSameRecord) {
  TempDir dir;
  const std::string file = dir.File("ex_qvlx_S.xml");
  for (const std::string& text : CasesAndFuzzSeeds(kCases)) {
    for (bool filled : {false, true}) {
      SCOPED_TRACE(text + (filled ? " (filled)" : " (empty)"));
      ReadingOutcome dom, events;
      {
        LiveExResults r;
        Prepare(r, filled);
        pugi::xml_document doc;
        dom.loaded = xml::Parse(doc, text);
        if (dom.loaded) r.LoadFromXMLNode(doc.document_element(), file);
        // After a failed parse the state is the prepared record with no path added, so a failed
        // Load must leave origFilename empty to match.
        dom.state = StateOf(r) + (dom.loaded ? file : "");
      }
      {
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before Load opens the file.
        std::ofstream(file, std::ios::binary) << text;
        LiveExResults r;
        Prepare(r, filled);
        // Taken before Load, so a reading that stops halfway shows up as a changed record.
        const std::string before = StateOf(r);
        try {
          events.loaded = r.Load(file);
        } catch (const Error& e) {
          events.error = DescribeError(e);
        }
        events.state = StateOf(r);
        if (!events.loaded) {
          EXPECT_EQ(events.state, before);
        }
        events.state += r.origFilename;
      }
      EXPECT_EQ(events.loaded, dom.loaded);
      EXPECT_EQ(events.error, dom.error);
      EXPECT_EQ(events.state, dom.state);
    }
  }
}

}  // namespace
}  // namespace quorl
