/*
 * Checks how Preferences holds its fields and password, turns them into XML and back, and saves
 * and loads them through local files or an object server. Most tests take an object, often with
 * its fields moved off the defaults, pass it through SavedXml, LoadXml, Save or Load, and compare
 * the fields or the text. The rules for reading single elements sit in one table that a
 * parameterized test runs through. The server tests also compare the requests that a loopback
 * server recorded.
 */
#include "quorl/prefs/preferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/files.h"
#include "platform/xml.h"
#include "quorl/frame/class_table.h"
#include "quorl/frame/error.h"
#include "quorl/store/security.h"
#include "support/document_helpers.h"
#include "support/error_assert.h"
#include "support/loopback_server.h"
#include "support/message_recorder.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

// Every public field set away from its default.
void SetAllAwayFromDefaults(Preferences& p) {
  p.StudentLoginRequired = true;
  p.ExamRetakeAllowed = true;
  p.QuestionRetakeAllowed = false;
  // Neither the default 1 nor the 0 that the reader gives with retakes off, so a test can tell a
  // kept count from a reset one.
  p.QuestionRetakeCount = 4;
  p.DisplayFeedback = false;
  p.EnablePrinting = false;
  p.DetailedFeedback = false;
  p.TimeLimit = 45;
  p.RandomQuestionOrder = true;
  p.RandomQuestionLimit = 12;
  p.Inherited = false;
  p.StartDate = "1/2/2026";
  p.EndDate = "2/3/2026";
  p.DisplayHint = true;
  p.EnableRef = false;
  p.AllowSelfRegister = false;
  p.EnablePause = false;
  p.DelayExamResultsDate = "3/4/2026";
  p.DisplayRemediation = false;
  // Also turns on hasPassword and ExamPWRequired, which is why neither is assigned above.
  p.SetPassword("secret");
}

// SetAllAwayFromDefaults, but with the count that reads back: with retakes
// off, the reader sets QuestionRetakeCount to 0 whatever was saved.
void SetAllForRoundTrip(Preferences& p) {
  SetAllAwayFromDefaults(p);
  p.QuestionRetakeCount = 0;
}

// Compares field by field so that a failure names the field, and goes on after the first
// difference. The password is compared through its stored digest. A new field needs a line here,
// or the round-trip tests will not notice its loss.
void ExpectSameFields(const Preferences& a, const Preferences& b) {
  EXPECT_EQ(a.StudentLoginRequired, b.StudentLoginRequired);
  EXPECT_EQ(a.ExamPWRequired, b.ExamPWRequired);
  EXPECT_EQ(a.ExamRetakeAllowed, b.ExamRetakeAllowed);
  EXPECT_EQ(a.QuestionRetakeAllowed, b.QuestionRetakeAllowed);
  EXPECT_EQ(a.QuestionRetakeCount, b.QuestionRetakeCount);
  EXPECT_EQ(a.DisplayFeedback, b.DisplayFeedback);
  EXPECT_EQ(a.EnablePrinting, b.EnablePrinting);
  EXPECT_EQ(a.DetailedFeedback, b.DetailedFeedback);
  EXPECT_EQ(a.TimeLimit, b.TimeLimit);
  EXPECT_EQ(a.RandomQuestionOrder, b.RandomQuestionOrder);
  EXPECT_EQ(a.RandomQuestionLimit, b.RandomQuestionLimit);
  EXPECT_EQ(a.Inherited, b.Inherited);
  EXPECT_EQ(a.hasPassword, b.hasPassword);
  EXPECT_EQ(a.StartDate, b.StartDate);
  EXPECT_EQ(a.EndDate, b.EndDate);
  EXPECT_EQ(a.DisplayHint, b.DisplayHint);
  EXPECT_EQ(a.EnableRef, b.EnableRef);
  EXPECT_EQ(a.AllowSelfRegister, b.AllowSelfRegister);
  EXPECT_EQ(a.EnablePause, b.EnablePause);
  EXPECT_EQ(a.DelayExamResultsDate, b.DelayExamResultsDate);
  EXPECT_EQ(a.DisplayRemediation, b.DisplayRemediation);
  EXPECT_EQ(a.EncryptedPasswordProp(), b.EncryptedPasswordProp());
}

