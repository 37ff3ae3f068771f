// getenv and system over the UEFI Shell. The Shell keeps its variables as
// UCS-2 and owns that storage, so getenv hands out 8-bit copies, which live
// until the image ends (a caller may hold the pointer that long).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "uefi/crt/crt_internal.h"

namespace {

struct CRT_ENVIRONMENT_ENTRY {
  CRT_ENVIRONMENT_ENTRY *Next;
  char *Name;
  char *Value;
};

constinit CRT_ENVIRONMENT_ENTRY *gEnvironment = nullptr;

char *Narrow(const CHAR16 *Wide) {
  size_t Length = 0;
  while (Wide[Length] != 0) ++Length;
  char *Text = (char *)malloc(Length + 1);
  if (Text == nullptr) return nullptr;
  for (size_t i = 0; i < Length; ++i) Text[i] = Wide[i] < 0x100 ? (char)Wide[i] : '?';
  Text[Length] = '\0';
  return Text;
}

}  // namespace

extern "C" char *getenv(const char *Name) {
  if (gCrt.Shell == nullptr || Name == nullptr) return nullptr;
  CHAR16 *WideName = CrtToWide(Name, false);
  if (WideName == nullptr) return nullptr;
  const CHAR16 *WideValue = gCrt.Shell->GetEnv(WideName);
  free(WideName);
  if (WideValue == nullptr) return nullptr;
  char *Value = Narrow(WideValue);
  if (Value == nullptr) return nullptr;

  // The same value asked again is the same copy; a changed value gets a new
  // one, and the old copy stays valid for whoever still holds it.
  for (CRT_ENVIRONMENT_ENTRY *Entry = gEnvironment; Entry != nullptr; Entry = Entry->Next) {
    if (strcmp(Entry->Name, Name) == 0 && strcmp(Entry->Value, Value) == 0) {
      free(Value);
      return Entry->Value;
    }
  }
  CRT_ENVIRONMENT_ENTRY *Entry = (CRT_ENVIRONMENT_ENTRY *)malloc(sizeof(CRT_ENVIRONMENT_ENTRY));
  char *NameCopy = strdup(Name);
  if (Entry == nullptr || NameCopy == nullptr) {
    free(Entry);
    free(NameCopy);
    free(Value);
    return nullptr;
  }
  Entry->Next = gEnvironment;
  Entry->Name = NameCopy;
  Entry->Value = Value;
  gEnvironment = Entry;
  return Value;
}

void CrtFreeEnvironmentCache() {
  while (gEnvironment != nullptr) {
    CRT_ENVIRONMENT_ENTRY *Entry = gEnvironment;
    gEnvironment = Entry->Next;
    free(Entry->Name);
    free(Entry->Value);
    free(Entry);
  }
}

namespace {

// The Shell's Execute starts a nested Shell for the command unless nesting is
// switched off (a Shell started with -nonest and "nonesting" set to True).
bool NestingSwitchedOff() {
  const CHAR16 *Value = gCrt.Shell->GetEnv(u"nonesting");
  if (Value == nullptr) return false;
  const char *True = "true";
  size_t i = 0;
  for (; True[i] != '\0'; ++i) {
    CHAR16 Character = Value[i];
    if (Character >= u'A' && Character <= u'Z') Character = (CHAR16)(Character - u'A' + u'a');
    if (Character != (CHAR16)True[i]) return false;
  }
  return Value[i] == 0;
}

}  // namespace

// Runs a Shell command line; answers the command's status (0 for success,
// else its low bits, never 0), or -1 when the Shell could not run it.
extern "C" int system(const char *Command) {
  if (Command == nullptr) return gCrt.Shell != nullptr;
  if (gCrt.Shell == nullptr) return -1;
  // A nested Shell would greet with its version banner and mapping table in
  // the middle of our output; its own start options keep it quiet.
  const char *Options = NestingSwitchedOff() ? "" : "-noversion -nomap ";
  size_t OptionsLength = strlen(Options);
  size_t CommandLength = strlen(Command);
  char *Line = (char *)malloc(OptionsLength + CommandLength + 1);
  if (Line == nullptr) return -1;
  memcpy(Line, Options, OptionsLength);
  memcpy(Line + OptionsLength, Command, CommandLength + 1);
  CHAR16 *WideLine = CrtToWide(Line, false);
  free(Line);
  if (WideLine == nullptr) return -1;
  // What the command reads must already be in the files.
  CrtFlushAllStreams();
  EFI_HANDLE Parent = gCrt.ImageHandle;
  EFI_STATUS CommandStatus = EFI_SUCCESS;
  EFI_STATUS Status = gCrt.Shell->Execute(&Parent, WideLine, nullptr, &CommandStatus);
  free(WideLine);
  if (EFI_ERROR(Status)) return -1;
  if (CommandStatus == EFI_SUCCESS) return 0;
  int Result = (int)(CommandStatus & 0x7FFFFFFF);
  return Result != 0 ? Result : 1;
}
