// Strings and memory. The compiler itself emits calls to memcpy, memmove,
// memset and memcmp, so these four must exist even where no source names them;
// the copies use the processor's string instructions, which keep the compiler
// from turning a copy loop back into a call to memcpy.
#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Provides the C string and memory functions without calling a host library, apart from malloc in
// strdup and tolower in the caseless compares. Larger functions are built from smaller ones: the
// copying calls measure with strlen or strnlen and then use memcpy, and the set searches rest on
// strchr. Comparisons work on unsigned bytes, so values from 0x80 up sort after ASCII. The
// functions keep no state except strtok, which remembers its place between calls.
extern "C" void *memcpy(void *Destination, const void *Source, size_t Count) {
  void *Result = Destination;
  __asm__ __volatile__("rep movsb" : "+D"(Destination), "+S"(Source), "+c"(Count) : : "memory");
  return Result;
}

extern "C" void *memmove(void *Destination, const void *Source, size_t Count) {
  unsigned char *To = (unsigned char *)Destination;
  const unsigned char *From = (const unsigned char *)Source;
  // An upward copy is right when the destination lies below the source, or past its end. This
  // relies on memcpy copying in ascending order. A Count of 0 also goes this way, so the
  // subtractions below cannot wrap.
  if (To <= From || To >= From + Count) return memcpy(Destination, Source, Count);
  // Overlap with the destination above the source: copy from the end down.
  To += Count - 1;
  From += Count - 1;
  // std makes the copy run downwards. cld must follow, because the calling convention expects the
  // direction flag to be clear and other string instructions rely on it. Moving 5 bytes from 100
  // to 102 starts with 104 to 106, before 104 is overwritten.
  __asm__ __volatile__("std\n\trep movsb\n\tcld" : "+D"(To), "+S"(From), "+c"(Count) : : "memory");
  return Destination;
}

extern "C" void *memset(void *Destination, int Value, size_t Count) {
  void *Result = Destination;
  // Only the low byte of Value is stored.
  __asm__ __volatile__("rep stosb" : "+D"(Destination), "+c"(Count) : "a"(Value) : "memory");
  return Result;
}

extern "C" int memcmp(const void *Left, const void *Right, size_t Count) {
  const unsigned char *A = (const unsigned char *)Left;
  const unsigned char *B = (const unsigned char *)Right;
  for (size_t i = 0; i < Count; ++i) {
    if (A[i] != B[i]) return A[i] < B[i] ? -1 : 1;
  }
  return 0;
}

extern "C" void *memchr(const void *Memory, int Value, size_t Count) {
  const unsigned char *Bytes = (const unsigned char *)Memory;
  for (size_t i = 0; i < Count; ++i) {
    // The cast makes a Value of -1 match the byte 0xFF.
    if (Bytes[i] == (unsigned char)Value) return (void *)(Bytes + i);
  }
  return nullptr;
}

extern "C" size_t strlen(const char *Text) {
  size_t Length = 0;
  while (Text[Length] != '\0') ++Length;
  return Length;
}

extern "C" size_t strnlen(const char *Text, size_t Limit) {
  size_t Length = 0;
  while (Length < Limit && Text[Length] != '\0') ++Length;
  return Length;
}

extern "C" char *strcpy(char *Destination, const char *Source) {
  return (char *)memcpy(Destination, Source, strlen(Source) + 1);
}

extern "C" char *strncpy(char *Destination, const char *Source, size_t Count) {
  size_t Length = strnlen(Source, Count);
  memcpy(Destination, Source, Length);
  // Fills up to Count: "ab" with Count 5 gets three zeros. A source of Count characters or more
  // leaves no room for a NUL, and none is written.
  memset(Destination + Length, 0, Count - Length);
  return Destination;
}

extern "C" char *strcat(char *Destination, const char *Source) {
  strcpy(Destination + strlen(Destination), Source);
  return Destination;
}

extern "C" char *strncat(char *Destination, const char *Source, size_t Count) {
  char *End = Destination + strlen(Destination);
  size_t Length = strnlen(Source, Count);
  memcpy(End, Source, Length);
  // The NUL is not part of Count, so the destination needs room for its old text, up to Count
  // characters and one byte more.
  End[Length] = '\0';
  return Destination;
}

extern "C" int strcmp(const char *Left, const char *Right) {
  const unsigned char *A = (const unsigned char *)Left;
  const unsigned char *B = (const unsigned char *)Right;
  while (*A != '\0' && *A == *B) {
    ++A;
    ++B;
  }
  return (int)*A - (int)*B;
}

