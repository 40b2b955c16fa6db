#include "receiver.h"

#include <algorithm>
#include <vector>

#include "qxm/tokens.h"

namespace fltrhost {
namespace {

std::vector<TokenReceiver*>& Active() {
  static std::vector<TokenReceiver*> active;
  return active;
}

// The receiver a sink call names, or null when the filter passed something else on.
TokenReceiver* ReceiverOf(intptr_t clientData) {
  auto* r = reinterpret_cast<TokenReceiver*>(clientData);
  const std::vector<TokenReceiver*>& a = Active();
  return std::find(a.begin(), a.end(), r) != a.end() ? r : nullptr;
}

uint16_t Refuse(TokenReceiver& r, uint16_t code) {
  ++r.stats.refused;
  return code;
}

// A value or block token: nothing else may come between a variable token's begin and end.
// An import the bridge stopped (the document is full, the definitions passed their bound)
// answers every further call with an error, so the filter ends its stream.
constexpr uint16_t kStoppedCode = QXM_ERR_NO_MEMORY;

uint16_t Post(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size, bool value = false) {
  if (r.stop != StopReason::None) return kStoppedCode;
  if (r.pending) return Refuse(r, QXM_ERR_BAD_DATA);
  r.lastToken = token;
  r.valueForm = value;
  DispatchToken(r, token, payload, size);
  r.valueForm = false;
  return r.stop != StopReason::None ? kStoppedCode : QXM_OK;
}

}  // namespace

void BeginReceiving(TokenReceiver* r) { Active().push_back(r); }

void EndReceiving(TokenReceiver* r) {
  std::vector<TokenReceiver*>& a = Active();
  auto it = std::find(a.begin(), a.end(), r);
  if (it != a.end()) a.erase(it);
}

uint16_t ReceiveNoData(intptr_t clientData, uint16_t token) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  HostBusyTick();
  // Of the tokens without payload only the end of a group means anything; the others are
  // remembered as the last token and counted.
  return Post(*r, token, nullptr, 0);
}

uint16_t ReceiveWord(intptr_t clientData, uint16_t token, uint16_t value) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  HostBusyTick();
  const uint32_t wide = value;  // handlers may read a value token as a dword
  return Post(*r, token, &wide, 0, true);
}

uint16_t ReceiveDword(intptr_t clientData, uint16_t token, uint32_t value) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  HostBusyTick();
  return Post(*r, token, &value, 0, true);
}

uint16_t ReceiveStruct(intptr_t clientData, uint16_t token, uint16_t size, const void* data) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  HostBusyTick();
  if (size && !data) return Refuse(*r, QXM_ERR_BAD_DATA);
  if (token == 0) token = QXM_TOKEN_ZERO_ALIAS;
  return Post(*r, token, data, size);
}

uint16_t ReceiveGetBuffSize(intptr_t clientData, uint16_t* aim, uint16_t* largest) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  HostBusyTick();
  if (aim) *aim = kBufferAim;
  if (largest) *largest = kBufferLargest;
  return QXM_OK;
}

uint16_t ReceiveBeginVar(intptr_t clientData, uint16_t token, uint16_t size, void** block) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  if (!block) return Refuse(*r, QXM_ERR_BAD_DATA);
  *block = nullptr;
  if (r->stop != StopReason::None) return kStoppedCode;
  if (r->pending) return Refuse(*r, QXM_ERR_BAD_DATA);
  r->lastToken = token;
  // The block holds 0xFFFE bytes: a request for more is refused rather than answered with a
  // block the filter would write past.
  if (size > kVarBlockSize) return Refuse(*r, QXM_ERR_NO_MEMORY);
  if (!r->varBlock) {
    r->varBlock = HostAllocHugeHandle(static_cast<int32_t>(kVarBlockSize), 2);
    if (!r->varBlock) return Refuse(*r, QXM_ERR_NO_MEMORY);
  }
  void* p = HostLockHandle(r->varBlock);
  if (!p) return Refuse(*r, QXM_ERR_LOCK_FAILED);
  *block = p;
  r->pending = true;
  r->pendingWant = size;
  return QXM_OK;
}

uint16_t ReceiveEndVar(intptr_t clientData, uint16_t count, uint16_t bytes) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  HostBusyTick();
  const bool pending = r->pending;
  const uint16_t want = r->pendingWant;
  r->pending = false;
  r->pendingWant = 0;
  if (r->stop != StopReason::None) return kStoppedCode;
  if (bytes == 0 || !r->varBlock) return QXM_OK;  // a byte count of 0 posts nothing
  // An end without a begin would hand on what an earlier token left in the block, and more
  // bytes than were asked for were never the filter's to write.
  if (!pending || bytes > want) return Refuse(*r, QXM_ERR_BAD_DATA);
  void* p = HostLockHandle(r->varBlock);
  if (!p) return Refuse(*r, QXM_ERR_LOCK_FAILED);
  r->varBytes = bytes;
  DispatchToken(*r, r->lastToken, p, count);
  r->varBytes = 0;
  return r->stop != StopReason::None ? kStoppedCode : QXM_OK;
}

uint16_t ReceiveAbortVar(intptr_t clientData) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  HostBusyTick();
  r->pending = false;
  r->pendingWant = 0;
  return QXM_OK;
}

uint16_t ReceiveFlush(intptr_t clientData) {
  TokenReceiver* r = ReceiverOf(clientData);
  if (!r) return QXM_ERR_BAD_DATA;
  HostBusyTick();
  return QXM_OK;
}

QxmTokenSink ReceiverSink(TokenReceiver* r) {
  QxmTokenSink s{};
  s.clientData = reinterpret_cast<intptr_t>(r);
  s.postTokenNoData = &ReceiveNoData;
  s.postTokenWordData = &ReceiveWord;
  s.postTokenDwordData = &ReceiveDword;
  s.postTokenStructData = &ReceiveStruct;
  s.getBuffSize = &ReceiveGetBuffSize;
  s.beginPostTokenVarData = &ReceiveBeginVar;
  s.endPostTokenVarData = &ReceiveEndVar;
  s.abortPostTokenVarData = &ReceiveAbortVar;
  s.flushBuffer = &ReceiveFlush;
  return s;
}

}  // namespace fltrhost
