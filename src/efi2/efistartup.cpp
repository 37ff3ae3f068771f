// The OS layer's start-up, the tool's application start: checks that the
// firmware is recent enough (UEFI 2.30 or later, HII database present),
// starts the OS layer, gives the Shell's arguments to the tool's `main` as
// 8-bit strings, shuts the OS layer down (once, here, on every path `main`
// takes) and returns main's exit code as the image's status. When the
// firmware is not good enough, a message goes to the console's standard
// error, `main` is not reached and an error status is returned.
#include "uefi/crt/application.h"

#include <stddef.h>
#include <stdint.h>

#include "src/efi2/nalos.h"

// The tool's entry point (renamed by the host build, which owns the process's).
extern int main(int argc, char **argv);

namespace {

constexpr EFI_GUID kHiiDatabaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
constexpr EFI_GUID kShellParametersGuid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;

// A message goes to standard error when the firmware has one; the console
// otherwise, so a refusal is never silent.
void PrintError(EFI_SYSTEM_TABLE *SystemTable, const CHAR16 *Text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = SystemTable->StdErr != NULL ? SystemTable->StdErr : SystemTable->ConOut;
  if (Out != NULL && Out->OutputString != NULL) {
    Out->OutputString(Out, Text);
  }
}

// Appends the decimal digits of Value (at least MinDigits of them) at Text[*Length].
void AppendDecimal(CHAR16 *Text, size_t *Length, uint32_t Value, int MinDigits) {
  CHAR16 Digits[10];
  int Count = 0;
  do {
    Digits[Count++] = (CHAR16)(u'0' + Value % 10);
    Value /= 10;
  } while (Value != 0 && Count < 10);
  while (Count < MinDigits) {
    Digits[Count++] = u'0';
  }
  while (Count > 0) {
    Text[(*Length)++] = Digits[--Count];
  }
}

void AppendText(CHAR16 *Text, size_t *Length, const CHAR16 *More) {
  while (*More != 0) {
    Text[(*Length)++] = *More++;
  }
}

void PrintRevisionRefusal(EFI_SYSTEM_TABLE *SystemTable, uint32_t Revision) {
  // Longest result: fixed text (under 100 characters) plus two 5-digit numbers.
  CHAR16 Text[160];
  size_t Length = 0;
  AppendText(Text, &Length, u"This tool needs UEFI firmware 2.30 or later; this firmware is ");
  AppendDecimal(Text, &Length, Revision >> 16, 1);
  Text[Length++] = u'.';
  AppendDecimal(Text, &Length, Revision & 0xFFFFu, 2);
  AppendText(Text, &Length, u".\r\n");
  Text[Length] = 0;
  PrintError(SystemTable, Text);
}

// The Shell installs its parameters on the image handle; older shells answer
// only HandleProtocol.
EFI_SHELL_PARAMETERS_PROTOCOL *FindShellParameters(EFI_HANDLE ImageHandle, EFI_BOOT_SERVICES *BootServices) {
  VOID *Interface = NULL;
  if (BootServices->OpenProtocol != NULL &&
      !EFI_ERROR(BootServices->OpenProtocol(ImageHandle, &kShellParametersGuid, &Interface, ImageHandle, NULL,
                                            EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      Interface != NULL) {
    return (EFI_SHELL_PARAMETERS_PROTOCOL *)Interface;
  }
  Interface = NULL;
  if (BootServices->HandleProtocol != NULL &&
      !EFI_ERROR(BootServices->HandleProtocol(ImageHandle, &kShellParametersGuid, &Interface)) && Interface != NULL) {
    return (EFI_SHELL_PARAMETERS_PROTOCOL *)Interface;
  }
  return NULL;
}

size_t Length16(const CHAR16 *Text) {
  size_t Length = 0;
  while (Text[Length] != 0) {
    ++Length;
  }
  return Length;
}

// The arguments as 8-bit strings in UTF-8: argv[0..argc-1], argv[argc] = NULL,
// all in pool memory.
struct Arguments {
  int Count;
  char **Vector;
};

void FreeArguments(EFI_BOOT_SERVICES *BootServices, Arguments *Args) {
  if (Args->Vector == NULL) {
    return;
  }
  for (int Index = 0; Index < Args->Count; ++Index) {
    if (Args->Vector[Index] != NULL) {
      BootServices->FreePool(Args->Vector[Index]);
    }
  }
  BootServices->FreePool(Args->Vector);
  Args->Vector = NULL;
  Args->Count = 0;
}

// One UCS-2 argument in UTF-8: a character beyond 7 bits keeps its identity
// (the tool refuses it by name) instead of collapsing into a printable '?'. A
// surrogate pair is one character; a lone surrogate is kept as its unit.
uint32_t NextCodePoint(const CHAR16 *Wide, size_t Length, size_t *Index) {
  uint32_t Unit = Wide[(*Index)++];
  if (Unit >= 0xD800 && Unit <= 0xDBFF && *Index < Length && Wide[*Index] >= 0xDC00 && Wide[*Index] <= 0xDFFF) {
    Unit = 0x10000 + ((Unit - 0xD800) << 10) + (Wide[(*Index)++] - 0xDC00);
  }
  return Unit;
}

size_t Utf8Size(uint32_t CodePoint) {
  return CodePoint < 0x80 ? 1 : CodePoint < 0x800 ? 2 : CodePoint < 0x10000 ? 3 : 4;
}

char *CopyNarrow(EFI_BOOT_SERVICES *BootServices, const CHAR16 *Wide) {
  size_t Length = Wide != NULL ? Length16(Wide) : 0;
  size_t Size = 0;
  for (size_t Index = 0; Index < Length;) Size += Utf8Size(NextCodePoint(Wide, Length, &Index));
  VOID *Buffer = NULL;
  if (EFI_ERROR(BootServices->AllocatePool(EfiLoaderData, Size + 1, &Buffer)) || Buffer == NULL) {
    return NULL;
  }
  uint8_t *Narrow = (uint8_t *)Buffer;
  for (size_t Index = 0; Index < Length;) {
    uint32_t CodePoint = NextCodePoint(Wide, Length, &Index);
    size_t Bytes = Utf8Size(CodePoint);
    if (Bytes == 1) {
      *Narrow++ = (uint8_t)CodePoint;
      continue;
    }
    static const uint8_t Lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (size_t Byte = Bytes; Byte-- > 0;) {
      Narrow[Byte] = (uint8_t)(0x80 | (CodePoint & 0x3F));
      CodePoint >>= 6;
    }
    Narrow[0] |= Lead[Bytes];
    Narrow += Bytes;
  }
  *Narrow = 0;
  return (char *)Buffer;
}

EFI_STATUS BuildArguments(EFI_HANDLE ImageHandle, EFI_BOOT_SERVICES *BootServices, Arguments *Args) {
  Args->Count = 0;
  Args->Vector = NULL;
  EFI_SHELL_PARAMETERS_PROTOCOL *Parameters = FindShellParameters(ImageHandle, BootServices);

  // Without the Shell the tool still gets a program name, as a C program expects.
  const CHAR16 *NoNameVector[1] = {u""};
  const CHAR16 *const *Source = NoNameVector;
  UINTN Count = 1;
  if (Parameters != NULL && Parameters->Argv != NULL && Parameters->Argc > 0) {
    Source = (const CHAR16 *const *)Parameters->Argv;
    Count = Parameters->Argc;
  }
  if (Count > (UINTN)INT32_MAX - 1) {
    return EFI_OUT_OF_RESOURCES;
  }

  VOID *Vector = NULL;
  if (EFI_ERROR(BootServices->AllocatePool(EfiLoaderData, (Count + 1) * sizeof(char *), &Vector)) || Vector == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  Args->Vector = (char **)Vector;
  for (UINTN Index = 0; Index <= Count; ++Index) {
    Args->Vector[Index] = NULL;
  }
  Args->Count = (int)Count;
  for (UINTN Index = 0; Index < Count; ++Index) {
    Args->Vector[Index] = CopyNarrow(BootServices, Source[Index]);
    if (Args->Vector[Index] == NULL) {
      FreeArguments(BootServices, Args);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI TessalineStartImage(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == NULL || SystemTable->BootServices == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;

  if (SystemTable->Hdr.Revision < EFI_2_30_SYSTEM_TABLE_REVISION) {
    PrintRevisionRefusal(SystemTable, SystemTable->Hdr.Revision);
    return EFI_INCOMPATIBLE_VERSION;
  }
  VOID *Hii = NULL;
  if (BootServices->LocateProtocol == NULL || EFI_ERROR(BootServices->LocateProtocol(&kHiiDatabaseGuid, NULL, &Hii))) {
    PrintError(SystemTable,
               u"This tool needs the UEFI HII database protocol, which this firmware does not provide.\r\n");
    return EFI_UNSUPPORTED;
  }

  // The OS layer's own failures are not fatal here: the tool then finds no
  // devices and says so itself. Running out of memory is: the devices would
  // still be listed, but nothing could reach them.
  if (NalInitializeOsLayer(ImageHandle, SystemTable) == NAL_RESOURCE_ALLOCATION_FAILED) {
    NalReleaseOsLayer();
    PrintError(SystemTable, u"Error: not enough memory to reach the PCI bus.\r\n");
    return EFI_OUT_OF_RESOURCES;
  }

  Arguments Args;
  EFI_STATUS Status = BuildArguments(ImageHandle, BootServices, &Args);
  if (EFI_ERROR(Status)) {
    NalReleaseOsLayer();
    PrintError(SystemTable, u"Not enough memory for the command line.\r\n");
    return Status;
  }

  int ExitCode = main(Args.Count, Args.Vector);

  NalReleaseOsLayer();
  FreeArguments(BootServices, &Args);
  return (EFI_STATUS)(INTN)ExitCode;
}
