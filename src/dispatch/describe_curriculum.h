// Member descriptions of the curriculum classes (see describe.h).
#pragma once

#include "dispatch/describe.h"
#include "quorl/curriculum/course.h"
#include "quorl/curriculum/course_section.h"
#include "quorl/curriculum/courses.h"
#include "quorl/curriculum/objective.h"
#include "quorl/curriculum/objectives.h"
#include "quorl/curriculum/reference.h"
#include "quorl/curriculum/task.h"
#include "quorl/curriculum/task_pool.h"
#include "quorl/curriculum/text_book.h"
#include "quorl/curriculum/text_books.h"

namespace quorl::dispatch::describe {

template <>
struct Members<TextBook> {
  template <class C>
  static void Describe(C& c) {
    using T = TextBook;
    c.field("ID", &T::ID);
    c.field("Title", &T::Title);
    c.field("Author", &T::Author);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("objNode"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("objNode"));
    c.method("Class_Initialize", &T::Class_Initialize, args());
  }
};

template <>
struct Members<TextBooks> {
  template <class C>
  static void Describe(C& c) {
    using T = TextBooks;
    c.property("TextBooks", &T::Items, &T::SetItems);
    c.method("Load", &T::Load, args("filename"), kBlocking);
    c.method("Exists", &T::Exists, args("textBookID"));
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("root"));
    c.method("Save", &T::Save, args("filename"), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("textBooksNode"));
  }
};

template <>
struct Members<Reference> {
  template <class C>
  static void Describe(C& c) {
    using T = Reference;
    c.property("TextBook", &T::TextBook, &T::SetTextBook);
    c.field("RefText", &T::RefText);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("objNode", "textBooks"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("objNode"));
    c.method("SetTextBookID", &T::SetTextBookID, args("textBookID"));
    c.method("Class_Initialize", &T::Class_Initialize, args());
  }
};

template <>
struct Members<Objective> {
  template <class C>
  static void Describe(C& c) {
    using T = Objective;
    c.field("ID", &T::ID);
    c.field("Module", &T::Module);
    c.field("SkillSet", &T::SkillSet);
    c.field("Label", &T::Label);
    c.property("References", &T::References, &T::SetReferences);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("objNode", "textBooks"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("objNode"));
    c.method("Class_Initialize", &T::Class_Initialize, args());
  }
};

template <>
struct Members<Objectives> {
  template <class C>
  static void Describe(C& c) {
    using T = Objectives;
    c.property("Objectives", &T::Items, &T::SetItems);
    c.method("Load", &T::Load, args("filename", "textBooks"), kBlocking);
    c.method("Exists", &T::Exists, args("objectiveID"));
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("root", "textBooks"));
    c.method("Save", &T::Save, args("filename"), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("theNode"));
  }
};

template <>
struct Members<Task> {
  template <class C>
  static void Describe(C& c) {
    using T = Task;
    c.field("ID", &T::ID);
    c.field("Name", &T::Name);
    c.property("Objective", &T::Objective, &T::SetObjective);
    c.field("BaseHREF", &T::BaseHREF);
    c.field("CompletionDate", &T::CompletionDate);
    c.property("References", &T::References, &T::SetReferences);
    c.method("Clone", &T::Clone, args());
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("theNode"));
    c.method("SetObjectiveID", &T::SetObjectiveID, args("objectiveID"));
  }
};

template <>
struct Members<TaskPool> {
  template <class C>
  static void Describe(C& c) {
    using T = TaskPool;
    c.property("Tasks", &T::Tasks, &T::SetTasks);
    c.method("GetModules", &T::GetModules, args());
    c.method("GetTasksByModule", &T::GetTasksByModule, args("moduleName"));
    c.method("Load", &T::Load, args("filename", "objectives", opt("textBooks", std::shared_ptr<TextBooks>())),
             kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode,
             args("root", "objectives", opt("textBooks", std::shared_ptr<TextBooks>())));
    c.method("Save", &T::Save, args("filename"), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("thePool"));
  }
};

template <>
struct Members<CourseSection> {
  template <class C>
  static void Describe(C& c) {
    using T = CourseSection;
    c.field("ID", &T::ID);
    c.field("Name", &T::Name);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("objNode"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("theNode"));
  }
};

template <>
struct Members<Course> {
  template <class C>
  static void Describe(C& c) {
    using T = Course;
    c.field("ID", &T::ID);
    c.field("Name", &T::Name);
    c.property("Sections", &T::Sections, &T::SetSections);
    c.field("NewSectionID", &T::NewSectionID);
    c.getter("TextBook", &T::TextBook);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("objNode", "textBooks"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("theNode"));
    c.method("AddSection", &T::AddSection, args("sectionName"));
    c.method("GetSections", &T::GetSections, args());
    c.method("SetTextBook", &T::SetTextBook, args("theTextBook"));
    c.method("SetTextBookID", &T::SetTextBookID, args("textBookID"));
    c.method("Class_Initialize", &T::Class_Initialize, args());
  }
};

template <>
struct Members<Courses> {
  template <class C>
  static void Describe(C& c) {
    using T = Courses;
    c.property("Courses", &T::Items, &T::SetItems);
    c.method("Load", &T::Load, args("filename", "textBooks"), kBlocking);
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("coursesNode", "textBooks"));
    c.method("Save", &T::Save, args("filename"), kBlocking);
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("theNode"));
    c.method("AddCourse", &T::AddCourse, args("courseName"));
    c.method("Exists", &T::Exists, args("CourseID"));
  }
};

}  // namespace quorl::dispatch::describe
