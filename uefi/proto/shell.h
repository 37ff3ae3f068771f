// Shell protocol (UEFI Shell 2.0): environment, files and command execution.
#pragma once

#include "uefi/efi.h"
#include "uefi/proto/shell_parameters.h"

// Maps the shell's service table, through which a program runs commands, reads and sets
// environment variables and works on files. File calls revolve around an opaque handle:
// OpenFileByName or CreateFile yields it, the read, write, position and size calls take it, and
// CloseFile or DeleteFile ends it. File details travel in an EFI_FILE_INFO, whose name runs on
// past the declared structure. These functions take no protocol pointer, unlike those of the PCI
// protocols.
#define EFI_SHELL_PROTOCOL_GUID                                                    \
  {                                                                                \
    0x6302d008, 0x7f9b, 0x4f30, { 0x87, 0xac, 0x60, 0xc9, 0xfe, 0xf5, 0xda, 0x4e } \
  }

#define EFI_FILE_MODE_READ 0x0000000000000001ULL
#define EFI_FILE_MODE_WRITE 0x0000000000000002ULL
// Combined with both read and write when opening, giving 0x8000000000000003; the firmware does not
// accept create by itself.
#define EFI_FILE_MODE_CREATE 0x8000000000000000ULL
// A file attribute, not an open mode: it belongs in FileAttribs or in EFI_FILE_INFO.Attribute.
#define EFI_FILE_DIRECTORY 0x0000000000000010ULL

#define EFI_FILE_INFO_ID                                                           \
  {                                                                                \
    0x09576e92, 0x6d3f, 0x11d2, { 0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b } \
  }

// Sixteen bytes, with Pad1 and Pad2 filling the gaps explicitly; the three time stamps in
// EFI_FILE_INFO depend on that size.
typedef struct {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
} EFI_TIME;

// A variable-length record: FileName is the first character of a null-terminated string that
// continues beyond the structure. Size covers the whole record, so an eight-character name needs
// 0x50 + 9 * 2 = 98 bytes. Compute from offsetof(FileName), since sizeof also counts one character
// and tail padding.
typedef struct {
  UINT64 Size;
  UINT64 FileSize;
  // Space taken on the volume, which can exceed FileSize because of allocation units; use FileSize
  // for the length of the content.
  UINT64 PhysicalSize;
  EFI_TIME CreateTime;
  EFI_TIME LastAccessTime;
  EFI_TIME ModificationTime;
  UINT64 Attribute;
  CHAR16 FileName[1];
} EFI_FILE_INFO;
static_assert(offsetof(EFI_FILE_INFO, Attribute) == 0x48, "EFI_FILE_INFO layout");

// Two results to check: the return value says whether the command could be run, StatusCode what
// the command itself returned.
typedef EFI_STATUS(EFIAPI *EFI_SHELL_EXECUTE)(EFI_HANDLE *ParentImageHandle, CHAR16 *CommandLine, CHAR16 **Environment,
                                              EFI_STATUS *StatusCode);
// Returns a pointer, not a status, with null for an unknown variable. The string belongs to the
// shell and must be neither changed nor freed.
typedef const CHAR16 *(EFIAPI *EFI_SHELL_GET_ENV)(const CHAR16 *Name);
// A volatile variable lasts for the session; a non-volatile one is kept across restarts.
typedef EFI_STATUS(EFIAPI *EFI_SHELL_SET_ENV)(const CHAR16 *Name, const CHAR16 *Value, BOOLEAN Volatile);
typedef const CHAR16 *(EFIAPI *EFI_SHELL_GET_CUR_DIR)(const CHAR16 *FileSystemMapping);
// The record is allocated for the caller, who releases it with FreePool; null means failure.
typedef EFI_FILE_INFO *(EFIAPI *EFI_SHELL_GET_FILE_INFO)(SHELL_FILE_HANDLE FileHandle);
// Sets a file's information; a FileName other than the file's own renames it
// within its directory (refused when that name is taken).
typedef EFI_STATUS(EFIAPI *EFI_SHELL_SET_FILE_INFO)(SHELL_FILE_HANDLE FileHandle, const EFI_FILE_INFO *FileInfo);
typedef EFI_STATUS(EFIAPI *EFI_SHELL_OPEN_FILE_BY_NAME)(const CHAR16 *FileName, SHELL_FILE_HANDLE *FileHandle,
                                                        UINT64 OpenMode);
typedef EFI_STATUS(EFIAPI *EFI_SHELL_CLOSE_FILE)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI *EFI_SHELL_CREATE_FILE)(const CHAR16 *FileName, UINT64 FileAttribs,
                                                  SHELL_FILE_HANDLE *FileHandle);
