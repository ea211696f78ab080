// Every described class, for the readers of the descriptions: `v` is called
// once per class, a base class before the classes derived from it.
//   v.template Class<T, Base>(name)  a library object (Base: its described base, or Object)
//   v.template Value<T>(name)        a plain value type or helper that is no library object
#pragma once

#include "dispatch/describe.h"
#include "dispatch/describe_assessment.h"
#include "dispatch/describe_curriculum.h"
#include "dispatch/describe_lessons.h"
#include "dispatch/describe_reporting.h"
#include "dispatch/describe_store.h"
#include "quorl/dispatch/xml_node.h"

namespace quorl::dispatch::describe {

template <>
struct Members<XMLNode> {
  template <class C>
  static void Describe(C& c) {
    c.getter("nodeName", &XMLNode::nodeName);
    c.getter("xml", &XMLNode::xml);
    c.getter("text", &XMLNode::text);
    c.method("selectSingleNode", &XMLNode::selectSingleNode, args("name"));
  }
};

template <class V>
void EachClass(V& v) {
  // The class table's classes, in its order.
  v.template Class<ExamList, Object>("ExamList");
  v.template Class<TitleFilename, Object>("TitleFilename");
  v.template Class<Encryption, Object>("Encryption");
  v.template Class<CheckSetup, Object>("CheckSetup");
  v.template Class<Security, Object>("Security");
  v.template Class<CourseRecord, Object>("CourseRecord");  // the base of the two below; not creatable
  v.template Class<VellardExam, CourseRecord>("VellardExam");
  v.template Class<Objective, Object>("Objective");
  v.template Class<Objectives, Object>("Objectives");
  v.template Class<LessonMenu, Object>("LessonMenu");
  v.template Class<Lesson, Object>("Lesson");
  v.template Class<TextBook, Object>("TextBook");
  v.template Class<TextBooks, Object>("TextBooks");
  v.template Class<Task, Object>("Task");
  v.template Class<CourseSection, Object>("CourseSection");
  v.template Class<Courses, Object>("Courses");
  v.template Class<TaskPool, Object>("TaskPool");
  v.template Class<Tutorial, Object>("Tutorial");
  v.template Class<Course, Object>("Course");
  v.template Class<Student, Object>("Student");
  v.template Class<Reference, Object>("Reference");
  v.template Class<QuestionPool, Object>("QuestionPool");
  v.template Class<Students, Object>("Students");
  v.template Class<DialogBox, Object>("DialogBox");
  v.template Class<LiveExResults, Object>("LiveExResults");
  v.template Class<LiveExScore, Object>("LiveExScore");
  v.template Class<FileSystemObjectHandle, Object>("FileSystemObjectHandle");
  v.template Class<VellardLesson, CourseRecord>("VellardLesson");
  v.template Class<VellardLiveEx, Object>("VellardLiveEx");
  v.template Class<Registry, Object>("Registry");
  v.template Class<ExamAssignment, Object>("ExamAssignment");
  v.template Class<LessonAssignment, Object>("LessonAssignment");
  v.template Class<ExamInfo, Object>("ExamInfo");
  v.template Class<ModuleDiscManager, Object>("ModuleDiscManager");
  v.template Class<Exam, Object>("Exam");
  v.template Class<Question, Object>("Question");
  v.template Class<Preferences, Object>("Preferences");
  // Library objects outside the class table.
  v.template Class<FileSystemObject, Object>("FileSystemObject");
  v.template Class<QuestionAnalysis, Object>("QuestionAnalysis");
  v.template Class<ObjectiveAnalysis, Object>("ObjectiveAnalysis");
  v.template Class<ItemAnalysis, Object>("ItemAnalysis");
  v.template Class<XMLNode, Object>("XMLNode");
  // Value types and helpers.
  v.template Value<StudentScore>("StudentScore");
  v.template Value<ReviewItem>("ReviewItem");
  v.template Value<OutboxEntry>("OutboxEntry");
  v.template Value<OutboxSendSummary>("OutboxSendSummary");
  v.template Value<Outbox>("Outbox");
}

}  // namespace quorl::dispatch::describe
