/*
 * Checks the map from module names to files that is loaded from an XML configuration file, and the
 * object that hands out a FileSystemObject in a Variant. A load adds to the map the object already
 * holds, so several tests fill it first and look at what is left after a load that finds nothing,
 * fails or meets a duplicate. The last test works on real files in a temporary folder and changes
 * permissions to reach a refusal.
 */
#include "quorl/store/module_disc_manager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "quorl/frame/class_table.h"
#include "quorl/store/file_system_object.h"
#include "support/error_assert.h"
#include "support/temp_dir.h"

namespace quorl {
namespace {

class ModuleMapTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of its statement, so the file is complete before its
  // path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.File(name)) << text;
    return dir_.File(name);
  }
  TempDir dir_;
};

TEST_F(ModuleMapTest, LoadsPairsAndSkipsIncompleteModules) {
  ModuleDiscManager m;
  // Excel lacks a file, orphan.dat lacks a name and `other` is a different element, so two pairs
  // remain. The unknown attribute `extra` is ignored.
  ASSERT_TRUE(m.LoadConfigFile(Write("m.xml",
                                     "<modules><module name='Word' file='disc1.dat' extra='x'/>"
                                     "<module name='Excel'/><module file='orphan.dat'/>"
                                     "<other name='Access' file='no.dat'/>"
                                     "<module name='Access' file='disc2.dat'/></modules>")));
  EXPECT_EQ(m.moduleHash()->Keys(), (std::vector<std::string>{"Word", "Access"}));
  EXPECT_EQ(m.GetFileForModule("Word"), "disc1.dat");
  // Names are matched by case, and a miss gives the text "Error" instead of raising.
  EXPECT_EQ(m.GetFileForModule("word"), "Error");
  EXPECT_EQ(m.GetFileForModule("Excel"), "Error");
}

TEST_F(ModuleMapTest, RootWithoutModulesLoadsAndKeepsTheMap) {
  ModuleDiscManager m;
  m.moduleHash()->Add("Word", "w.dat");
  EXPECT_TRUE(m.LoadConfigFile(Write("empty.xml", "<config><note/></config>")));
  EXPECT_EQ(m.moduleHash()->Count(), 1);
}

TEST_F(ModuleMapTest, MissingOrMalformedFileLeavesTheMapUnchanged) {
  ModuleDiscManager m;
  m.moduleHash()->Add("Word", "w.dat");
  EXPECT_FALSE(m.LoadConfigFile(dir_.File("absent.xml")));
  EXPECT_FALSE(m.LoadConfigFile(Write("bad.xml", "<modules><module name='A' file='a'/>")));
  EXPECT_FALSE(m.LoadConfigFile("http://127.0.0.1:1/modules.xml"));
  EXPECT_EQ(m.moduleHash()->Count(), 1);
}

TEST_F(ModuleMapTest, SecondLoadFailsOnTheFirstDuplicateAndKeepsEarlierPairs) {
  ModuleDiscManager m;
  ASSERT_TRUE(m.LoadConfigFile(Write("a.xml", "<m><module name='Word' file='1'/></m>")));
  std::string second = Write("b.xml",
                             "<m><module name='Excel' file='2'/><module name='Word' file='3'/>"
                             "<module name='Access' file='4'/></m>");
  // Pairs go in one by one without rollback: Excel is added, Word raises, Access is not reached.
  EXPECT_QUORL_ERROR(m.LoadConfigFile(second), errc::kDuplicateKey, "", "");
  EXPECT_EQ(m.moduleHash()->Keys(), (std::vector<std::string>{"Word", "Excel"}));
  EXPECT_EQ(m.GetFileForModule("Word"), "1");
}

TEST(FileSystemObjectHandleTest, HoldsAWorkingFileSystemObject) {
  auto handle = CreateObjectAs<FileSystemObjectHandle>("QuorlLorvix.FileSystemObjectHandle");
  auto fso = handle->fsoHandle().As<FileSystemObject>();
  ASSERT_TRUE(fso);
  TempDir dir;
  std::ofstream(dir.File("b.xml")) << "x";
  std::ofstream(dir.File("a.txt")) << "y";
  EXPECT_TRUE(fso->FileExists(dir.File("a.txt")));
  EXPECT_TRUE(fso->FolderExists(dir.path().string()));
  EXPECT_EQ(fso->GetFolderFiles(dir.path().string()), (std::vector<std::string>{"a.txt", "b.xml"}));
  EXPECT_EQ(fso->GetFileAttributes(dir.File("a.txt")), FileSystemObject::kNormal);
  EXPECT_EQ(fso->GetBaseName("C:\\x\\results.v2.xml"), "results.v2");
  EXPECT_EQ(fso->GetExtensionName("C:\\x\\results.v2.xml"), "xml");
  std::filesystem::permissions(dir.File("b.xml"), std::filesystem::perms::owner_read);
  EXPECT_EQ(fso->GetFileAttributes(dir.File("b.xml")), FileSystemObject::kReadOnly);
  // Without the second argument a read-only file is refused; with true it is deleted. Passing true
  // does not excuse a missing file, as the last attempt shows.
  EXPECT_QUORL_ERROR(fso->DeleteFile(dir.File("b.xml")), errc::kPermissionDenied, "", "");
  fso->DeleteFile(dir.File("b.xml"), true);
  EXPECT_FALSE(fso->FileExists(dir.File("b.xml")));
  EXPECT_QUORL_ERROR(fso->DeleteFile(dir.File("b.xml"), true), errc::kFileNotFound, "", "");
  handle->SetfsoHandle(Variant(std::string("replaced")));
  EXPECT_FALSE(handle->fsoHandle().IsObject());
}

}  // namespace
}  // namespace quorl
