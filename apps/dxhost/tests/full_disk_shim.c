/* A full disk for chosen files, for tests: loaded with LD_PRELOAD, it lets a file whose name ends
 * with one of the comma-separated suffixes of $DXTEST_FULL_SUFFIXES take its first 16 bytes and
 * then answers every write with ENOSPC, as a disk that filled up during the save. Every other
 * file is written as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int IsFull(int fd) {
  const char* suffixes = getenv("DXTEST_FULL_SUFFIXES");
  if (!suffixes || !*suffixes) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  size_t len = (size_t)n;
  const char* s = suffixes;
  while (*s) {
    const char* comma = strchr(s, ',');
    size_t k = comma ? (size_t)(comma - s) : strlen(s);
    if (k > 0 && k <= len && memcmp(path + len - k, s, k) == 0) return 1;
    if (!comma) break;
    s = comma + 1;
  }
  return 0;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (count > 0 && IsFull(fd)) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at >= 16) {
      errno = ENOSPC;
      return -1;
    }
    if (count > (size_t)(16 - at)) count = (size_t)(16 - at);
  }
  return real(fd, buffer, count);
}