constexpr const char* kSecretDigest = "5eb65d433a752f20d1da4eb86c784c8a";  // MD5("secret")

// The name is given in odd case on purpose: creation by name ignores case and gives an object
// equal to one constructed directly.
TEST(PreferencesTest, CreatableByProgIdWithTheDefaults) {
  auto p = CreateObjectAs<Preferences>("quorllorvix.PREFERENCES");
  ASSERT_TRUE(p);
  Preferences direct;
  ExpectSameFields(*p, direct);
  EXPECT_FALSE(p->StudentLoginRequired);
  EXPECT_FALSE(p->ExamPWRequired);
  EXPECT_TRUE(p->QuestionRetakeAllowed);
  EXPECT_EQ(p->QuestionRetakeCount, 1);
  EXPECT_EQ(p->TimeLimit, 30);
  EXPECT_TRUE(p->Inherited);
  EXPECT_FALSE(p->hasPassword);
  EXPECT_TRUE(p->EnableRef);
  EXPECT_TRUE(p->DisplayRemediation);
  EXPECT_EQ(p->EncryptedPasswordProp(), "");
}

// Compares the whole text, so the order of the elements counts too. Password, randomQuestions and
// the three dates are absent because they are written only when set.
TEST(PreferencesTest, SavesTheDefaultsInDocumentOrder) {
  Preferences p;
  EXPECT_EQ(SavedXml(p, "pref"),
            "<pref inherited=\"1\"><loginRequired>false</loginRequired>"
            "<examRetakeAllowed>false</examRetakeAllowed><questionRetakeAllowed>true</questionRetakeAllowed>"
            "<questionRetakeCount>1</questionRetakeCount><displayFeedback>true</displayFeedback>"
            "<detailedFeedback>true</detailedFeedback><enablePrinting>true</enablePrinting>"
            "<timeLimit>30</timeLimit><displayHint>false</displayHint><enableRef>true</enableRef>"
            "<allowSelfRegister>true</allowSelfRegister><enablePause>true</enablePause>"
            "<displayRemediation>true</displayRemediation></pref>");
}

// With every optional element set, the password element carries the digest, not the text. False is
// spelled "False" for enableRef, allowSelfRegister and enablePause and "false" elsewhere. The
// count 4 is written even though retakes are off; it is the reader that later turns it into 0.
TEST(PreferencesTest, SavesOptionalElementsAndCapitalFalseSpellings) {
  Preferences p;
  SetAllAwayFromDefaults(p);
  EXPECT_EQ(SavedXml(p, "pref"),
            std::string("<pref inherited=\"0\"><loginRequired>true</loginRequired>"
                        "<examRetakeAllowed>true</examRetakeAllowed>"
                        "<questionRetakeAllowed>false</questionRetakeAllowed>"
                        "<questionRetakeCount>4</questionRetakeCount><displayFeedback>false</displayFeedback>"
                        "<detailedFeedback>false</detailedFeedback><password>") +
                kSecretDigest +
                "</password><enablePrinting>false</enablePrinting><timeLimit>45</timeLimit>"
                "<randomQuestions limit=\"12\">true</randomQuestions><startDate>1/2/2026</startDate>"
                "<endDate>2/3/2026</endDate><displayHint>true</displayHint><enableRef>False</enableRef>"
                "<allowSelfRegister>False</allowSelfRegister><enablePause>False</enablePause>"
                "<delayExamResultsDate>3/4/2026</delayExamResultsDate>"
                "<displayRemediation>false</displayRemediation></pref>");
}

// The limit is still 0 here, and then the attribute is left out instead of being written as
// limit="0".
TEST(PreferencesTest, RandomQuestionsWithoutLimitCarriesNoAttribute) {
  Preferences p;
  p.RandomQuestionOrder = true;
  std::string xml = SavedXml(p, "pref");
  // The neighbouring elements are part of the search text, so the position of randomQuestions is
  // checked as well.
  EXPECT_NE(xml.find("<timeLimit>30</timeLimit><randomQuestions>true</randomQuestions><displayHint>"),
            std::string::npos)
      << xml;
}

