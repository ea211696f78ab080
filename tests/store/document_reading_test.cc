// Every class reads its documents through one conforming parser: a local file
// or object-server reply that is not well-formed XML makes Load false and
// changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "quorl/curriculum/task_pool.h"
#include "quorl/frame/variant.h"
#include "quorl/prefs/preferences.h"
#include "quorl/roster/students.h"
#include "support/loopback_server.h"
#include "support/not_well_formed.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

constexpr const char* kOneTask =
    "<taskPool><task><id>T1</id><taskName>N1</taskName><baseHREF>a.htm</baseHREF></task></taskPool>";

class NotWellFormedLoadTest : public LoopbackServerTest, public ::testing::WithParamInterface<BadDocument> {
 protected:
  // Loads the bad document once from a local file and once as the server's
  // reply; `load` gives the outcome of each.
  template <class Load>
  void BothWays(Load load) {
    const std::string file = dir().File("bad.xml");
    WriteBytes(file, GetParam().text);
    EXPECT_FALSE(load(file)) << "local file";
    server().ScriptReply(GetParam().text);
    EXPECT_FALSE(load(Url("bad.xml"))) << "server reply";
  }
};

TEST_P(NotWellFormedLoadTest, PreferencesKeepTheirFields) {
  Preferences p;
  p.SetPassword("secret");
  p.TimeLimit = 45;
  p.Inherited = false;
  p.RandomQuestionOrder = true;
  const std::string digest = p.EncryptedPasswordProp();
  BothWays([&](const std::string& name) {
    bool loaded = p.Load(name);
    // The fields a present document resets are untouched.
    EXPECT_TRUE(p.hasPassword);
    EXPECT_EQ(p.EncryptedPasswordProp(), digest);
    EXPECT_EQ(p.TimeLimit, 45);
    EXPECT_FALSE(p.Inherited);
    EXPECT_TRUE(p.RandomQuestionOrder);
    return loaded;
  });
}

TEST_P(NotWellFormedLoadTest, TaskPoolKeepsItsTasks) {
  TaskPool pool;
  WriteBytes(dir().File("good.xml"), kOneTask);
  ASSERT_TRUE(pool.Load(dir().File("good.xml"), Variant::Null()));
  BothWays([&](const std::string& name) {
    bool loaded = pool.Load(name, Variant::Null());
    EXPECT_EQ(pool.Tasks()->Count(), 1);
    return loaded;
  });
}

TEST_P(NotWellFormedLoadTest, StudentsLoadNothing) {
  Students students;
  BothWays([&](const std::string& name) {
    bool loaded = students.Load(name, Variant::Null());
    EXPECT_EQ(students.Items()->Count(), 0);
    return loaded;
  });
}

INSTANTIATE_TEST_SUITE_P(Documents, NotWellFormedLoadTest, ::testing::ValuesIn(NotWellFormedDocuments()),
                         ParamName());

// The same documents made well-formed load: the refusals above are the
// parser's, not the loaders'.
TEST(DocumentReadingTest, AWindows1252PoolWithAnInternalEntityLoads) {
  TempDir dir;
  WriteBytes(dir.File("pool.xml"),
             "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
             "<!DOCTYPE taskPool [<!ENTITY d \"1/2/2003\">]>"
             "<taskPool><task><id>T1</id><taskName>\x93&d;\x94</taskName><baseHREF>a.htm</baseHREF></task>"
             "</taskPool>");
  TaskPool pool;
  ASSERT_TRUE(pool.Load(dir.File("pool.xml"), Variant::Null()));
  ASSERT_EQ(pool.Tasks()->Count(), 1);
  EXPECT_EQ(pool.Tasks()->Item(1)->Name,
            "\xe2\x80\x9c"
            "1/2/2003"
            "\xe2\x80\x9d");
}

}  // namespace
}  // namespace quorl
