// Member descriptions of the store and preference classes (see describe.h).
#pragma once

#include "dispatch/describe.h"
#include "quorl/prefs/exam_list.h"
#include "quorl/prefs/preferences.h"
#include "quorl/store/check_setup.h"
#include "quorl/store/file_system_object.h"
#include "quorl/store/module_disc_manager.h"
#include "quorl/store/registry.h"
#include "quorl/store/security.h"
#include "quorl/store/title_filename.h"

namespace quorl::dispatch::describe {

template <>
struct Members<TitleFilename> {
  template <class C>
  static void Describe(C& c) {
    using T = TitleFilename;
    c.field("Title", &T::Title);
    c.field("filename", &T::filename);
    c.field("Directory", &T::Directory);
    c.field("LessonObjType", &T::LessonObjType);
    c.method("SetValues", &T::SetValues, args("pTitle", "pDirectory", "pFilename"));
    c.method("LoadValues", &T::LoadValues, args("pDirectory", "pFilename", opt("pObjName", "Exam")),
             kBlocking);
  }
};

template <>
struct Members<Encryption> {
  template <class C>
  static void Describe(C& c) {
    c.method("Encrypt", &Encryption::Encrypt, args("Source"));
  }
};

template <>
struct Members<CheckSetup> {
  template <class C>
  static void Describe(C& c) {
    // The method CheckSetup of the object model.
    c.method("CheckSetup", &CheckSetup::Run, args("AppName", "RegistrySection"), kBlocking);
  }
};

template <>
struct Members<Security> {
  template <class C>
  static void Describe(C& c) {
    using T = Security;
    c.method("Login", static_cast<bool (T::*)(std::string&)>(&T::Login), args("ServerPath"), kBlocking);
    c.method("ValidationString", &T::ValidationString, args());
    c.method("SetValidationString", static_cast<void (T::*)(std::string&)>(&T::SetValidationString),
             args("theString"));
    c.method("ValidateLoginKey", &T::ValidateLoginKey, args("LoginKey", "LoginValue"));
  }
};

template <>
struct Members<FileSystemObject> {
  template <class C>
  static void Describe(C& c) {
    using T = FileSystemObject;
    c.method("FileExists", &T::FileExists, args("path"), kBlocking);
    c.method("FolderExists", &T::FolderExists, args("path"), kBlocking);
    c.method("GetFolderFiles", &T::GetFolderFiles, args("folder"), kBlocking);
    c.method("GetFileAttributes", &T::GetFileAttributes, args("path"), kBlocking);
    c.method("DeleteFile", &T::DeleteFile, args("path", opt("force", false)), kBlocking);
    c.method("GetBaseName", &T::GetBaseName, args("path"));
    c.method("GetExtensionName", &T::GetExtensionName, args("path"));
  }
};

template <>
struct Members<FileSystemObjectHandle> {
  template <class C>
  static void Describe(C& c) {
    c.property("fsoHandle", &FileSystemObjectHandle::fsoHandle, &FileSystemObjectHandle::SetfsoHandle);
  }
};

template <>
struct Members<ModuleDiscManager> {
  template <class C>
  static void Describe(C& c) {
    using T = ModuleDiscManager;
    c.property("moduleHash", &T::moduleHash, &T::SetmoduleHash);
    c.method("LoadConfigFile", &T::LoadConfigFile, args("xmlFileName"), kBlocking);
    c.method("GetFileForModule", &T::GetFileForModule, args("moduleName"));
  }
};

template <>
struct Members<Registry> {
  template <class C>
  static void Describe(C& c) {
    using T = Registry;
    c.field("Key", &T::Key);
    c.field("Value", &T::Value);
    c.field("SubKey", &T::SubKey);
    c.field("Data", &T::Data);
    c.getter("HKEY_CLASSES_ROOT", &T::HKEY_CLASSES_ROOT);
    c.getter("HKEY_CURRENT_USER", &T::HKEY_CURRENT_USER);
    c.getter("HKEY_LOCAL_MACHINE", &T::HKEY_LOCAL_MACHINE);
    c.getter("HKEY_USERS", &T::HKEY_USERS);
    c.getter("HKEY_PERFORMANCE_DATA", &T::HKEY_PERFORMANCE_DATA);
    c.method("ReadValue", &T::ReadValue, args(), kBlocking);
    c.method("WriteValue", &T::WriteValue, args(), kBlocking);
    c.method("fDeleteValue", &T::fDeleteValue, args("HKey", "strPath", "strValue"), kBlocking);
    c.method("fGetstring", &T::fGetstring, args("HKey", "strPath", "strValue"), kBlocking);
    c.method("fSaveString", &T::fSaveString, args("HKey", "strPath", "strValue", "strdata"), kBlocking);
  }
};

template <>
struct Members<Preferences> {
  template <class C>
  static void Describe(C& c) {
    using T = Preferences;
    c.field("StudentLoginRequired", &T::StudentLoginRequired);
    c.field("ExamPWRequired", &T::ExamPWRequired);
    c.field("ExamRetakeAllowed", &T::ExamRetakeAllowed);
    c.field("QuestionRetakeAllowed", &T::QuestionRetakeAllowed);
    c.field("QuestionRetakeCount", &T::QuestionRetakeCount);
    c.field("DisplayFeedback", &T::DisplayFeedback);
    c.field("EnablePrinting", &T::EnablePrinting);
    c.field("DetailedFeedback", &T::DetailedFeedback);
    c.field("TimeLimit", &T::TimeLimit);
    c.field("RandomQuestionOrder", &T::RandomQuestionOrder);
    c.field("RandomQuestionLimit", &T::RandomQuestionLimit);
    c.field("Inherited", &T::Inherited);
    c.field("hasPassword", &T::hasPassword);
    c.field("StartDate", &T::StartDate);
    c.field("EndDate", &T::EndDate);
    c.field("DisplayHint", &T::DisplayHint);
    c.field("EnableRef", &T::EnableRef);
    c.field("AllowSelfRegister", &T::AllowSelfRegister);
    c.field("EnablePause", &T::EnablePause);
    c.field("DelayExamResultsDate", &T::DelayExamResultsDate);
    c.field("DisplayRemediation", &T::DisplayRemediation);
    c.property("EncryptedPasswordProp", &T::EncryptedPasswordProp, &T::SetEncryptedPasswordProp);
    c.method("CheckPassword", &T::CheckPassword, args("password"));
    c.method("SetPassword", &T::SetPassword, args("password"));
    c.method("LoadFromXMLNode", &T::LoadFromXMLNode, args("PrefXMLNode"));
    c.method("SaveToXMLNode", &T::SaveToXMLNode, args("prefNode"));
    c.method("Load", &T::Load, args("filename"), kBlocking);
    c.method("Save", &T::Save, args("filename"), kBlocking);
  }
};

template <>
struct Members<ExamList> {
  template <class C>
  static void Describe(C& c) {
    using T = ExamList;
    c.field("Title", &T::Title);
    c.property("Exams", &T::Exams, &T::SetExams);
    c.property("Prefs", &T::Prefs, &T::SetPrefs);
    c.field("ExamListFilename", &T::ExamListFilename);
    c.method("GetExamLists", &T::GetExamLists, args("Directory"), kBlocking);
    c.method("Load", &T::Load, args("filename", "directoryList"), kBlocking);
    c.method("Save", &T::Save, args("filename"), kBlocking);
    c.method("Delete", &T::Delete, args("filename"), kBlocking);
    c.method("CheckPassword", &T::CheckPassword, args("password"));
    c.method("SetPassword", &T::SetPassword, args("password"));
    c.method("SetPreferences", &T::SetPreferences, args("thePrefs"));
  }
};

}  // namespace quorl::dispatch::describe
