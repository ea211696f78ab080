/*
 * Holds the fixed table of creatable classes and turns a ProgID into a new object. Factories are
 * kept apart from the table, in a parallel vector that starts out all null and is filled by
 * RegisterClassFactory, or swapped by ExchangeClassFactory. Names go through one case-folded index
 * to a row, and the row's position picks the factory slot. CreateObject therefore succeeds only
 * for a class that has a row and whose factory was registered beforehand. The tables are
 * function-local statics, built on first use, so the lookups work during static initialisation
 * too.
 */
#include "quorl/frame/class_table.h"

#include <cstddef>
#include <unordered_map>

#include "frame/class_registry.h"
#include "quorl/frame/error.h"
#include "quorl/frame/text.h"

namespace quorl {
namespace {

// Folded ProgIDs and class names to positions in the class table.
const std::unordered_map<std::string, std::size_t>& NameIndex() {
  // Built once from ClassTable(), which has its own static and never calls back here, so the order
  // of first use doesn't matter.
  static const std::unordered_map<std::string, std::size_t> index = [] {
    std::unordered_map<std::string, std::size_t> m;
    const auto& table = ClassTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Each row is entered twice with the same position: row 2 is found under both the folded
      // "QuorlLorvix.Encryption" and the folded "Encryption". emplace keeps the first entry, so if
      // two keys ever folded alike the earlier row would win.
      m.emplace(FoldCase(table[i].prog_id), i);
      m.emplace(FoldCase(table[i].name), i);
    }
    return m;
  }();
  return index;
}

// One factory slot per class of the table. A function-local static, so
// registrations made while other translation units are being initialised
// find it constructed.
std::vector<ClassFactory>& Factories() {
  // A null slot means that no factory is registered for the class. The vector is sized from the
  // table and never resized, so the slot references taken by the callers stay valid.
  static std::vector<ClassFactory> factories(ClassTable().size(), nullptr);
  return factories;
}

// `info` must point into ClassTable() itself, as the results of FindClass do; the pointer
// difference is meaningless for null or for a copied ClassInfo. A pointer to the third row gives
// 2.
std::size_t PositionOf(const ClassInfo* info) { return static_cast<std::size_t>(info - ClassTable().data()); }

}  // namespace

const TypeLibraryInfo& TypeLibrary() {
  static const TypeLibraryInfo info{"QuorlLorvix", 1, 0, 1033, "{55A4CFA2-B279-4751-A031-0B6897F6B6A8}"};
  return info;
}

