// The link invariant of the document's connectors, checked from the outside: what a user sees
// of connectors (their ends on their objects) and what keeps them there (the link records on the
// objects' chains) agree, whatever the host did before.
#pragma once

#include <string>

#include "hostapp/host.h"

namespace dxtest {

// Every live smart line (an 'OLnk' object of subtype 1 in a layer or a group in one) and every
// live object's link record (the first 'OLnk' subtype-0 object on its attachment chain):
//   - an end that names an object names a live one, whose record lists the line at that end,
//     and lies on that object's attachment point for the entry's code within 1/16 unit;
//   - a record names its owner and lists only live lines whose end at the entry names the owner.
// Answers "" when all of it holds, else one line per fault. Objects an undo step keeps out of the
// drawing are not live: their lines and records are left to the step that brings them back.
std::string CheckLinks(hostapp::Host& host);

}  // namespace dxtest
