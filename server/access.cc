/*
 * Decides whether a request may reach its page. CheckAccess finds who is asking, by login key or
 * by HTTP Basic credentials, sorts the request into an operation and a document kind, and looks
 * both up in a table by role. One table entry is conditional: a player may save a roster only if
 * OnlyAddsStudents finds the stored one unchanged apart from new students. FailedLogins counts
 * failed logins per address and per account in a sliding window, either in its own tables under a
 * mutex or in a shared store. BasicCredentials splits the login header into name and password.
 */
#include "server/access.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>

#include "platform/xml.h"
#include "quorl/platform/clock.h"

namespace quorl::server {

namespace {

// rows: player, staff, admin; columns: the kinds of DocumentKind.
struct Row {
  Permission load, list, summary;
  // Indexed by the numeric value of DocumentKind, so the columns must keep the order of its
  // enumerators: student-owned, roster, student entry, other. Reordering the enumeration without
  // the table would silently hand out other rights.
  Permission save[4], erase[4];
};

constexpr Permission A = Permission::kAllow, D = Permission::kDeny, R = Permission::kRosterAddsOnly;

//                         load list summary   save: owned roster entry other   delete: owned roster entry
//                         other
constexpr Row kRules[] = {
    /* player */ {A, A, D, {A, R, D, D}, {A, D, D, D}},
    /* staff  */ {A, A, A, {A, A, A, A}, {A, A, A, A}},
    /* admin  */ {A, A, A, {A, A, A, A}, {A, A, A, A}},
};

// The element children of `node`, for comparing two rosters.
bool SameElement(const pugi::xml_node& a, const pugi::xml_node& b);

// Walks both lists in step, so the order of the children counts. The lists are equal only if both
// end together: when one runs out first, the other has an extra child.
bool SameChildren(pugi::xml_node a, pugi::xml_node b) {
  auto next = [](pugi::xml_node n) {
    // Whitespace-only text is no content (the reader drops it anyway).
    while (n && n.type() == pugi::node_pcdata && std::strspn(n.value(), " \t\r\n") == std::strlen(n.value()))
      n = n.next_sibling();
    return n;
  };
  pugi::xml_node x = next(a.first_child()), y = next(b.first_child());
  for (; x && y; x = next(x.next_sibling()), y = next(y.next_sibling()))
    if (!SameElement(x, y)) return false;
  return !x && !y;
}

// Compares without regard to order. `except` names an attribute that is left out on both sides,
// and null leaves out none.
bool SameAttributes(const pugi::xml_node& a, const pugi::xml_node& b, const char* except) {
  auto count = [except](const pugi::xml_node& n) {
    std::size_t k = 0;
    for (auto attr : n.attributes())
      if (except == nullptr || std::strcmp(attr.name(), except) != 0) ++k;
    return k;
  };
  // The loop below looks only from `a` to `b`, so an attribute that only `b` has would go
  // unnoticed. With id="1" against id="1" x="2", the counts 1 and 2 settle it.
  if (count(a) != count(b)) return false;
  for (auto attr : a.attributes()) {
    if (except != nullptr && std::strcmp(attr.name(), except) == 0) continue;
    pugi::xml_attribute other = b.attribute(attr.name());
    if (!other || std::strcmp(other.value(), attr.value()) != 0) return false;
  }
  return true;
}

// Recurses with SameChildren through the whole subtree. For text and comments, which have no name,
// the comparison of value() is the one that tells them apart.
bool SameElement(const pugi::xml_node& a, const pugi::xml_node& b) {
  if (a.type() != b.type() || std::strcmp(a.name(), b.name()) != 0 || std::strcmp(a.value(), b.value()) != 0)
    return false;
  return SameAttributes(a, b, nullptr) && SameChildren(a, b);
}

// The document of `text` when it is well-formed XML, read as the library
// reads documents.
bool Parse(const std::string& text, pugi::xml_document& doc) { return quorl::xml::Parse(doc, text); }

// A missing counter reads as 0. A stored roster without one thus accepts any counter from 0 up,
// while a save that drops a stored counter of 5 counts as lowering it.
long CounterOf(const pugi::xml_node& root) { return root.attribute("autoStudentID").as_int(0); }

}  // namespace

Permission Allowed(Role role, Operation operation, DocumentKind kind) {
  // The role's numeric value picks the row, so the rows must stay in the order of the Role
  // enumerators.
  const Row& row = kRules[static_cast<int>(role)];
  switch (operation) {
    case Operation::kLoad:
      return row.load;
    case Operation::kList:
      return row.list;
    case Operation::kSummary:
      return row.summary;
    case Operation::kSave:
      return row.save[static_cast<int>(kind)];
    case Operation::kDelete:
      return row.erase[static_cast<int>(kind)];
  }
  return Permission::kDeny;
}

// With students 1 and 2 stored, a save of 1, 2, 3 passes. A save of 2, 1 or of 1 alone fails, as
// does one where student 1 has a changed attribute. Text that does not parse, on either side,
// gives false.
bool OnlyAddsStudents(const std::string& stored, const std::string& saved) {
  pugi::xml_document before, after;
  if (!Parse(stored, before) || !Parse(saved, after)) return false;
  pugi::xml_node old_root = before.document_element(), new_root = after.document_element();
  if (std::strcmp(old_root.name(), "students") != 0 || std::strcmp(new_root.name(), "students") != 0)
    return false;
  // The counter is left out of the comparison because adding students may raise it, but it must
  // not fall. All other attributes of the root must stay as they are.
  if (!SameAttributes(old_root, new_root, "autoStudentID") || CounterOf(new_root) < CounterOf(old_root))
    return false;
  // Every stored child, in order, then students only.
  pugi::xml_node kept = new_root.first_child();
  for (pugi::xml_node child = old_root.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata) continue;
    while (kept && kept.type() == pugi::node_pcdata) kept = kept.next_sibling();
    // Either the saved children ran out, so one was removed, or this one was changed or moved.
    if (!kept || !SameElement(child, kept)) return false;
    kept = kept.next_sibling();
  }
  // `kept` now stands behind the last stored child, so whatever is left is new. A comment or an
  // element of another name among it refuses the save.
  for (; kept; kept = kept.next_sibling()) {
    if (kept.type() == pugi::node_pcdata) continue;
    if (kept.type() != pugi::node_element || std::strcmp(kept.name(), "student") != 0) return false;
  }
  return true;
}

