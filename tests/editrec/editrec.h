// What the edit recorder (tests/editrec, 'ERec') keeps of every message it is sent, and the
// messages a test asks it with. Shared by the tool and its tests.
#pragma once

#include <cstdint>

namespace editrec {

constexpr uint32_t kSignature = 0x63655245;  // 'ERec'

constexpr int32_t kGetLog = 1000;       // msgData: a Log to fill
constexpr int32_t kClearLog = 1001;
constexpr int32_t kDuplicate = 1002;    // HostDuplicateObject(lo); logged as kDuplicated
constexpr int32_t kBeginUndo = 1003;    // HostBeginToolUndo('ERec'), then HV_165 := lo, HV_166 := hi;
                                        // msgData 1: each TM_UNDO takes the current layer's front
                                        // object out of its list (HV_61 - 1) or puts it back
constexpr int32_t kAngleDialog = 1004;  // the angle dialog (edit 103 bound by HostBindAngleControl)
                                        // on a variable of lo whole degrees; answers its result
constexpr int32_t kAskAngle = 1005;     // the variable (Fixed degrees)
constexpr int32_t kDuplicated = -77;    // log entry: HostDuplicateObject answered `lo`

struct Entry {
  int32_t msg;
  uint16_t lo, hi;
  int16_t hv74, hv75, hv218, hv226, hv253;
  int16_t layerWords;   // HV_61: words of the current layer's list when the message came
  int16_t selected;     // word 0 of the selection's data
  int16_t attach[4];    // TM_ATTACH_FILL's record
};

constexpr int kCapacity = 256;
struct Log {
  int32_t count;
  Entry entries[kCapacity];
};

}  // namespace editrec
