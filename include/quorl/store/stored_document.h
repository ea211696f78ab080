// A stored document moved as it is, by the ObjName the object server files
// it under, for hosts that carry documents without knowing their class (the
// quorl tool's get, put and delete). The same file-name rule as every Load
// and Save: an object URL goes to the object server, anything else is a
// local path. The text is judged by the library's own conforming reader, so
// what Store accepts every Load can read.
//
// Thread-safety: as the HTTP client and the file system; no shared state.
#pragma once

#include <string>
#include <string_view>

#include "quorl/frame/export.h"

namespace quorl {

// Empty when `text` is a well-formed XML document as the library reads it;
// otherwise where and why not ("line 1, column 5: junk after document
// element", or "no root element").
QUORL_EXPORT std::string XmlProblem(std::string_view text);

// `text` (a well-formed document) indented as a local Save writes it, with
// an XML declaration. Raises invalid argument (5) with XmlProblem's text when
// it is not well-formed.
QUORL_EXPORT std::string IndentedXml(std::string_view text);

// The stored bytes of `filename` into `text`: a local file's bytes, or the
// load reply of the object server (ObjName `objName`, full form). False when
// there is none: no such local file (or it cannot be read), or a server reply
// that is empty or not 2xx (LastServerReply tells which). A request that
// cannot be carried out raises.
QUORL_EXPORT bool FetchStoredText(const std::string& objName, const std::string& filename, std::string& text);

// Stores `text` as `filename` (a local file through a temporary renamed over
// it; the save request for an object URL). Raises invalid argument (5), with
// XmlProblem's text and nothing stored, when it is not a well-formed
// document. False when the server answered anything (its refusal, which
// LastServerReply or the reply text holds); true otherwise.
QUORL_EXPORT bool StoreStoredText(const std::string& objName, const std::string& filename,
                                  const std::string& text);

// Deletes `filename`: the delete request for an object URL (true on an empty
// reply), otherwise the local file, read-only or not (true when it was
// deleted).
QUORL_EXPORT bool DeleteStored(const std::string& objName, const std::string& filename);

}  // namespace quorl
