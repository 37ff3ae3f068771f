// Strings and memory of the firmware image's C library.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declares the memory and string functions with C linkage, so that C and C++ sources name the same
// symbols; the mem functions go by an explicit count, while the str functions look for a
// terminating zero.
void *memcpy(void *destination, const void *source, size_t count);
void *memmove(void *destination, const void *source, size_t count);
void *memset(void *destination, int value, size_t count);
int memcmp(const void *left, const void *right, size_t count);
void *memchr(const void *memory, int value, size_t count);

size_t strlen(const char *text);
size_t strnlen(const char *text, size_t limit);
char *strcpy(char *destination, const char *source);
char *strncpy(char *destination, const char *source, size_t count);
char *strcat(char *destination, const char *source);
char *strncat(char *destination, const char *source, size_t count);
int strcmp(const char *left, const char *right);
int strncmp(const char *left, const char *right, size_t count);
int strcasecmp(const char *left, const char *right);
int strncasecmp(const char *left, const char *right, size_t count);
char *strchr(const char *text, int character);
char *strrchr(const char *text, int character);
char *strstr(const char *text, const char *pattern);
char *strpbrk(const char *text, const char *set);
size_t strspn(const char *text, const char *set);
size_t strcspn(const char *text, const char *set);
char *strtok(char *text, const char *delimiters);
// The caller owns the copy. getenv checks it for NULL and the environment cache releases it with
// free, which expects a block header just before the pointer, so it must come from this library's
// malloc.
char *strdup(const char *text);
char *strerror(int number);

#ifdef __cplusplus
}
#endif
