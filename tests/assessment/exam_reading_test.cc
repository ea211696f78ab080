// Exam.Load (and the attempt reading of the summary count) reads the exam
// straight from the conforming parser's events; LoadFromXMLNode reads a DOM.
// Both ways must give the same exam, the same references taken and the same
// error, over every fuzz seed and the cases below, against a pool, against
// none and against a value that is no pool, into an empty exam and into one
// that holds an exam already. An exam's questions stay its own: changing one
// changes neither the pool's question nor another exam's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "assessment/attempt_results.h"
#include "assessment/exam_document.h"
#include "assessment/exam_info_document.h"
#include "platform/xml.h"
#include "quorl/assessment/exam.h"
#include "quorl/assessment/exam_info.h"
#include "quorl/assessment/question_pool.h"
#include "quorl/curriculum/objective.h"
#include "quorl/frame/error.h"
#include "support/reading_outcome.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The exam written back, with what its document does not hold: the file
// name, each question's texts and references, and the assignments' file
// names.
std::string StateOf(Exam& exam) {
  std::string out = assessment::ExamDocumentText(exam, false) + "\nfile=" + exam.ExamFileName;
  for (const auto& q : *exam.Questions()) {
    out += "\n" + q->ID + " text=" + q->Text + " hint=" + q->Hint + " module=" + q->Module +
           " alt=" + q->Tarvel + q->Sorvane + q->Halcrest + q->AltText1 + q->AltText2 + q->AltText3 +
           " remediation=" + q->Remediation;
    if (auto o = q->Objective()) out += " objective=" + o->ID;
  }
  for (const auto& a : *exam.ExamAssignments()) out += "\nassignment of " + a->ExamFileName;
  return out;
}

std::string TakenOf(const assessment::AttemptResults& results) {
  std::string out;
  for (const auto& t : results.Taken())
    out += " " + t.question->ID + (t.known ? "/known/" : "/own/") + std::to_string(t.correct);
  return out;
}

const char kHeld[] =
    "<exam ID=\"OLD\" currentQuestion=\"1\"><title>Held</title><questionRef correct=\"1\">Q1</questionRef>"
    "<examRemediation questionRef=\"Q1\">old</examRemediation></exam>";

// The exam a load starts from: empty, or holding kHeld read without a pool.
void Prepare(Exam& exam, bool filled) {
  if (!filled) return;
  pugi::xml_document doc;
  ASSERT_TRUE(xml::Parse(doc, kHeld));
  exam.LoadFromXMLNode(doc.document_element(), Variant::Null(), "held_qvxm.xml");
}

// Reads a document one way into a prepared exam: `read(exam, taken)`, which
// notes in `taken` the references an attempt reading took. The state is the
// exam's, then those references.
template <class Read>
ReadingOutcome ReadOneWay(bool filled, const Read& read) {
  ReadingOutcome o;
  Exam exam;
  Prepare(exam, filled);
  const std::string before = StateOf(exam);
  std::string taken;
  try {
    o.loaded = read(exam, taken);
  } catch (const Error& e) {
    o.loaded = true;
    o.error = DescribeError(e);
  }
  o.state = StateOf(exam);
  // A document that is not well-formed leaves the exam as it was.
  if (!o.loaded) {
    EXPECT_EQ(o.state, before);
  }
  o.state += "\ntaken:" + taken;
  return o;
}

