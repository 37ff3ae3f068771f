// General utilities of the firmware image's C library. Memory comes from the
// firmware's pool and whatever is still allocated when the image ends is
// given back; getenv reads the UEFI Shell's environment and system runs a
// command through the Shell.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

typedef struct {
  int quot;
  int rem;
} div_t;

void *malloc(size_t size);
void *calloc(size_t count, size_t size);
void *realloc(void *memory, size_t size);
void free(void *memory);

int abs(int value);
long labs(long value);
long long llabs(long long value);
div_t div(int numerator, int denominator);

int atoi(const char *text);
long atol(const char *text);
long long atoll(const char *text);
long strtol(const char *text, char **end, int base);
unsigned long strtoul(const char *text, char **end, int base);
long long strtoll(const char *text, char **end, int base);
unsigned long long strtoull(const char *text, char **end, int base);

void qsort(void *base, size_t count, size_t size, int (*compare)(const void *, const void *));
void *bsearch(const void *key, const void *base, size_t count, size_t size, int (*compare)(const void *, const void *));

char *getenv(const char *name);
int system(const char *command);

__attribute__((noreturn)) void exit(int status);
__attribute__((noreturn)) void abort(void);

#ifdef __cplusplus
}

// As the host's C++ library does, abs of a wider integer keeps its width.
extern "C++" {
inline long abs(long value) { return labs(value); }
inline long long abs(long long value) { return llabs(value); }
}
#endif
