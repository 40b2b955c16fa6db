// What the macro tool's tests read of the set: the list, its masters, their names, the
// instances in the layers.
#pragma once

#include <string>
#include <vector>

#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "macro_names.h"

namespace macros {

class MacroKit : public dxtest::ToolKit<FourCC("Macr")> {
 protected:
  int16_t List() { return static_cast<int16_t>(host_->GetValueInt(HV_MACRO_LIST)); }
  int Count() { return static_cast<int>(Call(HostGetListItem.kNumber, {List(), -1})); }
  int16_t Master(int i) { return static_cast<int16_t>(Call(HostGetListItem.kNumber, {List(), i})); }
  uint8_t* Doc() { return static_cast<uint8_t*>(reinterpret_cast<void*>(host_->GetValueInt(HV_DOCUMENT))); }
  std::string Name(int i) {
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
    char n[kNameSize];
    GetMacroName(Doc(), i, n);
    return n;
  }
  std::vector<ObjectNumber> Instances() {
    std::vector<ObjectNumber> out;
    for (ObjectNumber n : host_->LayerObjects()) {
      if (host_->Header(n)->owner == FourCC("Macr")) out.push_back(n);
    }
    return out;
  }
};

}  // namespace macros
