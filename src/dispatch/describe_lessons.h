// Member descriptions of the lesson and roster classes (see describe.h).
#pragma once

#include "dispatch/describe.h"
#include "quorl/lessons/lesson.h"
#include "quorl/lessons/lesson_assignment.h"
#include "quorl/lessons/lesson_menu.h"
#include "quorl/lessons/tutorial.h"
#include "quorl/roster/student.h"
#include "quorl/roster/students.h"

namespace quorl::dispatch::describe {

template <>
struct Members<LessonAssignment> {
  template <class C>
  static void Describe(C& c) {
    using T = LessonAssignment;
    c.field("LessonFilename", &T::LessonFilename);
    c.field("CourseID", &T::CourseID);
    c.field("SectionID", &T::SectionID);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("objNode"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("objNode"));
    c.method("Class_Initialize", &T::Class_Initialize, args());
  }
};

template <>
struct Members<Lesson> {
  template <class C>
  static void Describe(C& c) {
    using T = Lesson;
    c.field("Title", &T::Title);
    c.property("LessonAssignments", &T::LessonAssignments, &T::SetLessonAssignments);
    c.property("Tasks", &T::Tasks, &T::SetTasks);
    c.field("LessonFilename", &T::LessonFilename);
    c.field("LessonObjType", &T::LessonObjType);
    c.field("LessonID", &T::LessonID);
    c.field("ExternalID", &T::ExternalID);
    c.field("Completed", &T::Completed);
    c.field("Source", &T::Source);
    c.method("GetLessons", &T::GetLessons, args("Directory", "lessonType"), kBlocking);
    c.method("GetStudentLessons", &T::GetStudentLessons,
             args("Directory", "StudentID", "Completed", "taskPool"), kBlocking);
    c.method("CalcLessonFileComplete", &T::CalcLessonFileComplete, args("filename", "taskPool"), kBlocking);
    c.method("CalcLessonComplete", &T::CalcLessonComplete, args());
    c.method("Load", &T::Load, args("filename", "taskPool"), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("lessonNode", "taskPool", "filename"));
    c.method("Save", &T::Save, args("filename", opt("deleteOldIfChanged", false)), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("lessonNode"));
    c.method("Delete", &T::Delete, args("filename"), kBlocking);
  }
};

template <>
struct Members<Tutorial> {
  template <class C>
  static void Describe(C& c) {
    using T = Tutorial;
    c.field("Title", &T::Title);
    c.property("LessonTitleFiles", &T::LessonTitleFiles, &T::SetLessonTitleFiles);
    c.property("Lessons", &T::Lessons, &T::SetLessons);
    c.field("BaseHREF", &T::BaseHREF);
    c.field("Spacer", &T::Spacer);
    c.field("TutorialType", &T::TutorialType);
    c.field("LessonObjType", &T::LessonObjType);
    // Loads the lessons it lists: file and server work.
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode,
             args("objNode", "directoryList", "taskPool", "StudentID", "saveDir"), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("tutorialNode"));
  }
};

template <>
struct Members<LessonMenu> {
  template <class C>
  static void Describe(C& c) {
    using T = LessonMenu;
    c.field("Title", &T::Title);
    c.property("Tutorials", &T::Tutorials, &T::SetTutorials);
    c.field("LessonMenuObjType", &T::LessonMenuObjType);
    c.method("GetLessonMenus", &T::GetLessonMenus, args("Directory"), kBlocking);
    c.method("Load", &T::Load, args("filename", "directoryList", "taskPool", "StudentID", "saveDir"),
             kBlocking);
    c.method("Save", &T::Save, args("filename"), kBlocking);
  }
};

template <>
struct Members<Student> {
  template <class C>
  static void Describe(C& c) {
    using T = Student;
    c.field("hasPassword", &T::hasPassword);
    c.property("StudentID", &T::StudentID, &T::SetStudentID);
    c.property("LastName", &T::LastName, &T::SetLastName);
    c.property("FirstName", &T::FirstName, &T::SetFirstName);
    c.property("MiddleInit", &T::MiddleInit, &T::SetMiddleInit);
    c.property("Course", &T::Course, &T::SetCourse);
    c.property("Section", &T::Section, &T::SetSection);
    c.property("UserName", &T::UserName, &T::SetUserName);
    c.method("CheckPassword", &T::CheckPassword, args("password"));
    c.method("SetPassword", &T::SetPassword, args("password"));
    c.method("SetEncryptedPassword", &T::SetEncryptedPassword, args("password"));
    c.method("GetPropertyIndex", &T::GetPropertyIndex, args("propertyName"));
    c.method("GetProperty", &T::GetProperty, args("Index"));
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("theNode", "courses"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("theNode", "theDoc", "courses"));
    c.method("Clone", &T::Clone, args());
    c.method("Validate", &T::Validate, args("courses", "errCode", "errDesc"));
  }
};

template <>
struct Members<Students> {
  template <class C>
  static void Describe(C& c) {
    using T = Students;
    c.property("Students", &T::Items, &T::SetItems);
    c.method("Load", &T::Load, args("filename", "courses"), kBlocking);
    c.method("LoadWithFilter", &T::LoadWithFilter,
             args("filename", "courses", "CourseID", "SectionID", "StudentID"), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("root", "courses"));
    c.method("Save", &T::Save, args("filename", "courses"), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("theNode", "courses"));
    c.method("AddStudent", &T::AddStudent, args("filename", "theStudent", "courses"), kBlocking);
    c.method("ReplaceStudent", &T::ReplaceStudent, args("filename", "theStudent", "courses"), kBlocking);
    c.method("DeleteStudent", &T::DeleteStudent, args("filename", "theStudent", "courses"), kBlocking);
    c.method("MatchUserName", &T::MatchUserName, args("UserName"));
    c.method("Authenticate", &T::Authenticate, args("UserName", "password"));
    c.method("Exists", &T::Exists, args("StudentID"));
    c.method("Sort", &T::Sort, args("fieldname1", opt("fieldname2", ""), opt("fieldname3", "")));
    c.method("Filter", &T::Filter,
             args("fieldname1", "value1", opt("fieldname2", ""), opt("value2", ""), opt("fieldname3", ""),
                  opt("value3", "")));
    c.method("Selectionsort", &T::Selectionsort, args("values", "field1", "field2", "field3"));
  }
};

}  // namespace quorl::dispatch::describe
