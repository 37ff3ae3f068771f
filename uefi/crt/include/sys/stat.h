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
#define S_ISDIR(m) (((m) & S_IFMT) == S_IFDIR)
#define S_ISREG(m) (((m) & S_IFMT) == S_IFREG)

int stat(const char *path, struct stat *buffer);

#ifdef __cplusplus
}
#endif