const char* const kCases[] = {
    // Attributes, first children only, text in pieces and nested, CDATA.
    "<exam ID=\"E&amp;1\" EXTERNAL_ID=\"X\" currentQuestion=\"2\" timeExpired=\"-5\" completionDate=\"d\" "
    "started=\"false\" pctCorrect=\"1e2\" "
    "isChallenge=\"true\"><title>T<!--c-->i<b>t</b><![CDATA[<le>]]></title>"
    "<title>second</title><source>3</source><source>x</source><studentID>s<i>1</i></studentID>"
    "<pref inherited=\"0\"><timeLimit>4<!--x-->5</timeLimit><password>p</password><?pi x?></pref>"
    "<pref><timeLimit>99</timeLimit></pref></exam>",
    "<exam isChallenge=\"True\"><studentID/><title/></exam>",
    // References: results that do not convert, duplicates in any case, text
    // in pieces, an instruction named like an element, text among them.
    "<exam><questionRef correct=\"1\" attempts=\"x\" points=\"70000\">Q1</questionRef>"
    "<questionRef correct=\"2.5\">q1</questionRef><questionRef>Q<!--c-->2</questionRef>"
    "<questionRef><![CDATA[Q]]>3<b>x</b></questionRef><?questionRef Q2?>stray<questionRef/>"
    "<questionRef>missing</questionRef><other>Q4</other><questionRef points=\"-3\">Q4</questionRef></exam>",
    // Assignments and remediation texts, before and after the references.
    "<exam><examRemediation questionRef=\"q2\">early <b>r</b></examRemediation>"
    "<examAssignment><examRef>other.xml</examRef><classRef>7</classRef><sectionRef>2</sectionRef>"
    "<dueDate>1/2/2026</dueDate></examAssignment><questionRef>Q2</questionRef><questionRef>Q1</questionRef>"
    "<examAssignment><classRef>8</classRef></examAssignment><examRemediation>no ref</examRemediation>"
    "<examRemediation questionRef=\"Q1\">one</examRemediation><examRemediation "
    "questionRef=\"Q1\">two</examRemediation><examRemediation "
    "questionRef=\"NONE\">x</examRemediation></exam>",
    // The reader's event path: a document type, entities, references, an
    // encoding of its own.
    "<!DOCTYPE exam [<!ENTITY q \"Q2\">]><exam ID=\"&#69;1\"><title>&q;</title><questionRef>&q;</questionRef>"
    "<questionRef>Q&#49;</questionRef></exam>",
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?><exam><title>\xe9t\xe9</title>"
    "<questionRef>Q\xe9</questionRef></exam>",
    // Errors after what reads before them.
    "<exam ID=\"E2\" currentQuestion=\"x\"><title>t</title><questionRef>Q1</questionRef></exam>",
    "<exam ID=\"E2\" currentQuestion=\"3\" timeExpired=\"99999\"><questionRef>Q1</questionRef></exam>",
    "<exam ID=\"E2\" started=\"maybe\"><questionRef>Q1</questionRef></exam>",
    "<exam ID=\"E2\" started=\"true\" pctCorrect=\"lots\"><questionRef>Q1</questionRef></exam>",
    "<exam ID=\"E2\"><questionRef>Q1</questionRef><source>x</source><title>after</title></exam>",
    "<exam><title>t</title><pref><timeLimit>x</timeLimit></pref><questionRef>Q1</questionRef></exam>",
    "<exam><title>t</title><questionRef>Q2</questionRef><examAssignment><classRef>x</classRef>"
    "</examAssignment></exam>",
    // Not well-formed, or no exam at all.
    "<exam ID=\"E3\"><title>t</title><questionRef>Q1</questionRef>",
    "<exam/><exam/>",
    "<exam><title>&undefined;</title></exam>",
    "<exam/>",
    "<anyName ID=\"E4\"><questionRef>Q2</questionRef></anyName>",
};

class ExamReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path corpus(QUORL_FUZZ_CORPUS_DIR);
    pugi::xml_document doc;
    ASSERT_TRUE(xml::Parse(doc, ReadWholeFile(corpus / "questionpool.xml")));
    pool_->LoadFromXMLNode(doc.document_element(), Variant::Null(), Variant::Null());
    auto q4 = std::make_shared<Question>();
    q4->ID = "Q4";
    q4->Correct = 1;
    q4->Points = 9;
    pool_->Questions()->Add(q4, q4->ID);
    auto known = std::make_shared<Question>();
    known->ID = "q2";
    known->Attempts = 5;
    known_.Add(known, known->ID);
  }

  // `read(results)` on an attempt reading against known_, noting in `taken`
  // the references it took, whether or not it raised.
  template <class Read>
  bool ReadAttempt(std::string& taken, const Read& read) const {
    assessment::AttemptResults results(known_);
    try {
      const bool loaded = read(results);
      taken = TakenOf(results);
      return loaded;
    } catch (...) {
      taken = TakenOf(results);
      throw;
    }
  }

  std::vector<Variant> Pools() const { return {Variant(pool_), Variant::Null(), Variant(std::string("x"))}; }

  std::shared_ptr<QuestionPool> pool_ = std::make_shared<QuestionPool>();
  Exam::QuestionList known_;
  TempDir dir_;
};