// Row positions tie the tables together: NameIndex stores them and Factories has one slot for
// each, while FindClass hands out pointers to the rows. The table must therefore stay constant
// once built. A new row needs no other change here, since the index and the slots are derived from
// it, but CreateObject refuses the class until a factory is registered.
const std::vector<ClassInfo>& ClassTable() {
  static const std::vector<ClassInfo> table = {
      {"ExamList", "QuorlLorvix.ExamList", "{080F85FC-BE4C-4050-91A5-7B84B4322755}", "_ExamList",
       "{8CC0F104-37F5-4289-96CF-B02859B39B1D}"},
      {"TitleFilename", "QuorlLorvix.TitleFilename", "{6F02C57E-45FE-4371-8961-E2E936F546BB}",
       "_TitleFilename", "{CF34FC96-C3CA-444C-82F6-38639D9FD10F}"},
      {"Encryption", "QuorlLorvix.Encryption", "{F6308360-BE70-474C-B185-9C1C69C1D942}", "_Encryption",
       "{A097679C-2E07-4FD2-ABE3-D7428ECA4C02}"},
      {"CheckSetup", "QuorlLorvix.CheckSetup", "{3FC3DD14-69F0-41DE-972F-8A531752AA0A}", "_CheckSetup",
       "{E826BE3C-56D8-4951-8232-44F809B30DCA}"},
      {"Security", "QuorlLorvix.Security", "{3664ED88-CD21-4DAE-B535-34C223D2355C}", "_Security",
       "{1FAB2B51-987D-423A-92B6-41E1EAEC27AE}"},
      {"VellardExam", "QuorlLorvix.VellardExam", "{FC92C94A-3ECF-441B-9349-411094762198}", "_VellardExam",
       "{283521C2-7B6C-4720-804A-00BAF4ECC5AF}"},
      {"Objective", "QuorlLorvix.Objective", "{BFC99AD6-ECEE-4425-8161-41D908136E2E}", "_Objective",
       "{08BD1554-CABF-4FF4-BBE1-D8E901D1C142}"},
      {"Objectives", "QuorlLorvix.Objectives", "{DC405424-82E8-4D7B-88E4-D8913C5C5B76}", "_Objectives",
       "{B03CEF8B-36FA-47B8-BFA2-D73947D9642C}"},
      {"LessonMenu", "QuorlLorvix.LessonMenu", "{0D928C3E-B96A-4DCD-AD1C-8B331C0FBD82}", "_LessonMenu",
       "{ED2A5278-7A44-4906-88B1-9ADCC1D29002}"},
      {"Lesson", "QuorlLorvix.Lesson", "{E2ABAFAF-4EA2-45F4-BA5F-C35E276252FA}", "_Lesson",
       "{DF62E06E-6248-4E19-BF87-265E1E60458D}"},
      {"TextBook", "QuorlLorvix.TextBook", "{51098A43-6E0A-4D88-91CE-C2C184CF51AE}", "_TextBook",
       "{D734C714-3618-4306-B102-F893C901F746}"},
      {"TextBooks", "QuorlLorvix.TextBooks", "{4BFDAE85-1C84-47F8-80B6-DF86A3C980C0}", "_TextBooks",
       "{F0F45F2F-14ED-4636-937B-9A8C0D240B9D}"},
      {"Task", "QuorlLorvix.Task", "{A23C665A-39D6-4455-AFBA-755374559E20}", "_Task",
       "{34E7855F-DEEF-4DEE-9C09-77F934B3AD84}"},
      {"CourseSection", "QuorlLorvix.CourseSection", "{FBA1B00F-8843-4F1C-8CED-CCF18ECDF150}",
       "_CourseSection", "{8D23245E-513C-44DF-BE97-59EC487B5D5B}"},
      {"Courses", "QuorlLorvix.Courses", "{81479F2B-1025-4598-86A5-1F571BC63F40}", "_Courses",
       "{81DE872E-1CD3-4534-B2F0-E0A7C6D8129C}"},
      {"TaskPool", "QuorlLorvix.TaskPool", "{1995321A-5E88-4C31-948C-2F6875750DD7}", "_TaskPool",
       "{3D97BA73-E5B4-4ABB-BB8E-59DCD469058F}"},
      {"Tutorial", "QuorlLorvix.Tutorial", "{AA024402-63F2-4409-85FC-18E1601E4F9D}", "_Tutorial",
       "{A840F34C-C2EA-4714-B989-162A0CFE80EC}"},
      {"Course", "QuorlLorvix.Course", "{3DAB404E-D0D1-41CA-B595-B63AC0A6C117}", "_Course",
       "{B9B754FC-A33F-4DE1-AC68-81C207391EC8}"},
      {"Student", "QuorlLorvix.Student", "{6E0F4294-D753-47DB-8AF6-F8777AAFF071}", "_Student",
       "{B82CC33B-0DF7-4B96-9D44-F15A562D77F6}"},
      {"Reference", "QuorlLorvix.Reference", "{107B71E7-6B45-4B63-B60A-FD56D7B08C29}", "_Reference",
       "{C3FDC4F2-A15F-4F1F-8B07-3CBDC8942BF1}"},
      {"QuestionPool", "QuorlLorvix.QuestionPool", "{32BB0791-6936-4BB1-B2F2-9CF82500961F}", "_QuestionPool",
       "{F3565C43-1F44-4267-A02E-51E3EA7385CF}"},
      {"Students", "QuorlLorvix.Students", "{42CAD69D-CE6B-4DCD-8F8E-2732BB7890EC}", "_Students",
       "{E2B6886F-9D42-42D2-A9D5-F62ED6DE7C8A}"},
      {"DialogBox", "QuorlLorvix.DialogBox", "{0B168107-5679-4921-A32D-B52B2B7BFC90}", "_DialogBox",
       "{4D510D5E-F2D4-4DAC-9EDF-F9337920E663}"},
      {"LiveExResults", "QuorlLorvix.LiveExResults", "{80316908-E47D-45E9-AD36-F3A4BEF2013D}",
       "_LiveExResults", "{92A0917A-6B31-49E4-A89E-9059322EDB12}"},
      {"LiveExScore", "QuorlLorvix.LiveExScore", "{991530C8-998F-4952-B2E9-E6D61B001C31}", "_LiveExScore",
       "{76FD652A-481F-4DE8-9B48-FD1A04CE1987}"},
      {"FileSystemObjectHandle", "QuorlLorvix.FileSystemObjectHandle",
       "{331E4FDB-5FF6-4295-ADC0-5D5781CDD699}", "_FileSystemObjectHandle",
       "{03B910D6-B99D-48AD-8315-84F7E9BA85CE}"},
      {"VellardLesson", "QuorlLorvix.VellardLesson", "{17482408-5F11-4EC5-B0FF-D00B82C72410}",
       "_VellardLesson", "{4EB0C980-E6BF-482D-9459-8D8683A6EF18}"},
      {"VellardLiveEx", "QuorlLorvix.VellardLiveEx", "{677E9D52-489B-430A-A1AC-B24762C4CF8D}",
       "_VellardLiveEx", "{E8229722-A9E4-4CA6-A025-16C699216DAF}"},
      {"Registry", "QuorlLorvix.Registry", "{8947976C-193F-482C-95B4-BE83D34B9958}", "_Registry",
       "{1CB9666E-863D-4418-93D5-A5077E191855}"},
      {"ExamAssignment", "QuorlLorvix.ExamAssignment", "{DF35AFC2-98B8-477A-B4EE-5716C6753B79}",
       "_ExamAssignment", "{2E43C8F5-2B41-4D5F-B9F5-28C13D093D76}"},
      {"LessonAssignment", "QuorlLorvix.LessonAssignment", "{5183573A-AB34-4244-9136-1C931BCB0D97}",
       "_LessonAssignment", "{8658097C-1F54-4C31-8E43-8DF6D83A7CA5}"},
      {"ExamInfo", "QuorlLorvix.ExamInfo", "{FB43CEAA-569D-4B40-B239-411C210572A6}", "_ExamInfo",
       "{D9DE468D-A4FE-498B-A06F-C4BF75C227B5}"},
      {"ModuleDiscManager", "QuorlLorvix.ModuleDiscManager", "{3F1427E5-83D7-4540-8C50-DD8277034B18}",
       "_ModuleDiscManager", "{CA736150-EC91-4D31-8BEE-6811CE1F552B}"},
      {"Exam", "QuorlLorvix.Exam", "{F24D9E8D-C1B0-4AF1-9F03-ADF9B1D110AE}", "_Exam",
       "{A8C0E995-4FDE-41B7-9CDA-551B257CF2FB}"},
      {"Question", "QuorlLorvix.Question", "{44FBBCAC-EC4A-4C60-9FA5-99BA1082CCB6}", "_Question",
       "{992AA4B8-648D-4475-A3C3-837F2AD14E5A}"},
      {"Preferences", "QuorlLorvix.Preferences", "{297DA5F5-CF62-425E-8855-DD8429C6067B}", "_Preferences",
       "{8D9F7CF4-97AE-484A-A97B-60DA00C2FA97}"},
  };
  return table;
}

