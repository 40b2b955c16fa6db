// Receiving the token stream: the state behind fltrhost's nine sink procedures.
//
// During `_FLTIMPORTTOKENS` the filter calls the sink procedures synchronously; the sink's
// client data is the address of the running import's `TokenReceiver`. Each procedure checks that
// the address names a receiver of a running import, keeps the protocol (one pending variable
// token at a time, never more bytes than were asked for) and hands every complete token to
// `DispatchToken`. Until the token handlers exist the dispatcher counts what it receives.
#pragma once

#include <cstdint>

#include "host/services.h"
#include "qxm/qxm.h"

namespace fltrhost {

// The variable-data block: one host block, made at the first variable token of an import.
constexpr uint32_t kVarBlockSize = 0xFFFE;
// What QXMGETBUFFSIZE answers: the size to aim for and the largest block taken.
constexpr uint16_t kBufferAim = 0x8000;
constexpr uint16_t kBufferLargest = 0xFFFF;

struct TokenStats {
  uint32_t tokens = 0;      // complete tokens received, 257 included
  uint32_t handled = 0;     // of those, tokens in the range the bridge acts on (256 to 357)
  uint32_t endGroups = 0;   // 257s
  uint32_t variable = 0;    // tokens that came in the variable form
  uint32_t payloadBytes = 0;
  uint32_t refused = 0;     // sink calls answered with an error (protocol broken by the filter)
};

struct TokenReceiver {
  uint16_t lastToken = 0;
  HostHandle varBlock = 0;  // freed by the import's clean-up
  uint32_t varBytes = 0;    // byte count of the variable token being handled, else 0
  bool pending = false;     // a variable token was begun and not yet ended or aborted
  uint16_t pendingWant = 0;
  TokenStats stats;
};

// Routes one complete token (payload: `size` bytes for a block, the item count for a variable
// token with `varBytes` set, 0 for a value).
void DispatchToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size);

// The sink procedures' behaviour, by the receiver's address (the sink's client data). A client
// data that names no running import is refused with QXM_ERR_BAD_DATA.
uint16_t ReceiveNoData(intptr_t clientData, uint16_t token);
uint16_t ReceiveWord(intptr_t clientData, uint16_t token, uint16_t value);
uint16_t ReceiveDword(intptr_t clientData, uint16_t token, uint32_t value);
uint16_t ReceiveStruct(intptr_t clientData, uint16_t token, uint16_t size, const void* data);
uint16_t ReceiveGetBuffSize(intptr_t clientData, uint16_t* aim, uint16_t* largest);
uint16_t ReceiveBeginVar(intptr_t clientData, uint16_t token, uint16_t size, void** block);
uint16_t ReceiveEndVar(intptr_t clientData, uint16_t count, uint16_t bytes);
uint16_t ReceiveAbortVar(intptr_t clientData);
uint16_t ReceiveFlush(intptr_t clientData);

// The receivers of the imports running now (an import inside a host call may nest another).
void BeginReceiving(TokenReceiver* r);
void EndReceiving(TokenReceiver* r);

// A sink whose procedures are the ones above, with the receiver as client data.
QxmTokenSink ReceiverSink(TokenReceiver* r);

}  // namespace fltrhost
