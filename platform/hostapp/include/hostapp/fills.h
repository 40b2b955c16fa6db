// The host's side of fill objects as tests and scripts use it: the attachment chain of an object
// and the duplication a user asks for, which reports every copied tool object to its owner.
#pragma once

#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// The objects of `object`'s attachment chain, in order (its word +36, that object's +36, ...).
std::vector<ObjectNumber> AttachmentChain(Host& host, ObjectNumber object);

// Duplicates the object as the Duplicate command does: a deep copy linked at the front, then
// TM_DUPLICATED (msgArgLo the copied tool object, msgArgHi the copy it belongs to) to the owner
// of every tool object in the copy's chain. The copy, or -1 when it could not be made.
ObjectNumber DuplicateForUser(Host& host, ObjectNumber object);

}  // namespace hostapp