// The copy starts from the defaults and the original differs from them in every field, so each
// equal field must have travelled through the XML.
TEST(PreferencesTest, EveryFieldRoundTripsThroughTheElement) {
  Preferences original;
  SetAllForRoundTrip(original);
  Preferences copy;
  EXPECT_TRUE(LoadXml(copy, SavedXml(original, "pref")));
  ExpectSameFields(original, copy);
}

// The reading rules: each case loads an element into an object whose fields
// were first moved away from the defaults, then checks what changed.
struct ReadCase {
  const char* name;
  const char* xml;
  // Called with the object after the load, to check both what the element changed and what it left
  // alone.
  std::function<void(const Preferences&)> check;
};
// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The values expected of untouched fields come from SetAllAwayFromDefaults, such as 4 for the
// retake count and 45 for the time limit. Changing that function means changing these rows.
const ReadCase kReadCases[] = {
    {"EmptyElementResetsOnlyPasswordRandomAndInherited", "<pref/>",
     [](const Preferences& p) {
       // The object starts with Inherited off, so a missing attribute turns it on. Password and
       // random order are likewise reset when their elements are absent, while other fields keep
       // their values.
       EXPECT_TRUE(p.Inherited);
       EXPECT_FALSE(p.hasPassword);
       EXPECT_FALSE(p.ExamPWRequired);
       EXPECT_EQ(p.EncryptedPasswordProp(), "");
       EXPECT_FALSE(p.RandomQuestionOrder);
       EXPECT_EQ(p.RandomQuestionLimit, 0);
       // everything else unchanged
       EXPECT_TRUE(p.StudentLoginRequired);
       EXPECT_FALSE(p.QuestionRetakeAllowed);
       EXPECT_EQ(p.QuestionRetakeCount, 4);
       EXPECT_EQ(p.TimeLimit, 45);
       EXPECT_FALSE(p.EnableRef);
       EXPECT_EQ(p.StartDate, "1/2/2026");
       EXPECT_EQ(p.DelayExamResultsDate, "3/4/2026");
     }},
    {"AnyRootNameIsRead", "<settings><timeLimit>12</timeLimit></settings>",
     [](const Preferences& p) { EXPECT_EQ(p.TimeLimit, 12); }},
    {"InheritedOnlyForTheTextOne", "<pref inherited=\"true\"/>",
     [](const Preferences& p) { EXPECT_FALSE(p.Inherited); }},
    {"InheritedOne", "<pref inherited=\"1\"/>", [](const Preferences& p) { EXPECT_TRUE(p.Inherited); }},
    {"StrictLoginRequired", "<pref><loginRequired>True</loginRequired></pref>",
     [](const Preferences& p) { EXPECT_FALSE(p.StudentLoginRequired); }},
    {"RetakeCapitalTrueIsFalseAndZeroesCount",
     "<pref><questionRetakeAllowed>True</questionRetakeAllowed><questionRetakeCount>3</questionRetakeCount>"
     "<displayFeedback>True</displayFeedback></pref>",
     [](const Preferences& p) {
       // This element is true only for the exact text "true", so "True" turns retakes off and the
       // 3 that follows gives way to 0.
       EXPECT_FALSE(p.QuestionRetakeAllowed);
       EXPECT_EQ(p.QuestionRetakeCount, 0);
       EXPECT_TRUE(p.DisplayFeedback);  // lenient
     }},
    {"RetakeTrueWithoutCountGivesOne", "<pref><questionRetakeAllowed>true</questionRetakeAllowed></pref>",
     [](const Preferences& p) {
       EXPECT_TRUE(p.QuestionRetakeAllowed);
       // The count was 4 before the load, so the 1 comes from the reader and is not a leftover.
       EXPECT_EQ(p.QuestionRetakeCount, 1);
     }},
    {"RetakeCountRoundsHalfToEven",
     "<pref><questionRetakeAllowed>true</questionRetakeAllowed><questionRetakeCount>2.5</"
     "questionRetakeCount></pref>",
     [](const Preferences& p) { EXPECT_EQ(p.QuestionRetakeCount, 2); }},
    {"CountWithoutRetakeElementIsIgnored", "<pref><questionRetakeCount>9</questionRetakeCount></pref>",
     [](const Preferences& p) { EXPECT_EQ(p.QuestionRetakeCount, 4); }},
    {"EmptyPasswordElementMarksAPassword", "<pref><password/></pref>",
     [](const Preferences& p) {
       // The element being there is enough to mark a password, even with no text in it.
       EXPECT_TRUE(p.hasPassword);
       EXPECT_TRUE(p.ExamPWRequired);
       EXPECT_EQ(p.EncryptedPasswordProp(), "");
     }},
    {"PasswordTextIsTheDigest", "<pref><password>abc</password></pref>",
     [](const Preferences& p) {
       EXPECT_TRUE(p.hasPassword);
       // The text is taken as the digest itself and is not hashed again.
       EXPECT_EQ(p.EncryptedPasswordProp(), "abc");
     }},
    {"CapitalFalseReadsFalse", "<pref><enableRef>False</enableRef><enablePause>FALSE</enablePause></pref>",
     [](const Preferences& p) {
       EXPECT_FALSE(p.EnableRef);
       EXPECT_FALSE(p.EnablePause);
     }},
    {"LenientNumbers", "<pref><enableRef>-1</enableRef><displayHint>0</displayHint></pref>",
     [](const Preferences& p) {
       // Elements read leniently take numbers too: -1 gives true and 0 gives false.
       EXPECT_TRUE(p.EnableRef);
       EXPECT_FALSE(p.DisplayHint);
     }},
    {"RandomFalseIgnoresLimit", "<pref><randomQuestions limit=\"5\">false</randomQuestions></pref>",
     [](const Preferences& p) {
       EXPECT_FALSE(p.RandomQuestionOrder);
       // The limit is used only when the element reads as true, so the 5 is ignored and the
       // earlier 12 is gone.
       EXPECT_EQ(p.RandomQuestionLimit, 0);
     }},
    {"RandomTrueReadsLimit", "<pref><randomQuestions limit=\"5\">TRUE</randomQuestions></pref>",
     [](const Preferences& p) {
       EXPECT_TRUE(p.RandomQuestionOrder);
       // Capital "TRUE" is accepted for this element, unlike for questionRetakeAllowed.
       EXPECT_EQ(p.RandomQuestionLimit, 5);
     }},
    {"RandomTrueWithoutLimitIsZero", "<pref><randomQuestions>1</randomQuestions></pref>",
     [](const Preferences& p) {
       EXPECT_TRUE(p.RandomQuestionOrder);
       EXPECT_EQ(p.RandomQuestionLimit, 0);
     }},
    {"DatesAreKeptAsText", "<pref><startDate>next week</startDate><endDate></endDate></pref>",
     [](const Preferences& p) {
       EXPECT_EQ(p.StartDate, "next week");
       // An empty element overwrites the earlier "2/3/2026" with empty text, whereas an absent one
       // would leave it. No date is parsed in either case.
       EXPECT_EQ(p.EndDate, "");
     }},
};

