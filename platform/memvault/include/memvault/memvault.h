// MEMVAULT: file and memory services for the import filters.
//
// A file is named by its `QxmFileSpec`: the block the filter bridge fills with the path, or one
// a filter fills itself with `VaultMakeSpec`. MEMVAULT keeps the file's state in the
// file block's first 16 bytes (`VaultSpecState`), so a zero-filled file block with a path
// is ready to read. Reading keeps no file open between calls; a file opened for writing stays
// open until `VaultClose`.
//
// The filters bind these by name through the linker; the ordinals they had are kept in
// `VAULT_ORDINAL_...` for reference. Every 16-bit code other than 0 is an error the caller passes
// on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxm/qxm.h"
#include "win/types.h"

#define DX_VAULT_API extern "C" __attribute__((visibility("default")))

// Error codes (DOS-style numbers, so that a code passed up through a filter reads familiarly).
constexpr uint16_t VAULT_OK = 0;
constexpr uint16_t VAULT_ERR_OPEN = 2;        // the file does not exist or cannot be opened
constexpr uint16_t VAULT_ERR_PATH = 3;        // no path, or a path without its terminator
constexpr uint16_t VAULT_ERR_NOT_OPEN = 6;    // the file block has no file open for writing
constexpr uint16_t VAULT_ERR_MEMORY = 8;      // a block could not be resized
constexpr uint16_t VAULT_ERR_SEEK = 25;       // a position past the end of the file
constexpr uint16_t VAULT_ERR_WRITE = 29;      // the write did not complete
constexpr uint16_t VAULT_ERR_READ = 30;       // fewer bytes than asked were there to read
constexpr uint16_t VAULT_ERR_BUSY = 32;       // the file block already has a file open for writing
constexpr uint16_t VAULT_ERR_ARGUMENT = 87;   // a null pointer where one is needed

// The first 16 bytes of a QxmFileSpec as MEMVAULT uses them.
#pragma pack(push, 1)
struct VaultSpecState {
  uint32_t magic;     // 0: VAULT_SPEC_MAGIC once VaultMakeSpec filled it; 0 in a client's block
  uint32_t position;  // 4: the read position
  uint32_t writer;    // 8: the open writer's number, 0 for none
  uint32_t reserved;  // 12
};
#pragma pack(pop)
static_assert(sizeof(VaultSpecState) == QXM_SPEC_PATH_OFFSET);
constexpr uint32_t VAULT_SPEC_MAGIC = 0x544C564D;  // "MVLT"

// Ordinals of the original library.
constexpr int VAULT_ORDINAL_CLOSE = 6;
constexpr int VAULT_ORDINAL_FILE_SIZE = 11;
constexpr int VAULT_ORDINAL_OPEN_FOR_WRITE = 12;
constexpr int VAULT_ORDINAL_READ_AT = 14;
constexpr int VAULT_ORDINAL_READ_NEXT = 17;
constexpr int VAULT_ORDINAL_WRITE = 18;
constexpr int VAULT_ORDINAL_SEEK = 21;
constexpr int VAULT_ORDINAL_TELL = 22;
constexpr int VAULT_ORDINAL_MAKE_SPEC = 25;
constexpr int VAULT_ORDINAL_COMPARE_BYTES = 77;
constexpr int VAULT_ORDINAL_COPY_BYTES = 78;
constexpr int VAULT_ORDINAL_FILL_BYTES = 79;
constexpr int VAULT_ORDINAL_SWAP_WORDS = 83;
constexpr int VAULT_ORDINAL_SWAP_DWORDS = 84;
constexpr int VAULT_ORDINAL_RESIZE_HANDLE = 138;

// Closes the file opened for writing; also rewinds the read position.
DX_VAULT_API uint16_t VaultClose(QxmFileSpec* fileSpec);
// The file's length; 0 for no file or an empty one (and 0xFFFFFFFF for one of 4 GiB or more).
DX_VAULT_API uint32_t VaultFileSize(QxmFileSpec* fileSpec);
// Creates (or truncates) the file for writing.
DX_VAULT_API uint16_t VaultOpenForWrite(QxmFileSpec* fileSpec);
// Reads exactly `count` bytes at `position`; VAULT_ERR_READ when the file holds fewer there.
// The read position does not move.
DX_VAULT_API uint16_t VaultReadAt(QxmFileSpec* fileSpec, uint32_t position, uint16_t count, void* buffer);
// Reads up to `count` bytes at the read position, stores the number read (0 at the end) and
// moves the position past them.
DX_VAULT_API uint16_t VaultReadNext(QxmFileSpec* fileSpec, uint16_t count, void* buffer, uint16_t* actual);
// Appends `count` bytes to the file opened for writing; stores the number written.
DX_VAULT_API uint16_t VaultWrite(QxmFileSpec* fileSpec, uint16_t count, const void* data, uint16_t* written);
// Sets the read position; at most the file's length.
DX_VAULT_API uint16_t VaultSeek(QxmFileSpec* fileSpec, uint32_t position);
DX_VAULT_API uint32_t VaultTell(QxmFileSpec* fileSpec);
// Fills a file block for the path (zeroes it, marks it, copies the path). VAULT_ERR_PATH when
// the path is empty or does not fit; the file block is then left zeroed.
DX_VAULT_API uint16_t VaultMakeSpec(QxmFileSpec* fileSpec, const char* path, uint32_t zero);
// 0 when the n bytes are equal.
DX_VAULT_API uint16_t VaultCompareBytes(const void* a, const void* b, uint16_t n);
DX_VAULT_API void VaultCopyBytes(void* destination, const void* source, uint16_t n);
// Sets n bytes to the value's low byte.
DX_VAULT_API void VaultFillBytes(void* destination, uint16_t value, uint16_t n);
// Copies n 16-bit words (n 32-bit values) with their bytes reversed; source and destination
// may be the same block.
DX_VAULT_API void VaultSwapWords(const void* source, void* destination, uint16_t n);
DX_VAULT_API void VaultSwapDwords(const void* source, void* destination, uint16_t n);
// Resizes a movable global block and stores the (possibly new) handle; on failure the old block
// stays valid and the handle unchanged.
DX_VAULT_API uint16_t VaultResizeHandle(HGLOBAL* handle, uint32_t size);

// For tests: files still open for writing, and closing them all (each written beside its target
// replaces it only on VaultClose: what these close is abandoned, the old files stay).
DX_VAULT_API size_t VaultOpenWriterCount(void);
DX_VAULT_API void VaultCloseAllWriters(void);