// The caller must hold mu_. Record appends at the back, so the oldest failure is in front and the
// inner loop can stop at the first recent one. Entries left empty are erased, which keeps the
// tables from growing with every address once seen.
void FailedLogins::Expire(double now) {
  for (auto* table : {&by_address_, &by_account_}) {
    for (auto it = table->begin(); it != table->end();) {
      while (!it->second.empty() && it->second.front() + window_ <= now) it->second.pop_front();
      it = it->second.empty() ? table->erase(it) : std::next(it);
    }
  }
}

// Expects `times` without expired entries, so Expire has to run first. With a limit of 3, a window
// of 600 and failures at 100, 200, 300 and 400, the second decides: at 800 the first two are gone
// and two remain. Asked at 650.5, the answer is 150 seconds.
std::optional<int> FailedLogins::Wait(const std::deque<double>& times, double now) const {
  if (times.size() < limit_) return std::nullopt;
  // Free again when enough of the oldest failures have left the window.
  double free_at = times[times.size() - limit_] + window_;
  return std::max(1, static_cast<int>(std::ceil(free_at - now)));
}

// Gives the longer of the two waits, for the address and for the account, or nothing when neither
// has reached the limit. With a shared store the local tables and the mutex are not used at all.
std::optional<int> FailedLogins::RetryAfter(const std::string& address, const std::string& account) {
  if (shared_ != nullptr) {
    std::optional<int> wait;
    for (const std::string& subject : {"address " + address, "account " + account}) {
      // This is the subject that an empty account name produces. Record stores no failure for it,
      // so there is nothing to ask.
      if (subject == "account ") continue;
      SharedLogins::Failures failures = shared_->CountFailures(subject, limit_, window_);
      if (failures.count < limit_) continue;
      // The difference is the time until that failure leaves the window: with a window of 600 and
      // an age of 450.2 it is 149.8, rounded up to 150. At least one second is reported, so a
      // refusal does not come with a wait of zero.
      int seconds = std::max(1, static_cast<int>(std::ceil(window_ - failures.age_of_limit)));
      if (!wait || seconds > *wait) wait = seconds;
    }
    return wait;
  }
  const double now = GetClock().SteadySeconds();
  std::lock_guard<std::mutex> lock(mu_);
  Expire(now);
  std::optional<int> wait;
  // The lookup uses find and not the index operator, which would add an empty entry for each
  // address that merely asks.
  if (auto it = by_address_.find(address); it != by_address_.end()) wait = Wait(it->second, now);
  if (auto it = by_account_.find(account); !account.empty() && it != by_account_.end()) {
    auto other = Wait(it->second, now);
    if (other && (!wait || *other > *wait)) wait = other;
  }
  return wait;
}

