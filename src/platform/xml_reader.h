// The two ways Parse builds its DOM (see xml_reader.cc), reachable on their
// own so that tests can hold them to the same result.
#pragma once

#include <pugixml.hpp>
#include <string_view>

#include "platform/xml.h"

namespace quorl::platform::xml {

// Whether Parse checks `text` with expat alone and, once accepted, lets
// pugixml's parse of the same bytes build the DOM.
bool TakesTheDirectWay(std::string_view text);
// Parse through expat's events whatever the text; `error` may be null.
bool ParseThroughEvents(pugi::xml_document& doc, std::string_view text, ParseError* error);

}  // namespace quorl::platform::xml

// The XML helpers are platform::xml; the rest of the library calls them xml.
namespace quorl {
namespace xml = platform::xml;
}  // namespace quorl
