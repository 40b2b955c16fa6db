// Failure injection the host and the test kit's failure sweeps share, beside the allocation
// injection of kernel_hooks.h: whether an armed failure is still waiting, how many injected
// failures have happened, and a failing write of a user's file (as a full disk would make it).
#pragma once

#include <cstdint>

namespace dxwin {

// A FailGlobalAllocation(k) has not reached its allocation yet.
bool GlobalFailurePending();
// Global allocations and resizes that failed by injection since the last ResetGlobalMemory.
uint64_t GlobalFailureCount();

// The k-th write of a user's file from now (FileReplacement::Write of one or more bytes: the
// kernel's created handles, profiles, pictures) fails as a full disk fails it (ENOSPC); 0
// cancels. Only that one fails.
void FailFileWrite(unsigned k);
bool FileWriteFailurePending();
// Writes that failed by injection since the process started.
uint64_t FileWriteFailureCount();

// Test runs that start the host hundreds of times (the failure sweeps) need no file to survive a
// power cut: with this on, the file writer and the settings database skip their syncs. Off
// unless a test switches it on.
void SkipSyncs(bool on);
bool SyncsSkipped();

}  // namespace dxwin