// The fixture holds nothing; it only ties the parameter type to the suite.
class PreferencesReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PreferencesReadTest, ReadsAsTheRulesSay) {
  Preferences p;
  // Moving the fields off the defaults first lets a row tell a value that was reset from one that
  // was never touched.
  SetAllAwayFromDefaults(p);
  EXPECT_TRUE(LoadXml(p, GetParam().xml));
  GetParam().check(p);
}

// Each row becomes a test of its own, so one failing rule does not hide the others.
INSTANTIATE_TEST_SUITE_P(Rules, PreferencesReadTest, ::testing::ValuesIn(kReadCases), ParamName());

// Reading is not all or nothing: an error stops it, and the fields set before the bad value keep
// what they were given.
TEST(PreferencesTest, ConversionErrorsRaiseAndKeepWhatWasReadBefore) {
  struct Case {
    const char* xml;
    int32_t number;
  };
  // loginRequired stands first in each case and reads without trouble, so it marks how far the
  // reader came. "yes", "soon" and "x" are no values of their type, while 40000 is a number but
  // too large for the field, hence the other error.
  const Case cases[] = {
      {"<pref><loginRequired>true</loginRequired><displayFeedback>yes</displayFeedback></pref>",
       errc::kTypeMismatch},
      {"<pref><loginRequired>true</loginRequired><timeLimit>soon</timeLimit></pref>", errc::kTypeMismatch},
      {"<pref><loginRequired>true</loginRequired><timeLimit>40000</timeLimit></pref>", errc::kOverflow},
      {"<pref><loginRequired>true</loginRequired><randomQuestions limit=\"x\">true</randomQuestions></pref>",
       errc::kTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Preferences p;
    EXPECT_QUORL_ERROR(LoadXml(p, c.xml), c.number, "", "");
    // The object was new and this flag is off by default, so true can only have come from the
    // element before the bad one.
    EXPECT_TRUE(p.StudentLoginRequired);
  }
}

TEST(PreferencesTest, SetPasswordStoresTheDigestAndSetsBothFlags) {
  Preferences p;
  p.SetPassword("secret");
  EXPECT_EQ(p.EncryptedPasswordProp(), kSecretDigest);
  EXPECT_TRUE(p.hasPassword);
  EXPECT_TRUE(p.ExamPWRequired);
  EXPECT_TRUE(p.CheckPassword("secret"));
  // Case matters in a password, and so does leaving it empty: neither text gives the stored
  // digest.
  EXPECT_FALSE(p.CheckPassword("Secret"));
  EXPECT_FALSE(p.CheckPassword(""));

  // An empty password removes the protection: digest and both flags are cleared, after which any
  // text passes.
  p.SetPassword("");
  EXPECT_EQ(p.EncryptedPasswordProp(), "");
  EXPECT_FALSE(p.hasPassword);
  EXPECT_FALSE(p.ExamPWRequired);
  EXPECT_TRUE(p.CheckPassword("anything"));
}

TEST(PreferencesTest, EncryptedPasswordPropStoresTextUnhashedAndLeavesFlags) {
  Preferences p;
  // Takes a digest, not a password. CheckPassword looks at hasPassword first, so the stored digest
  // has no effect until the flag is on.
  p.SetEncryptedPasswordProp(kSecretDigest);
  EXPECT_FALSE(p.hasPassword);
  EXPECT_TRUE(p.CheckPassword("wrong"));  // no password in force yet
  p.hasPassword = true;
  // Now the given text is hashed and compared with the stored digest, so the password passes and
  // the digest did not have to be computed here.
  EXPECT_TRUE(p.CheckPassword("secret"));
  EXPECT_FALSE(p.CheckPassword("wrong"));
}

// This state differs from SetPassword(""): the flag is on but the digest is empty, and no text
// hashes to an empty digest, so even "" is refused.
TEST(PreferencesTest, EmptyPasswordElementFailsEveryCheckAndIsNotSaved) {
  Preferences p;
  EXPECT_TRUE(LoadXml(p, "<pref><password></password></pref>"));
  EXPECT_FALSE(p.CheckPassword(""));
  EXPECT_FALSE(p.CheckPassword("x"));
  // The empty digest is not written, so preferences saved in this state and loaded again have no
  // password at all.
  EXPECT_EQ(SavedXml(p, "pref").find("<password"), std::string::npos);
}

TEST(PreferencesTest, SetPasswordOfAnOverlongTextRaisesAndKeepsTheOldDigest) {
  Preferences p;
  p.SetPassword("secret");
  // At 257 characters the text is too long to be accepted. The error comes before anything is
  // stored, which is why the earlier digest survives.
  EXPECT_QUORL_ERROR(p.SetPassword(std::string(257, 'a')), errc::kSubscriptOutOfRange, "", "");
  EXPECT_EQ(p.EncryptedPasswordProp(), kSecretDigest);
}

TEST(PreferencesTest, LocalSaveAndLoadRoundTrip) {
  TempDir dir;
  Preferences original;
  SetAllForRoundTrip(original);
  const std::string file = dir.File("exam.pref.xml");
  EXPECT_TRUE(original.Save(file));

  pugi::xml_document doc;
  // The file is parsed apart from the class because Load reads a root element of any name, so the
  // round trip below would not notice a wrong one.
  ASSERT_TRUE(xml::ParseFile(doc, file));
  EXPECT_STREQ(doc.document_element().name(), "pref");

  Preferences copy;
  EXPECT_TRUE(copy.Load(file));
  ExpectSameFields(original, copy);
}

// Differs from a value that does not convert: when the document itself is missing or not
// well-formed, no field is touched.
TEST(PreferencesTest, LoadOfMissingOrMalformedFileIsFalseAndChangesNothing) {
  TempDir dir;
  // The time limit 5 comes before the point where the document breaks off, so a reader that set
  // fields as it went would leave 5 instead of 30.
  platform::WriteFileAtomic(dir.File("bad.xml"), "<pref><timeLimit>5</timeLimit>");
  for (const std::string& file : {dir.File("missing.xml"), dir.File("bad.xml")}) {
    Preferences p;
    // A password is set because a successful load of a document without one would clear it; the
    // flag staying on shows that no reset took place.
    p.SetPassword("secret");
    EXPECT_FALSE(p.Load(file));
    EXPECT_TRUE(p.hasPassword);
    EXPECT_EQ(p.TimeLimit, 30);
  }
}

class PreferencesServerTest : public LoopbackServerTest {};

// Save and Load take a URL in place of a path and then go to the server's pages, with the same
// fields surviving the trip.
TEST_F(PreferencesServerTest, SaveAndLoadThroughTheObjectServer) {
  Preferences original;
  SetAllForRoundTrip(original);
  EXPECT_TRUE(original.Save(Url("exam_pref.xml")));
  Preferences copy;
  EXPECT_TRUE(copy.Load(Url("exam_pref.xml")));
  ExpectSameFields(original, copy);

  auto requests = server().Requests();
  // Stops the test here when the count is wrong, since the lines below index both requests. Each
  // call makes exactly one.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  // With no query part in the address and no validation string set, the target carries only the
  // object name and the file name.
  EXPECT_EQ(requests[0].target, "/SaveLorvixObject.asp?ObjName=Preferences&FileName=exam_pref.xml");
  EXPECT_NE(requests[0].body.find("<pref inherited=\"0\">"), std::string::npos);
  EXPECT_EQ(requests[1].target, "/LoadLorvixObject.asp?ObjName=Preferences&FileName=exam_pref.xml");
}

TEST_F(PreferencesServerTest, FullFormCarriesTheQueryPartAndTheValidationString) {
  SetCurrentValidationString("LoginKey=k&LoginValue=v");
  Preferences p;
  // The file name is what follows the last slash, and the text between "?" and that slash is the
  // query part. In the target the order changes: file name, then course=7, then the validation
  // string.
  EXPECT_TRUE(p.Save(server().BaseUrl() + "?course=7/p.xml"));
  auto requests = server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target,
            "/SaveLorvixObject.asp?ObjName=Preferences&FileName=p.xml&course=7&LoginKey=k&LoginValue=v");
}

TEST_F(PreferencesServerTest, ServerReplyToSaveIsShownAndSaveStaysTrue) {
  MessageRecorder messages;
  // Replaces the server's own answer, so the test depends on the reply text alone.
  server().ScriptReply("OK");
  Preferences p;
  // Text in the reply is shown as a message titled "Quorl" and does not turn the result into
  // false.
  EXPECT_TRUE(p.Save(Url("p.xml")));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].text, "OK");
  EXPECT_EQ(messages.messages()[0].title, "Quorl");
}

TEST_F(PreferencesServerTest, ReplyThatIsNotXmlMakesLoadFalse) {
  // Plain text does not parse as XML, so Load treats it like a malformed file.
  server().ScriptReply("no such document");
  Preferences p;
  // Not the default 30, so the check below also shows that the failed load did not put the
  // defaults back.
  p.TimeLimit = 7;
  EXPECT_FALSE(p.Load(Url("p.xml")));
  EXPECT_EQ(p.TimeLimit, 7);
}

}  // namespace
}  // namespace quorl
