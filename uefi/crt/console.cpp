// Console output: 8-bit text to a UEFI text output. The UEFI Shell points the
// system table's outputs at a file while a command's output is redirected, so
// the same writes serve the screen and ">a FILE".
#include "uefi/crt/crt_internal.h"

bool CrtConsoleWrite(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Output, const char *Text, size_t Length) {
  if (Output == nullptr) return false;
  // Room for a CR LF pair and the terminator after the last character.
  CHAR16 Chunk[130];
  size_t Used = 0;
  bool Good = true;
  for (size_t i = 0; i < Length; ++i) {
    unsigned char Character = (unsigned char)Text[i];
    if (Character == '\0') continue;  // would end the string early
    if (Character == '\n') Chunk[Used++] = u'\r';
    Chunk[Used++] = Character;
    if (Used >= 127) {
      Chunk[Used] = 0;
      Good = !EFI_ERROR(Output->OutputString(Output, Chunk)) && Good;
      Used = 0;
    }
  }
  if (Used > 0) {
    Chunk[Used] = 0;
    Good = !EFI_ERROR(Output->OutputString(Output, Chunk)) && Good;
  }
  return Good;
}