extern "C" int strncmp(const char *Left, const char *Right, size_t Count) {
  const unsigned char *A = (const unsigned char *)Left;
  const unsigned char *B = (const unsigned char *)Right;
  for (size_t i = 0; i < Count; ++i) {
    // Stopping at a shared NUL keeps the loop from reading past the end of either string when
    // Count is larger.
    if (A[i] != B[i] || A[i] == '\0') return (int)A[i] - (int)B[i];
  }
  return 0;
}

extern "C" int strncasecmp(const char *Left, const char *Right, size_t Count) {
  const unsigned char *A = (const unsigned char *)Left;
  const unsigned char *B = (const unsigned char *)Right;
  for (size_t i = 0; i < Count; ++i) {
    // tolower is defined only for unsigned char values and EOF, so the bytes must be read as
    // unsigned.
    int x = tolower(A[i]);
    int y = tolower(B[i]);
    if (x != y || x == '\0') return x - y;
  }
  return 0;
}

extern "C" int strcasecmp(const char *Left, const char *Right) { return strncasecmp(Left, Right, SIZE_MAX); }

extern "C" char *strchr(const char *Text, int Character) {
  for (;; ++Text) {
    // Tested before the end check, so a search for '\0' finds the terminator.
    if (*Text == (char)Character) return (char *)Text;
    if (*Text == '\0') return nullptr;
  }
}

extern "C" char *strrchr(const char *Text, int Character) {
  const char *Found = nullptr;
  for (;; ++Text) {
    if (*Text == (char)Character) Found = Text;
    if (*Text == '\0') return (char *)Found;
  }
}

extern "C" char *strstr(const char *Text, const char *Pattern) {
  size_t Length = strlen(Pattern);
  // The second condition lets an empty pattern match at once, even in an empty text.
  for (; *Text != '\0' || Length == 0; ++Text) {
    if (strncmp(Text, Pattern, Length) == 0) return (char *)Text;
  }
  return nullptr;
}

extern "C" size_t strspn(const char *Text, const char *Set) {
  size_t Length = 0;
  while (Text[Length] != '\0' && strchr(Set, Text[Length]) != nullptr) ++Length;
  return Length;
}

extern "C" size_t strcspn(const char *Text, const char *Set) {
  size_t Length = 0;
  while (Text[Length] != '\0' && strchr(Set, Text[Length]) == nullptr) ++Length;
  return Length;
}

extern "C" char *strpbrk(const char *Text, const char *Set) {
  Text += strcspn(Text, Set);
  return *Text != '\0' ? (char *)Text : nullptr;
}

extern "C" char *strtok(char *Text, const char *Delimiters) {
  // One position for the whole program, so two texts cannot be split in turns. It points into the
  // caller's text, which must stay valid until the last token is taken.
  static constinit char *Rest = nullptr;
  if (Text == nullptr) Text = Rest;
  if (Text == nullptr) return nullptr;
  // Skips a run of delimiters, so "a,,b" split at "," gives "a" and "b" with no empty token
  // between them.
  Text += strspn(Text, Delimiters);
  if (*Text == '\0') {
    Rest = nullptr;
    return nullptr;
  }
  char *End = Text + strcspn(Text, Delimiters);
  if (*End != '\0') {
    *End = '\0';
    // The delimiter has been overwritten with a NUL, so the text must be writable and the next
    // call starts one past it.
    Rest = End + 1;
  } else {
    Rest = nullptr;
  }
  return Text;
}

extern "C" char *strdup(const char *Text) {
  size_t Size = strlen(Text) + 1;
  char *Copy = (char *)malloc(Size);
  // On a failed allocation the null pointer is returned. Otherwise the caller owns the copy and
  // releases it with free.
  if (Copy != nullptr) memcpy(Copy, Text, Size);
  return Copy;
}

// The answers are string literals behind a non-const type that the C interface requires, so
// callers must not write to them.
extern "C" char *strerror(int Number) {
  switch (Number) {
    case 0:
      return (char *)"Success";
    case ENOENT:
      return (char *)"No such file or directory";
    case EIO:
      return (char *)"Input/output error";
    case EBADF:
      return (char *)"Bad file descriptor";
    case ENOMEM:
      return (char *)"Cannot allocate memory";
    case EACCES:
      return (char *)"Permission denied";
    case EEXIST:
      return (char *)"File exists";
    case ENOTDIR:
      return (char *)"Not a directory";
    case EISDIR:
      return (char *)"Is a directory";
    case EINVAL:
      return (char *)"Invalid argument";
    case EMFILE:
      return (char *)"Too many open files";
    case ENOSPC:
      return (char *)"No space left on device";
    case EROFS:
      return (char *)"Read-only file system";
    case ERANGE:
      return (char *)"Numerical result out of range";
    case ENOSYS:
      return (char *)"Function not implemented";
    default:
      return (char *)"Unknown error";
  }
}