// ReadSize carries the buffer's capacity in and the bytes read out. At the end of the file the
// call succeeds with zero bytes, so a read loop has to stop on that and reset the size before each
// call.
typedef EFI_STATUS(EFIAPI *EFI_SHELL_READ_FILE)(SHELL_FILE_HANDLE FileHandle, UINTN *ReadSize, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_SHELL_WRITE_FILE)(SHELL_FILE_HANDLE FileHandle, UINTN *BufferSize, VOID *Buffer);
// Closes the handle as well, even when the deletion fails, so CloseFile must not follow.
typedef EFI_STATUS(EFIAPI *EFI_SHELL_DELETE_FILE)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI *EFI_SHELL_DELETE_FILE_BY_NAME)(const CHAR16 *FileName);
typedef EFI_STATUS(EFIAPI *EFI_SHELL_GET_FILE_POSITION)(SHELL_FILE_HANDLE FileHandle, UINT64 *Position);
// The position is a byte offset from the start; the all-ones value moves to the end of the file,
// which is how data is appended.
typedef EFI_STATUS(EFIAPI *EFI_SHELL_SET_FILE_POSITION)(SHELL_FILE_HANDLE FileHandle, UINT64 Position);
typedef EFI_STATUS(EFIAPI *EFI_SHELL_FLUSH_FILE)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI *EFI_SHELL_GET_FILE_SIZE)(SHELL_FILE_HANDLE FileHandle, UINT64 *Size);

// Forty pointer-sized slots come before the version numbers, so MajorVersion lies at 40 * 8 =
// 0x140. The untyped entries hold that spacing.
typedef struct {
  EFI_SHELL_EXECUTE Execute;
  EFI_SHELL_GET_ENV GetEnv;
  EFI_SHELL_SET_ENV SetEnv;
  VOID *GetAlias;
  VOID *SetAlias;
  VOID *GetHelpText;
  VOID *GetDevicePathFromMap;
  VOID *GetMapFromDevicePath;
  VOID *GetDevicePathFromFilePath;
  VOID *GetFilePathFromDevicePath;
  VOID *SetMap;
  EFI_SHELL_GET_CUR_DIR GetCurDir;
  VOID *SetCurDir;
  VOID *OpenFileList;
  VOID *FreeFileList;
  VOID *RemoveDupInFileList;
  VOID *BatchIsActive;
  VOID *IsRootShell;
  VOID *EnablePageBreak;
  VOID *DisablePageBreak;
  VOID *GetPageBreak;
  VOID *GetDeviceName;
  EFI_SHELL_GET_FILE_INFO GetFileInfo;
  EFI_SHELL_SET_FILE_INFO SetFileInfo;
  EFI_SHELL_OPEN_FILE_BY_NAME OpenFileByName;
  EFI_SHELL_CLOSE_FILE CloseFile;
  EFI_SHELL_CREATE_FILE CreateFile;
  EFI_SHELL_READ_FILE ReadFile;
  EFI_SHELL_WRITE_FILE WriteFile;
  EFI_SHELL_DELETE_FILE DeleteFile;
  EFI_SHELL_DELETE_FILE_BY_NAME DeleteFileByName;
  EFI_SHELL_GET_FILE_POSITION GetFilePosition;
  EFI_SHELL_SET_FILE_POSITION SetFilePosition;
  EFI_SHELL_FLUSH_FILE FlushFile;
  VOID *FindFiles;
  VOID *FindFilesInDir;
  EFI_SHELL_GET_FILE_SIZE GetFileSize;
  VOID *OpenRoot;
  VOID *OpenRootByHandle;
  // An event rather than a function, signalled when the user asks to break off execution.
  EFI_EVENT ExecutionBreak;
  UINT32 MajorVersion;
  UINT32 MinorVersion;
} EFI_SHELL_PROTOCOL;
static_assert(offsetof(EFI_SHELL_PROTOCOL, GetFileInfo) == 0xB0, "GetFileInfo slot");
static_assert(offsetof(EFI_SHELL_PROTOCOL, SetFileInfo) == 0xB8, "SetFileInfo slot");
static_assert(offsetof(EFI_FILE_INFO, FileName) == 0x50, "EFI_FILE_INFO FileName");
static_assert(offsetof(EFI_SHELL_PROTOCOL, GetFileSize) == 0x120, "GetFileSize slot");
static_assert(offsetof(EFI_SHELL_PROTOCOL, MajorVersion) == 0x140, "MajorVersion slot");
