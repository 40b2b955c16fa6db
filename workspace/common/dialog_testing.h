// What the workspace tools' tests share: a menu command run under a scripted user, and a control
// of the dialog it showed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dxwin/script.h"
#include "hostapp/host.h"

namespace dxws::testing {

// Chooses the menu command (its dialog's answers queued beforehand); the dialog as it closed.
inline dxwin::DialogRecord ChooseAndRecord(hostapp::Host& host, const std::string& command) {
  std::string error;
  EXPECT_TRUE(host.ChooseMenuCommand(command, &error)) << error;
  EXPECT_TRUE(dxwin::Shown().scriptErrors.empty()) << dxwin::Shown().scriptErrors.front();
  if (dxwin::Shown().dialogs.empty()) {
    ADD_FAILURE() << "no dialog";
    return {};
  }
  return dxwin::Shown().dialogs.back();
}

inline const dxwin::ControlRecord& Control(const dxwin::DialogRecord& d, int id) {
  for (const dxwin::ControlRecord& c : d.controls) {
    if (c.id == id) return c;
  }
  static dxwin::ControlRecord none;
  ADD_FAILURE() << "no control " << id;
  return none;
}

}  // namespace dxws::testing
