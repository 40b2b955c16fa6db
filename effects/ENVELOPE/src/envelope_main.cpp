// The envelope tool's entry. Its menu and commands come with the envelope commands; here the
// tool keeps its two blocks from TM_INIT to TM_QUIT and answers what others send about
// envelopes already in place.
#include "envelope.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

DX_EXPORT int LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize, LPSTR commandLine) {
  envelope::m.instance = instance;
  return 1;
}

// The host calls it for every segment of a handle object a drag changes (HV_288).
DX_EXPORT void UpdateSegDataPtsProc(void* segment, const LongPt* newPoint, const LongPt* other, int16_t type,
                                    int32_t extra) {
  envelope::UpdateSegment(segment, newPoint, other, type, extra);
}

DX_EXPORT void _ForceSetHook(const char* name, int16_t type, uint32_t* hook, int16_t* count) {
  envelope::ForceSetHook(name, type, hook, count);
}
DX_EXPORT void _ForceFreeHook(const char* name, int16_t type, uint32_t* hook, int16_t* count) {
  envelope::ForceFreeHook(name, type, hook, count);
}
DX_EXPORT void _ForceSetHookNoCount(const char* name, int16_t type, uint32_t* hook) {
  envelope::ForceSetHookNoCount(name, type, hook);
}
DX_EXPORT void _ForceFreeHookNoCount(const char* name, int16_t type, uint32_t* hook) {
  envelope::ForceFreeHookNoCount(name, type, hook);
}
DX_EXPORT int16_t _checkProc(int16_t object) { return envelope::CheckObject(object); }
DX_EXPORT int16_t _TestSelection() { return envelope::TestSelection(); }
DX_EXPORT intptr_t MSGFILTERFUNC(int code, uintptr_t wParam, intptr_t lParam) {
  return envelope::MessageFilter(code, wParam, lParam);
}
DX_EXPORT intptr_t MENUFILTERFUNC(int code, uintptr_t wParam, intptr_t lParam) {
  return envelope::MenuFilter(code, wParam, lParam);
}
DX_EXPORT void _EnvelopePopUpMenu(int32_t position) { envelope::EnvelopePopUpMenu(position); }

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  envelope::m.document = reinterpret_cast<void*>(HostGetValueLong(HV_DOCUMENT));
  switch (msg) {
    case TM_INIT:
      if (!envelope::m.menu) envelope::BuildMenu();
      *result = envelope::EnsureBlocks() ? 1 : 0;
      break;
    case TM_MENU_UPDATE:
      envelope::MenuUpdate(static_cast<int16_t>(pb->msgArg & 0xFFFF), pb->msgData);
      break;
    case TM_MENU_COMMAND: {
      const int command = static_cast<int>((pb->msgArg >> 16) & 0xFFFF);
      if (command >= 210 && command <= 213 && envelope::EnsureBlocks()) envelope::ApplyMode(static_cast<int16_t>(command - 209));
      if (command == 214 && envelope::EnsureBlocks()) envelope::CopyEnvelope();
      break;
    }
    case TM_UNDO:
      if (envelope::EnsureBlocks()) envelope::Undo();
      break;
    case TM_ENVELOPE_FINALISE:
      if (const int16_t* d = MsgArgAs<const int16_t>(pb)) envelope::FinishEditing(*d, envelope::FinishKind::kFinalise);
      break;
    case TM_NOTIFY_91:
      envelope::SelectionNotice();
      break;
    case TM_QUIT:
      // No hook may stay in the chain once the module is gone.
      if (envelope::m.hooks[1]) envelope::ForceFreeHookNoCount(envelope::kMenuFilterName, envelope::kMenuHookType, &envelope::m.hooks[1]);
      if (envelope::m.hooks[0]) envelope::ForceFreeHookNoCount(envelope::kMsgFilterName, envelope::kMessageHookType, &envelope::m.hooks[0]);
      envelope::FreeBlocks();
      envelope::FreeHandleRecords();
      break;
    case TM_REBUILD_ENVELOPE:
      if (envelope::EnsureBlocks()) envelope::RebuildEnvelope(MsgArgAs<envelope::RebuildRequest>(pb), result);
      break;
    case TM_NOTIFY_186:
      envelope::KeepPreEditCopy(static_cast<int16_t>(pb->msgArg & 0xFFFF));
      break;
    case TM_TEXT_EDITED:
      if (envelope::EnsureBlocks()) envelope::TextEdited(static_cast<int16_t>(pb->msgArg & 0xFFFF));
      break;
    case TM_ENVELOPE_UPDATE:
      envelope::UpdateEnvelope(MsgArgAs<const int16_t>(pb));
      break;
    case TM_ENVELOPE_EDIT_BEGIN:
      envelope::EditBegin(MsgArgAs<const envelope::EditBeginRecord>(pb), reinterpret_cast<void*>(&UpdateSegDataPtsProc));
      break;
    case TM_TRACK_POINT:
      envelope::TrackPoint(MsgArgAs<const LongPt>(pb));
      break;
    case TM_ENVELOPE_EDIT_END:
      envelope::EditEnd(static_cast<int16_t>(pb->msgArg & 0xFFFF));
      break;
    case TM_SWAP_BYTES:  // nothing the tool keeps in objects needs converting
    case TM_DUPLICATED:
      break;
    default:
      break;
  }
}
