// File status of the firmware image's C library: type and size, which is what
// the UEFI Shell's file information carries and what the tool asks.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int mode_t;
typedef long long off_t;

struct stat {
  mode_t st_mode;
  off_t st_size;
};

#define S_IFMT 0170000
#define S_IFDIR 0040000
#define S_IFREG 0100000
#define S_ISDIR(m) (((m)&S_IFMT) == S_IFDIR)
#define S_ISREG(m) (((m)&S_IFMT) == S_IFREG)
// Kinds the UEFI Shell's files never have; named so that code shared with
// the host build tests for them in both.
#define S_IFIFO 0010000
#define S_IFCHR 0020000
#define S_IFBLK 0060000
#define S_ISFIFO(m) (((m)&S_IFMT) == S_IFIFO)
#define S_ISCHR(m) (((m)&S_IFMT) == S_IFCHR)
#define S_ISBLK(m) (((m)&S_IFMT) == S_IFBLK)

int stat(const char *path, struct stat *buffer);

#ifdef __cplusplus
}
#endif