TEST_F(ExamReadingTest, EventsAndTheDomGiveTheSameExam) {
  const std::vector<std::string> documents = CasesAndFuzzSeeds(kCases);
  const std::string file = dir_.File("final_qvxm_s1_01.xml");

  for (const std::string& text : documents) {
    WriteFile(file, text);
    for (const Variant& pool : Pools()) {
      for (bool filled : {false, true}) {
        SCOPED_TRACE(text + (pool.IsNull() ? " (no pool" : " (pool") + (filled ? ", filled)" : ", empty)"));
        auto through_dom = [&](bool attempt) {
          return ReadOneWay(filled, [&](Exam& exam, std::string& taken) {
            pugi::xml_document doc;
            if (!xml::Parse(doc, text)) return false;
            if (!attempt) return exam.LoadFromXMLNode(doc.document_element(), pool, file);
            return ReadAttempt(taken, [&](assessment::AttemptResults& results) {
              return results.LoadFromXMLNode(exam, doc.document_element(), pool, file);
            });
          });
        };
        auto through_events = [&](bool attempt) {
          return ReadOneWay(filled, [&](Exam& exam, std::string& taken) {
            if (!attempt) return exam.Load(file, pool);
            return ReadAttempt(
                taken, [&](assessment::AttemptResults& results) { return results.Load(exam, file, pool); });
          });
        };
        for (bool attempt : {false, true}) {
          const ReadingOutcome dom = through_dom(attempt);
          const ReadingOutcome events = through_events(attempt);
          EXPECT_EQ(events.loaded, dom.loaded) << (attempt ? "attempt" : "exam");
          EXPECT_EQ(events.error, dom.error) << (attempt ? "attempt" : "exam");
          EXPECT_EQ(events.state, dom.state) << (attempt ? "attempt" : "exam");
        }
      }
    }
  }
}

// ExamInfo.LoadValues (the local exam-info listing) reads its three fields
// from the events as ReadExamInfoFields reads them from a DOM.
TEST_F(ExamReadingTest, ExamInfoReadsTheSameFieldsFromTheEvents) {
  std::vector<std::string> documents = CasesAndFuzzSeeds(kCases);
  documents.push_back("<exam pctCorrect=\"x\"><title>t</title><questionRef>Q1</questionRef></exam>");
  documents.push_back("<exam><questionRef>Q<b>1</b></questionRef><title>late</title></exam>");
  const std::string folder = dir_.path().string() + "/";
  auto state = [](const ExamInfo& info) {
    return info.Title + "|" + std::to_string(info.PctCorrect) + "|" + info.FirstQuestionID;
  };
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    WriteFile(folder + "a_qvxm_s1_01.xml", text);
    ExamInfo dom, events;
    std::string dom_error, events_error;
    bool dom_loaded = false, events_loaded = false;
    pugi::xml_document doc;
    try {
      dom_loaded = xml::Parse(doc, text);
      if (dom_loaded) assessment::ReadExamInfoFields(doc.document_element(), dom);
    } catch (const Error& e) {
      dom_error = DescribeError(e);
    }
    try {
      events_loaded = events.LoadValues(folder, "a_qvxm_s1_01.xml");
    } catch (const Error& e) {
      events_loaded = true;
      events_error = DescribeError(e);
    }
    EXPECT_EQ(events_loaded, dom_loaded);
    EXPECT_EQ(events_error, dom_error);
    EXPECT_EQ(state(events), state(dom));
  }
}

// The pool's question, a loaded exam's and a second exam's are three objects:
// a change through one handle shows through no other.
TEST_F(ExamReadingTest, AnExamsQuestionsStayItsOwn) {
  const std::string file = dir_.File("final_qvxm.xml");
  WriteFile(file,
            "<exam><questionRef correct=\"1\" attempts=\"2\" points=\"3\">Q1</questionRef>"
            "<examRemediation questionRef=\"Q1\">read</examRemediation></exam>");
  Exam first, second;
  ASSERT_TRUE(first.Load(file, pool_));
  ASSERT_TRUE(second.Load(file, pool_));
  const auto pooled = pool_->Questions()->Item("Q1");
  const auto mine = first.Questions()->Item("Q1");
  const auto theirs = second.Questions()->Item("Q1");
  ASSERT_NE(mine, pooled);
  ASSERT_NE(mine, theirs);
  EXPECT_EQ(mine->Text, pooled->Text);
  EXPECT_EQ(mine->Objective(), pooled->Objective());  // shared, as Clone shares it

  mine->Text = "changed";
  mine->Correct = 0;
  mine->Remediation = "other";
  EXPECT_EQ(pooled->Text, "Click <b>File</b>, then Save");
  EXPECT_EQ(pooled->Correct, 0);
  EXPECT_EQ(pooled->Remediation, "");
  EXPECT_EQ(theirs->Text, "Click <b>File</b>, then Save");
  EXPECT_EQ(theirs->Correct, 1);
  EXPECT_EQ(theirs->Remediation, "read");

  pooled->Hint = "pool's own";
  pooled->Points = 7;
  EXPECT_EQ(mine->Hint, "Use the menu");
  EXPECT_EQ(theirs->Hint, "Use the menu");
  EXPECT_EQ(theirs->Points, 3);

  // A third load after the pool changed takes the pool's question as it is now.
  Exam third;
  ASSERT_TRUE(third.Load(file, pool_));
  EXPECT_EQ(third.Questions()->Item("Q1")->Hint, "pool's own");
  EXPECT_EQ(third.Questions()->Item("Q1")->Points, 3);
}

}  // namespace
}  // namespace quorl
