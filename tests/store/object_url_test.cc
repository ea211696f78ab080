/*
 * Checks the functions that take an object URL apart into server base, query and file name, and
 * the helpers that join and encode such parts. The tests call them on plain strings, with no
 * server or files.
 */
#include "quorl/store/object_url.h"

#include <gtest/gtest.h>

#include "support/error_assert.h"

namespace quorl {
namespace {

struct UrlCase {
  const char* url;
  const char* base;
  const char* query;
  const char* file;
};

TEST(ObjectUrlTest, TakesWorkedExamplesApart) {
  // The query starts at the first question mark. A second one ends it, and the folder after that
  // joins the base: app?a=1&b=2?data/exams/ gives app/data/exams/. Without a second one the query
  // runs to the last slash, so k=v&t=2/sub keeps its inner slash.
  const UrlCase cases[] = {
      {"http://host.example/app/exam_qvxm.xml", "http://host.example/app/", "", "exam_qvxm.xml"},
      {"http://host.example/app/?a=1/exam_qvxm.xml", "http://host.example/app/", "a=1", "exam_qvxm.xml"},
      {"http://host.example/app?a=1&b=2?data/exams/exam_qvxm.xml", "http://host.example/app/data/exams/",
       "a=1&b=2", "exam_qvxm.xml"},
      {"http://host.example/app/?a=1?/data/exam_qvxm.xml", "http://host.example/app/data/", "a=1",
       "exam_qvxm.xml"},
      {"http://host.example/app/?k=v&t=2/sub/exam_qvxm.xml", "http://host.example/app/", "k=v&t=2/sub",
       "exam_qvxm.xml"},
      {"http://host.example/app/", "http://host.example/app/", "", ""},
      {"http://host.example/app", "http://host.example/", "", "app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(ServerBaseOf(c.url), c.base);
    EXPECT_EQ(QueryPartOf(c.url), c.query);
    EXPECT_EQ(FileNameOf(c.url), c.file);
  }
}

TEST(ObjectUrlTest, OnlyExactLowerCaseHttpOrHttpsPrefixIsAnObjectUrl) {
  EXPECT_TRUE(IsURL("http://host/a.xml"));
  // The prefix up to the colon decides; no slashes have to follow it.
  EXPECT_TRUE(IsURL("http:a.xml"));
  EXPECT_TRUE(IsURL("https://host/a.xml"));
  EXPECT_FALSE(IsURL("HTTP://host/a.xml"));
  EXPECT_FALSE(IsURL("HTTPS://host/a.xml"));
  EXPECT_FALSE(IsURL("https"));
  EXPECT_FALSE(IsURL("http"));
  EXPECT_FALSE(IsURL("/data/http:/a.xml"));
  EXPECT_FALSE(IsURL(""));
}

TEST(ObjectUrlTest, TextHelpers) {
  EXPECT_EQ(FileNameOf("plain.xml"), "plain.xml");
  EXPECT_EQ(WithTrailingSlash("http://host.example/app"), "http://host.example/app/");
  // Only a forward slash counts as present: a final backslash is replaced, and empty text becomes
  // a lone slash.
  EXPECT_EQ(WithTrailingSlash("C:\\data\\"), "C:\\data/");
  EXPECT_EQ(WithTrailingSlash("C:\\data"), "C:\\data/");
  EXPECT_EQ(WithTrailingSlash("a/"), "a/");
  EXPECT_EQ(WithTrailingSlash(""), "/");
  std::string t = "x";
  AppendParam(t, "");
  EXPECT_EQ(t, "x");
  AppendParam(t, "a=1");
  EXPECT_EQ(t, "x&a=1");
}

TEST(ObjectUrlTest, QueryPartOfTextWithoutSlashRaises) {
  EXPECT_QUORL_ERROR(QueryPartOf("no-slash"), errc::kInvalidArgument, "", "");
}

TEST(ObjectUrlTest, UrlEncodeKeepsUnreservedBytesOnly) {
  EXPECT_EQ(UrlEncode("exam_qvxm.xml"), "exam_qvxm.xml");
  EXPECT_EQ(UrlEncode("A-z~0.9_"), "A-z~0.9_");
  EXPECT_EQ(UrlEncode("a b&c=d?e/f#g%"), "a%20b%26c%3Dd%3Fe%2Ff%23g%25");
  // Encoding works by byte: the two UTF-8 bytes of one letter give two escapes, with upper-case
  // digits.
  EXPECT_EQ(UrlEncode("\xc3\xa9"), "%C3%A9");
}

}  // namespace
}  // namespace quorl
