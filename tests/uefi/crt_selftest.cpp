// The firmware image's C library under a real UEFI Shell: files through the
// Shell protocol (text and binary, create, truncate, append, seek), stat,
// getenv, system, console output and the conversions. Built as its own image
// (crt-selftest.efi) by the efi build and run by the boot test, which compares
// this program's transcript with expected/crt_selftest.txt.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "uefi/uefi.h"
#include "uefi/crt/application.h"

namespace {

// Raised by Check alone; the entry point prints it and returns it as the image's status.
int gFailures = 0;

// A failure is counted and the run goes on, so later checks still print their lines. Name becomes
// part of the transcript, so a changed name needs the same change in the expected file.
void Check(bool Good, const char *Name) {
  printf("%s %s\n", Good ? "PASS" : "FAIL", Name);
  if (!Good) ++gFailures;
}

// Reads a whole file in the given mode; the length goes to *Length.
bool ReadAll(const char *Name, const char *Mode, char *Buffer, size_t Size, size_t *Length) {
  FILE *File = fopen(Name, Mode);
  if (File == nullptr) return false;
  *Length = fread(Buffer, 1, Size, File);
  // The end flag is raised when a read runs into the end of the file, so Size should exceed the
  // file's length: a file that just fills Buffer can be reported as a failure.
  bool AtEnd = feof(File) != 0;
  // fclose comes first in the condition, so the file is closed even if its end was not reached.
  return fclose(File) == 0 && AtEnd;
}

bool WriteText(const char *Name, const char *Mode, const char *Text) {
  FILE *File = fopen(Name, Mode);
  if (File == nullptr) return false;
  // Asks for exactly 0, where the C standard promises just a non-negative result; another library
  // could fail here.
  bool Good = fputs(Text, File) == 0;
  return fclose(File) == 0 && Good;
}

// Reads in binary mode so that the CR LF pairs on disk are visible to the comparison. With its
// 256-byte buffer it suits short files.
bool Holds(const char *Name, const char *Expected) {
  char Buffer[256];
  size_t Length = 0;
  return ReadAll(Name, "rb", Buffer, sizeof(Buffer), &Length) && Length == strlen(Expected) &&
         memcmp(Buffer, Expected, Length) == 0;
}

void ImageChecks(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_GUID LoadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
  void *Interface = nullptr;
  // Found must be tested before Image is used, as the pointer stays null when the protocol is not
  // found.
  bool Found = SystemTable->BootServices->HandleProtocol(ImageHandle, &LoadedImageGuid, &Interface) == EFI_SUCCESS;
  EFI_LOADED_IMAGE_PROTOCOL *Image = (EFI_LOADED_IMAGE_PROTOCOL *)Interface;
  // The image prefers 0x10000000; the boot test gives the machine no memory
  // there, so the loader must have applied the base relocations.
  Check(Found && (uintptr_t)Image->ImageBase != 0x10000000u, "image loaded away from its preferred base");
}

void TextFileChecks() {
  Check(WriteText("crt_t.txt", "w", "alpha\nbeta\n"), "text file written");
  FILE *File = fopen("crt_t.txt", "a");
  // fprintf counts the characters before translation: "42\n" is 3, though 4 bytes reach the file.
  Check(File != nullptr && fprintf(File, "%d\n", 42) == 3 && fclose(File) == 0, "text file appended with fprintf");
  Check(Holds("crt_t.txt", "alpha\r\nbeta\r\n42\r\n"), "text mode writes CR LF");

  File = fopen("crt_t.txt", "r");
  char Line[16];
  // Good is carried through the chain, so after the first failure, a null File included, no
  // further read is tried.
  bool Good = File != nullptr;
  Good = Good && fgets(Line, sizeof(Line), File) != nullptr && strcmp(Line, "alpha\n") == 0;
  Good = Good && fgets(Line, sizeof(Line), File) != nullptr && strcmp(Line, "beta\n") == 0;
  // A size of 3 leaves room for two characters and the terminator, so the read stops after "42"
  // and the next one must return the rest of the line, the newline alone.
  Good = Good && fgets(Line, 3, File) != nullptr && strcmp(Line, "42") == 0;
  Good = Good && fgets(Line, sizeof(Line), File) != nullptr && strcmp(Line, "\n") == 0;
  Good = Good && fgets(Line, sizeof(Line), File) == nullptr && feof(File) && !ferror(File);
  Check(Good && fclose(File) == 0, "text mode reads CR LF as a newline, line by line");

  Check(WriteText("crt_t.txt", "w", "x\n"), "existing file rewritten");
  struct stat Status;
  // The file held 7 + 6 + 4 = 17 bytes before; "x" with CR LF makes 3, so a size of 17 would mean
  // that the old contents were not cut off.
  Check(stat("crt_t.txt", &Status) == 0 && S_ISREG(Status.st_mode) && Status.st_size == 3,
        "rewriting truncates (stat size 3)");
  Check(WriteText("crt_t.txt", "at", "y\n") && Holds("crt_t.txt", "x\r\ny\r\n"), "append keeps the old contents");
  Check(remove("crt_t.txt") == 0 && stat("crt_t.txt", &Status) == -1 && errno == ENOENT,
        "removed file no longer exists");
}

void BinaryFileChecks() {
  unsigned char Pattern[300];
  // As 7 is odd, the first 256 entries take every byte value once, CR (at 75) and LF (at 38) among
  // them.
  for (size_t i = 0; i < sizeof(Pattern); ++i) Pattern[i] = (unsigned char)(i * 7);
  FILE *File = fopen("crt_b.bin", "wb");
  // fwrite returns the number of items, 100 of 3 bytes each, not the 300 bytes.
  Check(File != nullptr && fwrite(Pattern, 3, 100, File) == 100 && fclose(File) == 0, "binary file written");

  unsigned char Back[400];
  size_t Length = 0;
  Check(ReadAll("crt_b.bin", "rb", (char *)Back, sizeof(Back), &Length) && Length == sizeof(Pattern) &&
            memcmp(Back, Pattern, sizeof(Pattern)) == 0,
        "binary mode keeps every byte (CR and LF too)");

  File = fopen("crt_b.bin", "rb");
  bool Good = File != nullptr && fseek(File, 13, SEEK_SET) == 0 && fgetc(File) == Pattern[13] && ftell(File) == 14;
  // One byte before the end is index 299. Reading it succeeds; it takes the next read to return
  // EOF and raise the end flag.
  Good = Good && fseek(File, -1, SEEK_END) == 0 && fgetc(File) == Pattern[299] && fgetc(File) == EOF && feof(File);
  Check(Good && fclose(File) == 0, "seek and tell");

  File = fopen("crt_b.bin", "r+b");
  Good = File != nullptr && fseek(File, 2, SEEK_SET) == 0 && fputc('Z', File) == 'Z' && fclose(File) == 0;
  // The expected copy gets the same change. The length must still be 300, which shows that "r+b"
  // did not truncate the file.
  Pattern[2] = 'Z';
  Check(Good && ReadAll("crt_b.bin", "rb", (char *)Back, sizeof(Back), &Length) && Length == sizeof(Pattern) &&
            memcmp(Back, Pattern, sizeof(Pattern)) == 0,
        "update mode overwrites in place");
  remove("crt_b.bin");
}

// More than one buffer's worth, so that refills and flushes happen mid-line.
void LargeFileChecks() {
  FILE *File = fopen("crt_l.txt", "w");
  bool Good = File != nullptr;
  for (int i = 0; Good && i < 400; ++i) Good = fprintf(File, "line %03d of the large file\n", i) > 0;
  Check(Good && fclose(File) == 0, "large text file written");

  File = fopen("crt_l.txt", "r");
  char Line[64];
  char Expected[64];
  int Count = 0;
  Good = File != nullptr;
  // Ends at the end of the file or at the first wrong line; the check below tells them apart by
  // Good and a count of 400.
  while (Good && fgets(Line, sizeof(Line), File) != nullptr) {
    snprintf(Expected, sizeof(Expected), "line %03d of the large file\n", Count++);
    Good = strcmp(Line, Expected) == 0;
  }
  Check(Good && Count == 400 && fclose(File) == 0, "large text file read back line by line");
  struct stat Status;
  // Each line is 27 characters with its newline and 28 bytes with the added CR, 11200 in all.
  Check(stat("crt_l.txt", &Status) == 0 && Status.st_size == 400 * 28, "large text file has CR LF line ends");
  remove("crt_l.txt");
}

void NameChecks() {
  // Successful calls need not clear errno, so it is set to 0 to keep a stale value from passing
  // the check.
  errno = 0;
  Check(fopen("nosuch.txt", "r") == nullptr && errno == ENOENT, "opening a missing file fails with ENOENT");
  struct stat Status;
  errno = 0;
  Check(stat("nosuch.txt", &Status) == -1 && errno == ENOENT, "stat of a missing file fails with ENOENT");
  // Nothing here creates crtdir; it must exist in the current directory before the program starts.
  Check(stat("crtdir", &Status) == 0 && S_ISDIR(Status.st_mode), "stat sees a directory");
  errno = 0;
  Check(fopen("crtdir", "r") == nullptr && errno == EISDIR, "a directory does not open as a file");
  // TextFileChecks has removed crt_t.txt by now, so the mode must be judged before the file is
  // looked up, or errno would be ENOENT.
  Check(fopen("crt_t.txt", "q") == nullptr && errno == EINVAL, "an unknown mode is refused");
  Check(WriteText("crtdir/inner.txt", "w", "in\n") && Holds("crtdir\\inner.txt", "in\r\n"),
        "either path separator reaches a file in a directory");
  remove("crtdir/inner.txt");
}

// startup.nsh wrote crt_u.txt with the Shell's ">" redirection, which writes
// UCS-2 with a byte-order mark. Text mode decodes nothing, as the host's C
// library does not: the reader gets the bytes, whatever their encoding.
void WideTextChecks() {
  static constexpr const char *kModes[] = {"r", "rb"};
  for (const char *Mode : kModes) {
    FILE *File = fopen("crt_u.txt", Mode);
    unsigned char Bytes[6];
    bool Good = File != nullptr && fread(Bytes, 1, 6, File) == 6 && Bytes[0] == 0xFF && Bytes[1] == 0xFE &&
                Bytes[2] == 'w' && Bytes[3] == 0 && Bytes[4] == 'i' && Bytes[5] == 0;
    // For "r", Mode[1] is the terminating zero, so the test is valid for both modes.
    Check(Good && fclose(File) == 0,
          Mode[1] == 'b' ? "binary mode reads a UCS-2 file as it is" : "text mode reads a UCS-2 file as its bytes");
  }
}

void EnvironmentChecks() {
  const char *Value = getenv("CRTVAR");
  Check(Value != nullptr && strcmp(Value, "shell-value") == 0, "getenv reads the Shell's variable");
  // Compares pointers, not text: a repeated call must hand back the same storage while the
  // variable is unchanged.
  Check(getenv("CRTVAR") == Value, "getenv gives the same copy for an unchanged value");
  Check(getenv("CRTNOSUCHVAR") == nullptr, "getenv of an unset variable is NULL");
  Check(system(nullptr) != 0, "system reports a command processor");
  Check(system("echo system-ran") == 0, "system runs a Shell command");
  Check(system("crtnosuchcommand") != 0, "system reports a failed command");
}

void ConversionChecks() {
  char *End = nullptr;
  Check(strtol("  -0x1F!", &End, 16) == -31 && *End == '!', "strtol hexadecimal with sign and end");
  // With no digit after the prefix just the "0" is converted, so End points at the x.
  Check(strtoul("0x", &End, 0) == 0 && strcmp(End, "x") == 0, "strtoul stops before a bare 0x");
  Check(strtoul("0755", nullptr, 0) == 0755 && strtol("12ab", nullptr, 10) == 12, "strtol bases");
  errno = 0;
  // Twenty nines exceed the 64-bit range; the result is held at the maximum and ERANGE reports it.
  Check(strtoll("99999999999999999999", nullptr, 10) == INT64_MAX && errno == ERANGE, "strtoll saturates");
  Check(atoi(" +17") == 17 && atoi("x") == 0 && abs(-3) == 3, "atoi and abs");
  Check(strncasecmp("HeLLo", "hello", 5) == 0 && strstr("abcabd", "abd") != nullptr &&
            strrchr("a/b/c", '/') != nullptr && strcmp(strrchr("a/b/c", '/'), "/c") == 0,
        "string searches");
  char Overlap[] = "123456789";
  // Moves "12345" two places up over itself. A plain forward copy would reread bytes it had just
  // written and give 121212189.
  memmove(Overlap + 2, Overlap, 5);
  Check(strcmp(Overlap, "121234589") == 0, "memmove with overlap");
  char *Grown = (char *)malloc(4);
  memcpy(Grown, "abc", 4);
  // The new size is a thousand times the old one, so the block may have to move; its four bytes,
  // terminator included, must come along.
  Grown = (char *)realloc(Grown, 4000);
  Check(Grown != nullptr && strcmp(Grown, "abc") == 0, "realloc keeps the contents");
  free(Grown);
  // Left allocated on purpose: the library gives it back at exit.
  (void)malloc(100);
}

// Calls no Check: a wrong conversion here shows up as a difference in the transcript and leaves
// gFailures as it is.
void ConsoleChecks() {
  printf("console: [%-6s|%5d|%#x|%c|%s]\n", "left", -42, 0xBEEFu, '*', "end");
  fputs("console: two\nlines\n", stdout);
  char Long[301];
  memset(Long, 'L', 300);
  Long[300] = '\0';
  printf("console: %s\n", Long);
  // putchar ends no line; the newline that puts adds to its empty string does, so the two must
  // share one output order.
  putchar('!');
  puts("");
}

}  // namespace

// The order of these calls is the order of the transcript, so moving one changes what the boot
// test compares.
EFI_STATUS EFIAPI TessalineStartImage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ImageChecks(ImageHandle, SystemTable);
  TextFileChecks();
  BinaryFileChecks();
  LargeFileChecks();
  NameChecks();
  WideTextChecks();
  EnvironmentChecks();
  ConversionChecks();
  ConsoleChecks();
  printf("failures: %d\n", gFailures);
  // No failures gives 0, which is EFI_SUCCESS; otherwise the status is the plain count.
  return (EFI_STATUS)gFailures;
}
