// What the text importers' tests share: the import through the host's driver (the raster tools'
// fixture), the blocks it made, their frame-link records, and the checks every import must pass
// whatever its reply: no text left open, both edit values 0, the chain consistent.
#pragma once

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/object.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "hostapp/bitmaps.h"
#include "hostapp/text.h"
#include "raster_tool_test.h"

namespace texttest {

// A text's frame-link record as stored; all zero when it has none.
inline TextWrapRecord Link(ObjectNumber text) {
  TextWrapRecord r{};
  TextLayoutInfo info;
  if (HostGetTextLayout(static_cast<int16_t>(text), &info) != 0 || !info.extension) return r;
  TextExtension head;
  std::memcpy(&head, info.extension, sizeof head);
  if (!(head.flags & TXE_LINK)) return r;
  std::memcpy(&r, info.extension + TextWrapRecordOffset(head), sizeof r);
  return r;
}

inline LongRect Bounds(ObjectNumber object) {
  LongRect b{};
  HostGetObjectBounds(&b, static_cast<int16_t>(object));
  return b;
}

inline uint32_t Owner(ObjectNumber object) {
  const ObjectHeader* h = HostGetObjectHeader(static_cast<int16_t>(object));
  return h ? h->owner : 0;
}

// The text blocks an import made, in the order they stand: the members of its group, or the one
// block it made.
inline std::vector<ObjectNumber> Blocks(const std::vector<int16_t>& made) {
  std::vector<ObjectNumber> out;
  for (int16_t m : made) {
    const ObjectHeader* h = HostGetObjectHeader(m);
    if (!h) continue;
    if (h->kind == OBJ_GROUP) {
      const int16_t n = HostGetListItem(m, -1);
      for (int16_t i = 0; i < n; ++i) out.push_back(HostGetListItem(m, i));
    } else if (h->kind == OBJ_TEXT) {
      out.push_back(m);
    }
  }
  return out;
}

inline std::string Texts(hostapp::Host& host, const std::vector<ObjectNumber>& blocks) {
  std::string all;
  for (ObjectNumber b : blocks) all += hostapp::TextOf(host, b);
  return all;
}

// "" when the host is left as every import must leave it, else what is wrong: no text open,
// both edit values 0, and what was made sound: after a whole import each group one chain of its
// blocks and each lone block unlinked.
inline std::string ChainFaults(const std::vector<ObjectNumber>& blocks);
inline std::string ImportFaults(hostapp::Host& host, const std::vector<int16_t>& made, bool whole = true) {
  std::ostringstream out;
  if (hostapp::EditedTextObject(host) != -1) out << "a text is still open; ";
  if (HostGetValueShort(HV_TEXT_EDIT_FLAG) != 0)
    out << "the edit flag is " << HostGetValueShort(HV_TEXT_EDIT_FLAG) << "; ";
  if (HostGetValueShort(HV_TEXT_EDIT_QUIET) != 0) out << "the quiet value is set; ";
  // A chain that could not be made whole (the reply says so) may have blocks without a link;
  // the links there are must still name the import's own blocks.
  std::vector<ObjectNumber> all = Blocks(made);
  for (int16_t m : made) {
    if (whole) {
      out << ChainFaults(Blocks({m}));
      continue;
    }
    for (ObjectNumber b : Blocks({m})) {
      const TextWrapRecord r = Link(b);
      if (r.self == 0) continue;
      auto known = [&](int16_t n) {
        return n == 0 || std::find(all.begin(), all.end(), n) != all.end() || HostIsFlowingText(n) == 1;
      };
      if (r.self != b || !known(r.prev) || !known(r.next)) out << "block " << b << " has a link to nothing; ";
    }
  }
  return out.str();
}

// "" when the blocks stand alone (one) or form one sound chain (two or more).
inline std::string ChainFaults(const std::vector<ObjectNumber>& blocks) {
  std::ostringstream out;
  if (blocks.empty()) return out.str();
  if (blocks.size() == 1) {
    if (Owner(blocks[0]) != 0 || Link(blocks[0]).self != 0) out << "a lone block is linked; ";
    return out.str();
  }
  ObjectNumber head = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const TextWrapRecord r = Link(blocks[i]);
    const bool last = i + 1 == blocks.size();
    if (Owner(blocks[i]) != kTextUtilitiesSignature) out << "block " << i << " has no TexU owner; ";
    if (r.self != blocks[i]) out << "block " << i << " names " << r.self << " as itself; ";
    if (r.prev != (i == 0 ? 0 : blocks[i - 1])) out << "block " << i << " has prev " << r.prev << "; ";
    if (HostIsFlowingText(static_cast<int16_t>(blocks[i])) != 1) out << "block " << i << " does not flow; ";
    if (!last && r.next != blocks[i + 1]) out << "block " << i << " has next " << r.next << "; ";
    if (last) {
      head = r.next;
      if (r.tail != (head ? 1 : 0)) out << "the last block's head mark is " << r.tail << "; ";
    }
    if (r.word10 != 0) out << "block " << i << " has word 10 " << r.word10 << "; ";
  }
  const ObjectHeader* first = HostGetObjectHeader(static_cast<int16_t>(blocks[0]));
  if (first && first->attachedObject2 != head) out << "the first block's +40 is " << first->attachedObject2 << "; ";
  if (head) {
    const TextWrapRecord h = Link(head);
    if (h.extent != kHolderExtent || h.prev != blocks.back() || h.next != 0 || h.self != head)
      out << "the head's record is {" << h.extent << ", " << h.prev << ", " << h.next << ", " << h.self << "}; ";
    if (Owner(head) != kTextUtilitiesSignature) out << "the head has no TexU owner; ";
  }
  return out.str();
}

// The fixture of a text importer's tests, with the failure sweep over an import of `path`:
// every allocation and every resize of the host's lists failed in turn (every position up to 64,
// then every `stride`-th), each run a whole import of `text` or a reply that says it is not,
// with nothing open, no handle kept and what was made sound.
template <uint32_t Signature>
class TextImportTest : public rastertest::RasterToolTest<Signature> {
 protected:
  std::string WriteText(const std::string& name, const std::string& text) {
    return this->WriteBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  void SweepImportFailures(const std::string& path, const std::string& text, int stride) {
    hostapp::Host& host = *this->host_;
    for (int kind = 0; kind < 2; ++kind) {
      for (int k = 1; k < 4000; k += k < 64 ? 1 : stride) {
        SCOPED_TRACE((kind ? "resize " : "alloc ") + std::to_string(k));
        const size_t held = host.Leaks(this->tool_).size();
        kind ? host.FailHostResize(k) : host.FailAllocation(k);
        hostapp::FileIoOutcome r = this->Import(path);
        const bool reached = kind ? !host.HostResizeFailurePending() : !host.FailAllocationPending();
        kind ? host.FailHostResize(0) : host.FailAllocation(0);
        EXPECT_EQ(ImportFaults(host, r.made, r.reply == 0), "");
        EXPECT_EQ(host.Leaks(this->tool_).size(), held) << host.LeakReport(this->tool_);
        if (r.reply == 0) {
          EXPECT_EQ(r.made.size(), 1u);
          EXPECT_TRUE(Texts(host, Blocks(r.made)) == text) << "the text of a whole import";
        }
        this->ExpectSoundDocument();
        if (::testing::Test::HasFailure()) return;
        if (!reached) break;
      }
    }
  }
};

}  // namespace texttest
