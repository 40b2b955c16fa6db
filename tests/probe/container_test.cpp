// The container writer and reader together, the packer's export rules, and the reader's
// answers to damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "dxne/container.h"
#include "dxne/format.h"
#include "dxne/writer.h"
#include "pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads in binary so no byte is translated. A file that cannot be opened comes back as an empty
// vector, not as an error.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string t = s.str();
  return Bytes(t.begin(), t.end());
}

// Only the four magic bytes are real; the 0xAB filler is enough because the reader accepts this
// object without parsing ELF headers. The size must be at least 4, since the magic is written
// without a check.
Bytes FakeElf(size_t size) {
  Bytes b(size, 0xAB);
  b[0] = 0x7F;
  b[1] = 'E';
  b[2] = 'L';
  b[3] = 'F';
  return b;
}

// A small module that uses each way of naming a resource: by number, by number with a name table
// entry, and by strings of its own. The order is mixed on purpose: the name table is listed last
// and ordinal 4 comes before 3, so the tests can see the writer put them in order. Ordinal 2 is
// left out to make a gap.
dxne::ContainerSpec Sample() {
  dxne::ContainerSpec s;
  s.moduleName = "sample";
  s.description = "Sample module";
  dxne::ResourceData names;
  names.type = dxne::kNameTableType;
  // Bit 15 marks a number rather than a string offset, so 0x8001 is id 1. The first entry's length
  // of 12 is three words, "TLST" with its zero, and the zero of an empty id name: 6 + 5 + 1. The
  // entries leave the bit off in id 1 and type 5 while the resources carry it, so a lookup has to
  // match both forms.
  names.id = 0x8001;
  // {0xFF01, 1, "TLST", ""} and {5, 0xF001, "", "OPTIONS"}
  names.data = {12, 0, 0x01, 0xFF, 1, 0, 'T', 'L', 'S', 'T', 0, 0,
                16, 0, 5, 0, 0x01, 0xF0, 0, 'O', 'P', 'T', 'I', 'O', 'N', 'S', 0, 0, 0};
  dxne::ResourceData tlst;
  tlst.type = 0xFF01;
  tlst.id = 0x8001;
  tlst.data.assign(256, 7);
  dxne::ResourceData dialog;
  dialog.type = 0x8005;
  dialog.id = 0xF001;
  dialog.data = {1, 2, 3};
  // These strings are stored with the resource itself, so finding it needs no name table entry.
  dxne::ResourceData byName;
  byName.typeName = "PS_CODE";
  byName.idName = "SEPDICT";
  byName.data = {'%', '!'};
  s.resources = {tlst, dialog, byName, names};
  s.exports = {{1, "_toolmain", false}, {4, "STRATADLGPROC", false}, {3, "ListBoxSubclassProc", true}};
  // 300 is no multiple of 16, which shows that the payload keeps its exact length while resource
  // sizes are rounded up.
  s.payload = FakeElf(300);
  return s;
}

