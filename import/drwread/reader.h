// The DRW reader: recognises a DRW file and posts its drawing as QXM tokens straight to the
// caller's sink, record by record (reader.cpp).
#pragma once

#include <cstdint>

#include "qxm/qxm.h"

namespace drw {

// QXM_OK when the file starts with the signature 01 FF 02, else QXM_ERR_WRONG_FORMAT (or the
// MEMVAULT code of a failed seek).
uint16_t IsDrwFile(QxmFileSpec* fileRecord);

// The reader's tables as a run left them, for tests.
struct Tables {
  int patternCount = 0;
  uint8_t patterns[64][8] = {};
  uint8_t gradients[64][6] = {};
  int nextGradient = 0;
  int fontCount = 0;
  int runMode = 0;
};

// Reads the whole file and posts it; answers the first non-zero code of a step or of the sink.
uint16_t ImportTokens(QxmFileSpec* fileRecord, const QxmTokenSink& sink, Tables* after = nullptr);

}  // namespace drw
