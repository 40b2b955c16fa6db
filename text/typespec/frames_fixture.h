// The linked frames' test fixture: a chain started by making a frame smaller than its text,
// frames dragged out of the link handle, and the records and texts read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "host/fourcc.h"
#include "host/port.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "hostapp/text.h"
#include "hostapp/workspace.h"
#include "typespec_core.h"

using dxtest::LTRB;
using dxtest::Text;
using dxtest::XY;

inline constexpr char kLines[] = "line one\\nline two\\nline three\\nline four\\nline five\\nline six";

class FrameTest : public dxtest::ToolKit<kTextUtilitiesSignature> {
 protected:
  static TextWrapRecord Link(ObjectNumber frame) {
    TextWrapRecord r{};
    TextLayoutInfo info;
    if (HostGetTextLayout(static_cast<int16_t>(frame), &info) != 0 || !info.extension) return r;
    TextExtension head;
    std::memcpy(&head, info.extension, sizeof head);
    if (!(head.flags & TXE_LINK)) return r;
    std::memcpy(&r, info.extension + TextWrapRecordOffset(head), sizeof r);
    return r;
  }
  // Whether the text's stored block has the link bit.
  static bool HasLinkBit(ObjectNumber f) {
    TextLayoutInfo info;
    if (HostGetTextLayout(static_cast<int16_t>(f), &info) != 0 || !info.extension) return false;
    TextExtension head;
    std::memcpy(&head, info.extension, sizeof head);
    return (head.flags & TXE_LINK) != 0;
  }
  // The characters a frame or holder holds (holders are in no layer).
  static std::string Chars(ObjectNumber frame) {
    TextLayoutInfo info;
    if (HostGetTextLayout(static_cast<int16_t>(frame), &info) != 0) return "<no text>";
    return std::string(reinterpret_cast<const char*>(info.chars), static_cast<size_t>(info.lineStarts[info.lines]));
  }
  static int Lines(ObjectNumber frame) {
    TextLayoutInfo info;
    return HostGetTextLayout(static_cast<int16_t>(frame), &info) == 0 ? info.lines : -1;
  }
  // A text frame at (20, top) 180 wide holding `text`, then made `height` tall: a chain of the
  // frame and its holder. Answers the frame.
  ObjectNumber Started(const std::string& text, int top, int height) {
    std::string out = Run("text new 20 " + std::to_string(top) + " 200 " + std::to_string(top + 10) + "\ntext type \"" +
                          text + "\"\ntext end\n");
    ObjectNumber f = std::stoi(out.substr(out.find('#') + 1));
    Run("pick " + std::to_string(f) + "\nsize 20 " + std::to_string(top) + " 200 " + std::to_string(top + height) + "\n");
    return f;
  }
  // The frames of the chain from `first`, in order, and its holder last.
  static std::vector<ObjectNumber> ChainOf(ObjectNumber first) {
    std::vector<ObjectNumber> out;
    for (ObjectNumber f = first; f > 0 && out.size() < 20; f = Link(f).next) out.push_back(f);
    return out;
  }
  static std::string Joined(const std::vector<ObjectNumber>& chain) {
    std::string all;
    for (ObjectNumber f : chain) all += Chars(f);
    return all;
  }
  // Bounds in whole units (a zoomed drag leaves fractions).
  static std::string Whole(ObjectNumber f) {
    LongRect b = Bounds(f);
    return Text(LTRB(b.left >> 16, b.top >> 16, b.right >> 16, b.bottom >> 16));
  }
  static LongRect Bounds(ObjectNumber f) {
    LongRect b{};
    HostGetObjectBounds(&b, static_cast<int16_t>(f));
    return b;
  }
  // A chain of three frames and its holder, in that order.
  std::vector<ObjectNumber> ThreeFrames() {
    ObjectNumber f1 = Started(kLinesLong, 20, 30);
    Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
    Run("grab " + HandleAt(ChainOf(f1)[1]) + " " + HandleAt(ChainOf(f1)[1]) + "\ndraw 20 140 200 170\n");
    return ChainOf(f1);
  }
  static constexpr const char* kLinesLong =
      "line one\\nline two\\nline three\\nline four\\nline five\\nline six\\nline seven\\nline eight";
  // The record of a frame as stored, to write into.
  static TextWrapRecord* Stored(ObjectNumber frame) {
    TextLayoutInfo info;
    if (HostGetTextLayout(static_cast<int16_t>(frame), &info) != 0 || !info.extension) return nullptr;
    return HostGetTextWrapRecord(const_cast<uint8_t*>(info.extension));
  }
  static void SetNext(ObjectNumber frame, ObjectNumber next) {
    TextWrapRecord r{};
    std::memcpy(&r, Stored(frame), sizeof r);
    r.next = static_cast<int16_t>(next);
    std::memcpy(Stored(frame), &r, sizeof r);
  }
  void Repair() { Send(ToolIndex(kTextUtilitiesSignature), TM_NOTIFY_170); }
  // The handle's box: three quarters along the bottom edge, in document units at zoom 1.
  static std::string HandleAt(ObjectNumber f) {
    LongRect b = Bounds(f);
    const int left = b.left >> 16, right = b.right >> 16, m = (left + right) / 2;
    return std::to_string(m + (m - left) / 2) + " " + std::to_string((b.bottom >> 16) - 3);
  }
};
