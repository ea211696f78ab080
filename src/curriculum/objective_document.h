// Internal: Objective::LoadFromXMLNode with the textbook resolution already
// decided, so that Objectives decides it once per load.
#pragma once

#include <pugixml.hpp>

#include "curriculum/reference_document.h"
#include "quorl/curriculum/objective.h"

namespace quorl::curriculum {

void ReadObjective(Objective& objective, pugi::xml_node node, const TextBookResolver& books);

}  // namespace quorl::curriculum