// Values have meaning only within their own enumeration: 2 is TextBook in LessonSources but
// Practice in ExamSources.
const std::vector<EnumInfo>& Enumerations() {
  static const std::vector<EnumInfo> enums = {
      {"LessonTypes", {{"All", -1}, {"Raw", 1}, {"Student", 2}}},
      {"ExamTypes", {{"All", -1}, {"Raw", 1}, {"Student", 2}}},
      {"LessonObjTypes", {{"LessonObjType_Lesson", 1}, {"LessonObjType_Textbook", 2}}},
      {"LessonSources", {{"Custom", 0}, {"Canned", 1}, {"TextBook", 2}, {"Results", 3}, {"Temporary", 4}}},
      {"ExamSources", {{"Custom", 0}, {"Canned", 1}, {"Practice", 2}, {"Results", 3}, {"Temporary", 4}}},
      {"TutorialTypes", {{"TutorialNormal", 0}, {"TutorialNoExpand", 1}, {"TutorialSingle", 2}}},
  };
  return enums;
}

// Accepts either form of the name, in any letter case, and returns null for an unknown one. The
// pointer refers to the static table, so the caller doesn't own it and PositionOf can take it.
const ClassInfo* FindClass(const std::string& prog_id_or_name) {
  const auto& index = NameIndex();
  auto it = index.find(FoldCase(prog_id_or_name));
  return it == index.end() ? nullptr : &ClassTable()[it->second];
}

// The first registration wins. The result is false, with nothing changed, for a null or unknown
// name, a null factory, or a class that already has one. The name may also be the ProgID, because
// FindClass takes both.
bool RegisterClassFactory(const char* class_name, ClassFactory factory) {
  const ClassInfo* info = class_name ? FindClass(class_name) : nullptr;
  if (!info || !factory) return false;
  ClassFactory& slot = Factories()[PositionOf(info)];
  // An occupied slot is left alone, so a second registration can't replace the factory in use;
  // ExchangeClassFactory is the way to do that.
  if (slot) return false;
  slot = factory;
  return true;
}

// Unlike RegisterClassFactory, this overwrites an occupied slot and accepts null. Passing the
// returned value back therefore restores the earlier state, even when the slot was empty. A null
// result can mean an unknown class or a slot that held nothing.
ClassFactory frame::ExchangeClassFactory(const std::string& class_name, ClassFactory factory) {
  const ClassInfo* info = FindClass(class_name);
  if (!info) return nullptr;
  ClassFactory& slot = Factories()[PositionOf(info)];
  ClassFactory previous = slot;
  slot = factory;
  return previous;
}

// Raises kCannotCreateObject instead of returning null, so callers always get an object. The two
// failures differ in their detail: an unknown ProgID is reported as the caller wrote it, a known
// class without an object by its table names.
ObjectPtr CreateObject(const std::string& prog_id) {
  const ClassInfo* info = FindClass(prog_id);
  // FindClass also matches bare class names, which are not valid here: "Exam" finds a row but
  // differs from its ProgID "QuorlLorvix.Exam" and is refused, while "quorllorvix.exam" passes.
  if (!info || !EqualsIgnoreCase(info->prog_id, prog_id)) {
    RaiseRuntime(errc::kCannotCreateObject, prog_id);
  }
  ClassFactory factory = Factories()[PositionOf(info)];
  ObjectPtr object = factory ? factory() : nullptr;
  // Reached both when no factory is registered and when the factory itself returned null.
  if (!object) {
    RaiseRuntime(errc::kCannotCreateObject,
                 std::string(info->prog_id) + " (class " + info->name + " is not built into this library)");
  }
  return object;
}

}  // namespace quorl