// Must choose between shared store and local tables just as RetryAfter does, or failures would be
// counted where nobody looks. A failure without an account name counts against the address alone.
void FailedLogins::Record(const std::string& address, const std::string& account) {
  if (shared_ != nullptr) {
    shared_->RecordFailure("address " + address);
    if (!account.empty()) shared_->RecordFailure("account " + account);
    return;
  }
  const double now = GetClock().SteadySeconds();
  std::lock_guard<std::mutex> lock(mu_);
  by_address_[address].push_back(now);
  if (!account.empty()) by_account_[account].push_back(now);
}

std::optional<std::pair<std::string, std::string>> BasicCredentials(const std::string& header) {
  std::size_t space = header.find(' ');
  if (space == std::string::npos) return std::nullopt;
  std::string scheme = header.substr(0, space);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (scheme != "basic") return std::nullopt;
  std::string encoded = header.substr(header.find_first_not_of(' ', space));
  while (!encoded.empty() && encoded.back() == ' ') encoded.pop_back();
  // EVP_DecodeBlock works on whole groups of four characters, so another length cannot be valid
  // here. The upper bound also limits the buffer allocated next.
  if (encoded.empty() || encoded.size() % 4 != 0 || encoded.size() > 4096) return std::nullopt;
  std::string decoded(encoded.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                          reinterpret_cast<const unsigned char*>(encoded.data()),
                          static_cast<int>(encoded.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t length = static_cast<std::size_t>(n);
  // For the text "QTo=" the decoder reports 3 bytes, but one padding sign means that just 2 are
  // real, "A:". Without this the password would end in a zero byte.
  if (encoded.size() >= 1 && encoded[encoded.size() - 1] == '=') --length;
  if (encoded.size() >= 2 && encoded[encoded.size() - 2] == '=') --length;
  decoded.resize(length);
  // The first colon separates the two, so a password may contain colons and a name cannot. A colon
  // at the end gives an empty password.
  std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}

}  // namespace quorl::server

// The check before every page (declared in pages.h beside the context it
// reads).
#include "quorl/assessment/exam.h"
#include "quorl/lessons/lesson.h"
#include "server/pages.h"

namespace quorl::server {

namespace {

bool RootIs(const std::string& text, const char* name) {
  pugi::xml_document doc;
  return Parse(text, doc) && std::strcmp(doc.document_element().name(), name) == 0;
}

// What the request asks, for the rule table.
Operation OperationOf(const PageRequest& req, const std::string& obj_name) {
  // Page names are compared exactly. One that matches none of these falls through to kSummary,
  // which the table denies to players, so a new page stays closed to them until it is listed here.
  if (req.page == "LoadLorvixObject.asp")
    return obj_name == "ExamSummary" ? Operation::kSummary : Operation::kLoad;
  if (req.page == "GetTitleFileNames.asp") return Operation::kList;
  if (req.page == "SaveLorvixObject.asp") return Operation::kSave;
  if (req.page == "DeleteLorvixObject.asp") return Operation::kDelete;
  return Operation::kSummary;  // any other page (results, reports) is for staff
}

// The kind of the document a save or delete names. The name decides for
// attempts and lesson copies; a live-exercise record must be one before and
// after, so that its ObjName cannot carry a save over another document.
DocumentKind KindOf(ObjectStorage& storage, const PageRequest& req, Operation operation,
                    const std::string& obj_name, const std::string& name) {
  // This comes before the name tests because the request deletes one student inside a roster and
  // not the document it names. The table keeps a separate column for that.
  if (operation == Operation::kDelete && obj_name == "Student") return DocumentKind::kStudentEntry;
  if (obj_name == "Students") return DocumentKind::kRoster;
  if (ExamNameMatchesType(name, ExamTypes::Student) || LessonNameMatchesType(name, LessonTypes::Student))
    return DocumentKind::kStudentOwned;
  if (obj_name == "LiveExResults") {
    // A missing record is fine for a save, which then creates it, but not for a delete, which
    // needs a stored one. If the storage cannot be read, the kind ends up as kOther, which a
    // player may neither save nor delete.
    StorageResult stored = storage.Load(obj_name, name);
    bool stored_ok =
        stored.status == StorageStatus::kNotFound || (stored.done() && RootIs(stored.text, "liveResults"));
    bool body_ok = operation == Operation::kDelete ? stored.done() : RootIs(req.body, "liveResults");
    if (stored_ok && body_ok) return DocumentKind::kStudentOwned;
  }
  return DocumentKind::kOther;
}

std::string Describe(Operation operation, const std::string& obj_name, const std::string& name) {
  switch (operation) {
    case Operation::kLoad:
      return "load " + Printable(name);
    case Operation::kList:
      return "list documents";
    case Operation::kSummary:
      // kSummary also stands for every page OperationOf does not know, so the text names a summary
      // only when one was asked for.
      return obj_name == "ExamSummary" ? "load the summary of " + Printable(name) : "open this page";
    case Operation::kSave:
      return "save " + Printable(name);
    case Operation::kDelete:
      return obj_name == "Student" ? "delete a student from " + Printable(name) : "delete " + Printable(name);
  }
  return "do this";
}

}  // namespace

// An empty result means that the page may go on; otherwise the reply is sent in its place. The
// steps go from who is asking to what the role allows, and to the roster's contents only for a
// conditional permission.
std::optional<ScriptedReply> CheckAccess(PageContext& context, const PageRequest& req, bool require_login) {
  // These two pages are how a caller gets a login, so they must work without one.
  if (req.page == "LoginKey.asp" || req.page == "Login.asp") return std::nullopt;
  if (!context.accounts && !require_login) return std::nullopt;
  std::optional<KeyHolder> holder;
  try {
    // A request that carries LoginKey takes the key's way even in a section, so Basic credentials
    // are asked for only when no key was sent.
    if (context.accounts && !req.section.empty() && req.params.count("LoginKey") == 0) {
      // A section's pages are read in a browser, which sends an account's
      // HTTP Basic credentials with every request once asked for them.
      auto account =
          AccountOf(context, req,
                    "Login required: these pages take the name and password of a staff account (HTTP "
                    "Basic credentials), or LoginKey and LoginValue");
      if (auto* refusal = std::get_if<ScriptedReply>(&account)) return std::move(*refusal);
      holder = std::get<KeyHolder>(std::move(account));
    } else {
      holder = context.logins.Holder(FirstParam(req, "LoginKey"), FirstParam(req, "LoginValue"));
    }
  } catch (const StorageUnavailable& e) {
    // A store that cannot be reached says nothing about the login, so the answer is 503 and not a
    // refusal.
    return Message(503, std::string("Service unavailable: ") + e.what());
  }
  if (!holder) return Message(403, "Login required: no valid LoginKey and LoginValue in the request");
  // Without accounts, or for a key that carries no role, a valid login is enough and the table is
  // not consulted.
  if (!context.accounts || !holder->role) return std::nullopt;

  const std::string obj_name = FirstParam(req, "ObjName");
  const std::string name = FirstParam(req, "FileName");
  const Operation operation = OperationOf(req, obj_name);
  // The kind matters to saves and deletes alone, and finding it may read the storage, so other
  // operations skip that work.
  const DocumentKind kind = (operation == Operation::kSave || operation == Operation::kDelete)
                                ? KindOf(*context.storage, req, operation, obj_name, name)
                                : DocumentKind::kOther;
  const std::string who =
      "account \"" + Printable(holder->account) + "\" (" + std::string(RoleName(*holder->role)) + ")";
  switch (Allowed(*holder->role, operation, kind)) {
    case Permission::kAllow:
      return std::nullopt;
    case Permission::kDeny:
      return Message(403, "Refused: " + who + " may not " + Describe(operation, obj_name, name));
    case Permission::kRosterAddsOnly:
      break;
  }
  if (!ObjectStorage::IsValidName(name)) return std::nullopt;  // the page refuses the name itself
  // The save must name the version this check compares with: the page's
  // conditional write then stores it only if the roster is still that one,
  // so no change can slip in between the check and the write.
  std::optional<ExpectedVersion> expected = ExpectedOf(req);
  if (!expected) return UnreadableIfMatch();
  if (!expected->conditional())
    return Message(428, "Precondition required: " + who + " may only add students to roster " +
                            Printable(name) +
                            ", in a save that names the roster's version it adds to (If-Match)");
  StorageResult stored = context.storage->Load(obj_name, name);
  // A roster that does not exist yet is no error: the save is then compared with an empty one
  // further down.
  if (!stored.done() && stored.status != StorageStatus::kNotFound)
    return Message(stored.status == StorageStatus::kBusy ? 503 : 500,
                   "Could not read \"" + Printable(name) + "\"");
  // Tested before the contents, so that a save based on an older roster is told about the version.
  // Compared with the newer roster, it would seem to have removed students.
  if (!expected->Admits(stored.version)) return PreconditionFailed("Not saved", name);
  // For a new roster the comparison starts from an empty root. The saved root may then carry the
  // autoStudentID counter but no other attribute, and its elements must all be students.
  bool adds_only =
      stored.done() ? OnlyAddsStudents(stored.text, req.body) : OnlyAddsStudents("<students/>", req.body);
  if (adds_only) return std::nullopt;
  return Message(403, "Refused: " + who + " may only add students to roster " + Printable(name));
}

}  // namespace quorl::server
