// The object specifications dialog's host side as tests see it (docs/host.md, "Object
// specifications").
#pragma once

#include "dxwin/gdi_record.h"
#include "host/objcreate.h"
#include "hostapp/host.h"

namespace hostapp {

// The two records the last HostMakeObjectFromSpec call received (the edited one as it came in,
// before the host wrote the result into it); zero-filled before any.
struct CreationRecords {
  ObjectCreateRecord loaded{};
  ObjectCreateRecord edited{};
};
CreationRecords LastCreationRecords(Host& host);
// The last object type pop-up (HostBindControlPair661) as its procedure drew it, before the pick.
dxwin::Picture LastTypePopupPicture(Host& host);

}  // namespace hostapp
