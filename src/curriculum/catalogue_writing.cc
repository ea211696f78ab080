#include "curriculum/catalogue_writing.h"

#include "quorl/frame/error.h"

namespace quorl::catalogue {

void TextWriter::Declaration() {
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  EndLine();
}

void TextWriter::StartLine() {
  if (indent_) out_.append(depth_ * 2, ' ');
}

void TextWriter::EndLine() {
  if (indent_) out_ += '\n';
}

void TextWriter::Leaf(const char* name, std::string_view value) {
  if (value.empty()) {
    Empty(name);
    return;
  }
  StartLine();
  out_ += '<';
  out_ += name;
  out_ += '>';
  AppendEscaped(out_, value);
  out_ += "</";
  out_ += name;
  out_ += '>';
  EndLine();
}

void TextWriter::Open(const char* name) {
  StartLine();
  out_ += '<';
  out_ += name;
  out_ += '>';
  EndLine();
  ++depth_;
}

void TextWriter::Close(const char* name) {
  --depth_;
  StartLine();
  out_ += "</";
  out_ += name;
  out_ += '>';
  EndLine();
}

void TextWriter::Empty(const char* name) {
  StartLine();
  out_ += '<';
  out_ += name;
  out_ += indent_ ? " />" : "/>";
  EndLine();
}

void TextWriter::AppendEscaped(std::string& out, std::string_view text) {
  std::size_t run = 0;  // start of the pending run of ordinary characters
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool special = c == '&' || c == '<' || c == '>' || (c < 32 && c != '\t' && c != '\n' && c != '\r');
    if (!special) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case 0: return;  // a DOM text ends at its first NUL; the serializer stops there too
      default: {
        const char ref[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
        out.append(ref, sizeof ref);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
}

void CheckTaskSavable(const Task& task) {
  // `objectiveRef` is the objective's ID: a task without an objective (or a
  // reference without a textbook) cannot be written. Refuse before anything
  // is written, naming the task, so that no partial document is stored.
  if (!task.Objective())
    RaiseRuntime(errc::kObjectNotSet, "task '" + task.ID + "' has no objective", "Task.SaveToXMLNode");
  CheckReferencesSavable(TaskAccess::References(task), "Task.SaveToXMLNode", "task '" + task.ID + "'");
}

}  // namespace quorl::catalogue