TEST(Container, WhatIsWrittenReadsBack) {
  std::string error;
  Bytes file = dxne::WriteContainer(Sample(), &error);
  ASSERT_FALSE(file.empty()) << error;
  dxne::Container c;
  ASSERT_EQ(dxne::ReadContainer(file, c, true), dxne::Error::None);
  EXPECT_EQ(c.moduleName, "sample");
  EXPECT_EQ(c.description, "Sample module");
  EXPECT_EQ(c.alignShift, 4);
  // The sample lists four resources, so at least one more comes from the writer.
  ASSERT_GE(c.resources.size(), 5u);
  EXPECT_EQ(c.resources[0].type, dxne::kNameTableType);  // the name table comes first
  EXPECT_EQ(c.entryOrdinals, (std::vector<uint16_t>{1, 3, 4}));
  EXPECT_EQ(dxne::OrdinalOfName(c, "stratadlgproc"), 4);
  EXPECT_EQ(dxne::NameOfOrdinal(c, 3), "ListBoxSubclassProc");
  EXPECT_TRUE(std::any_of(c.exports.begin(), c.exports.end(),
                          [](const dxne::Export& e) { return e.ordinal == 3 && e.resident; }));
  EXPECT_EQ(dxne::OrdinalOfName(c, "sample"), 0);  // the module name is no export
  ASSERT_TRUE(c.payload);
  EXPECT_EQ(c.payload->offset % 16, 0u);
  EXPECT_EQ(Bytes(file.begin() + c.payload->offset, file.begin() + c.payload->offset + c.payload->length),
            FakeElf(300));

  using R = dxne::ResourceRef;
  // The resource itself holds only the number 0xFF01; the name is found through the name table,
  // ignoring case.
  const dxne::Resource* tlst = dxne::FindResource(c, R::Name("tlst"), R::Number(1));
  ASSERT_NE(tlst, nullptr);
  EXPECT_EQ(tlst->size, 256u);
  EXPECT_EQ(file[tlst->offset], 7);
  // 32513 is 0x7F01, which is 0xFF01 without bit 15. A "#" string must reach the very same entry
  // as the name does.
  EXPECT_EQ(dxne::FindResource(c, R::Name("#32513"), R::Name("#1")), tlst);
  const dxne::Resource* dialog = dxne::FindResource(c, R::Number(5), R::Name("Options"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->size, 16u);  // stored sizes are whole alignment units
  const dxne::Resource* ps = dxne::FindResource(c, R::Name("ps_code"), R::Name("sepdict"));
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(file[ps->offset], '%');
  EXPECT_EQ(dxne::FindResource(c, R::Name("TKND"), R::Number(1)), nullptr);
}

// Each refusal starts from a fresh sample, so one change alone can be the reason for it.
TEST(Container, WriterRefusesWhatTheFormatCannotHold) {
  std::string error;
  dxne::ContainerSpec s = Sample();
  s.exports.push_back({4, "again", false});
  EXPECT_TRUE(dxne::WriteContainer(s, &error).empty());
  EXPECT_NE(error.find("ordinal 4"), std::string::npos);
  s = Sample();
  s.moduleName = "ninechars";
  EXPECT_TRUE(dxne::WriteContainer(s, &error).empty());
  s = Sample();
  // Lengths are 16-bit counts of 16-byte units: 0x10000 units are 1,048,576 bytes, and their count
  // would wrap to 0 in the field.
  s.resources[0].data.assign(size_t(0x10000) << 4, 0);  // one unit past the length field
  EXPECT_TRUE(dxne::WriteContainer(s, &error).empty());
}

// Every cut of a good file is refused with a reason, never read past its end.
TEST(Container, EveryTruncationIsRefused) {
  std::string error;
  Bytes file = dxne::WriteContainer(Sample(), &error);
  dxne::Container c;
  // The loop stops one byte short of the whole file, the only length that must parse.
  for (size_t n = 0; n < file.size(); ++n) {
    Bytes cut(file.begin(), file.begin() + long(n));
    ASSERT_NE(dxne::ReadContainer(cut, c, true), dxne::Error::None) << "length " << n;
  }
}

TEST(Container, DamagedFieldsGiveTheirError) {
  std::string error;
  const Bytes good = dxne::WriteContainer(Sample(), &error);
  dxne::Container parsed;
  // The undamaged file is parsed first because the cases take their offsets from it. They are
  // copied out before the loop, which reads into the same object again.
  ASSERT_EQ(dxne::ReadContainer(good, parsed, true), dxne::Error::None);
  const size_t ne = 0x80;
  // The word at 36 in the NE header is the resource table's offset, counted from that header and
  // not from the start of the file.
  const size_t rsrc = ne + (good[ne + 36] | (good[ne + 37] << 8));
  // Skips the alignment shift word and the 8-byte record of the first type, landing on the first
  // resource's offset word.
  const size_t firstEntry = rsrc + 2 + 8;
  const size_t payloadAt = parsed.payload->offset;
  struct Case {
    const char* what;
    size_t at;
    Bytes bytes;
    dxne::Error error;
  };
  // The bytes replace others in place, so the file keeps its length and only the named field is
  // wrong. With shift 4, an offset of 0xFFFF means byte 1,048,560, and a name table entry length
  // of 0xF0 claims 240 bytes in a 32-byte resource. The damaged code byte leaves the magic intact,
  // so only the hash can tell.
  const Case cases[] = {
      {"new header past the end", 60, {0xFF, 0xFF, 0xFF, 0x7F}, dxne::Error::Truncated},
      {"alignment shift 16", rsrc, {16, 0}, dxne::Error::BadAlignment},
      {"alignment shift 0xFFFF", rsrc, {0xFF, 0xFF}, dxne::Error::BadAlignment},
      {"shift 15 puts resources past the end", rsrc, {15, 0}, dxne::Error::ResourceOutOfRange},
      {"resource offset past the end", firstEntry, {0xFF, 0xFF}, dxne::Error::ResourceOutOfRange},
      {"type count past the end", rsrc + 4, {0xFF, 0xFF}, dxne::Error::BadResourceTable},
      {"name table entry longer than its resource", parsed.resources[0].offset, {0xF0, 0x00}, dxne::Error::BadNameTable},
      {"entry table length past the end", ne + 6, {0xFF, 0xFF}, dxne::Error::BadEntryTable},
      {"non-resident names past the end", ne + 44, {0xFF, 0xFF, 0xFF, 0x00}, dxne::Error::BadNames},
      {"resident names past the end", ne + 38, {0xFF, 0xFF}, dxne::Error::BadNames},
      {"code damaged", payloadAt + 100, {0x00}, dxne::Error::BadPayload},
      {"code not ELF", payloadAt, {'M'}, dxne::Error::BadPayload},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes bad = good;
    std::copy(k.bytes.begin(), k.bytes.end(), bad.begin() + long(k.at));
    EXPECT_EQ(dxne::ReadContainer(bad, parsed, true), k.error);
    EXPECT_STRNE(dxne::ErrorText(k.error), "unknown error");
  }
  // A file without code still parses for the packer, and is refused for loading.
  dxne::ContainerSpec noCode = Sample();
  // The packer takes its resources from such a container, so the last argument decides whether
  // missing code is an error.
  noCode.payload.clear();
  Bytes res = dxne::WriteContainer(noCode, &error);
  EXPECT_EQ(dxne::ReadContainer(res, parsed, false), dxne::Error::None);
  EXPECT_EQ(dxne::ReadContainer(res, parsed, true), dxne::Error::NoPayload);
}

// A reader that leaves bytes unread gets the full parse when the tables lie outside them, and
// Error::Unread (never a parse of the zeros it holds there) when they do not.
TEST(Container, UnreadBytesAnswerUnreadOnlyWhenNeeded) {
  std::string error;
  const Bytes good = dxne::WriteContainer(Sample(), &error);
  dxne::Container full, part;
  ASSERT_EQ(dxne::ReadContainer(good, full, true), dxne::Error::None);
  // Spans are half open: `end` is the first byte after the object.
  const uint64_t code = full.payload->offset, end = code + full.payload->length;
  struct Case {
    const char* what;
    dxne::Span unread;
    bool checkHash;
    dxne::Error error;
  };
  // The magic is needed even when the hash is not checked, so the first case starts its gap 4
  // bytes into the object.
  const Case cases[] = {
      {"the object's body", {code + 4, end}, false, dxne::Error::None},
      {"the object's body, hash wanted", {code + 4, end}, true, dxne::Error::Unread},
      {"the ELF magic", {code, code + 4}, false, dxne::Error::Unread},
      {"the NE header", {0x80, 0x82}, false, dxne::Error::Unread},
      {"the name table", {full.resources[0].offset, full.resources[0].offset + 2}, false, dxne::Error::Unread},
      {"everything past the headers", {0x100, end}, false, dxne::Error::Unread},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes held = good;
    // Zeros stand where a partial read would have left them, so a reader that ignores the span
    // gives a wrong parse here.
    std::fill(held.begin() + long(k.unread.from), held.begin() + long(k.unread.to), 0);
    EXPECT_EQ(dxne::ReadContainer(held, part, true, k.checkHash, k.unread), k.error);
    if (k.error == dxne::Error::None) {
      EXPECT_EQ(part.moduleName, full.moduleName);
      EXPECT_EQ(part.resources.size(), full.resources.size());
      // The object's body is zeros in this copy, so an equal hash must be the one stored in the
      // file, not one computed from the bytes.
      EXPECT_EQ(part.payload->hash, full.payload->hash);
    }
  }
}

TEST(Packer, ListedExportsKeepOrdinalsOthersFollow) {
  Bytes elf = ReadFile(PROBE_ELF);
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(dxpack::ElfExports(elf, names, error)) << error;
  // The names come sorted by byte value, with capitals before the underscore, and unlisted exports
  // are numbered in this order.
  EXPECT_EQ(names, (std::vector<std::string>{"ProbeAlloc", "ProbeCounter", "ProbeInstance", "_toolmain"}));

  dxne::ContainerSpec res;
  res.moduleName = "rc";
  // Numbering goes on after the highest listed ordinal: ProbeCounter keeps 5, then ProbeAlloc gets
  // 6, ProbeInstance 7 and _toolmain 8.
  res.exports = {{5, "ProbeCounter", false}};
  dxpack::Input in;
  in.moduleName = "probe";
  in.resources = dxne::WriteContainer(res, &error);
  in.elf = elf;
  Bytes out;
  ASSERT_TRUE(dxpack::Pack(in, out, error)) << error;
  dxne::Container c;
  ASSERT_EQ(dxne::ReadContainer(out, c, true), dxne::Error::None);
  EXPECT_EQ(dxne::OrdinalOfName(c, "ProbeCounter"), 5);
  EXPECT_EQ(dxne::OrdinalOfName(c, "ProbeAlloc"), 6);
  EXPECT_EQ(dxne::OrdinalOfName(c, "_toolmain"), 8);

  res.exports = {{1, "_ToolMain", false}};  // listed, but the code spells it otherwise
  in.resources = dxne::WriteContainer(res, &error);
  EXPECT_FALSE(dxpack::Pack(in, out, error));
  // Looking up an export ignores case, but a listed name must match the code's symbol exactly, and
  // the message says which one did not.
  EXPECT_NE(error.find("_ToolMain"), std::string::npos);

  in.elf = Bytes(100, 0);
  EXPECT_FALSE(dxpack::Pack(in, out, error));
}

}  // namespace
