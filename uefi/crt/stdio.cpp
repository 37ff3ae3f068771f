// Streams: the console streams, and files in the UEFI Shell's current
// directory reached through the Shell protocol's file functions. Each file
// stream buffers reads and writes (one direction at a time) and keeps itself
// on a list so that the library can close whatever is still open at exit.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "uefi/crt/crt_internal.h"

// Implements C streams over two back ends: console output goes straight to CrtConsoleWrite, while
// files pass through per-stream buffers to the Shell protocol. Output funnels through
// CrtStreamWrite and input through GetByte, which also translate line ends for text streams. A
// file's buffers share one file position, so pending writes are flushed before a refill and unread
// input is given back before a write. fopen links each file stream into gOpenFiles and fclose
// unlinks it, which lets the flush-all and close-all calls find them. Failures set errno, and
// those of reads and writes also mark the stream.
enum CRT_STREAM_KIND : uint8_t { CrtStreamInput, CrtStreamOutput, CrtStreamError, CrtStreamFile };

// One stream's whole state. The console streams are filled in by position below, so a change in
// the order of the fields must be repeated there.
struct CRT_FILE {
  CRT_STREAM_KIND Kind;
  bool Readable;
  bool Writable;
  bool Append;
  bool Text;
  // Set when a read finds no more data, not when the last byte is handed out.
  bool AtEnd;
  // Sticky: only clearerr, or a rewind that succeeds, resets it, and fclose reports it.
  bool Failed;
  int Pushback;  // the character ungetc gave back, -1 when none
  SHELL_FILE_HANDLE Handle;
  CRT_FILE *Next;
  // The bytes from ReadPosition up to ReadLength are read but not consumed. Equal values mean that
  // the buffer is used up.
  size_t ReadPosition;
  size_t ReadLength;
  // Bytes waiting in WriteBuffer. While it is not zero the read buffer is empty, because
  // CrtStreamWrite drops the read-ahead first.
  size_t WriteLength;
  unsigned char ReadBuffer[BUFSIZ];
  unsigned char WriteBuffer[BUFSIZ];
};

namespace {

// The three console streams are static objects, ready without any start-up code. They are not on
// gOpenFiles and have no Shell handle, so functions that use the handle check Kind first.
constinit CRT_FILE gInput = {CrtStreamInput, true,    false, false, true, false, false, -1,
                             nullptr,        nullptr, 0,     0,     0,    {},    {}};
constinit CRT_FILE gOutput = {CrtStreamOutput, false,   true, false, true, false, false, -1,
                              nullptr,         nullptr, 0,    0,     0,    {},    {}};
constinit CRT_FILE gError = {CrtStreamError, false,   true, false, true, false, false, -1,
                             nullptr,        nullptr, 0,    0,     0,    {},    {}};
constinit CRT_FILE *gOpenFiles = nullptr;

// Always answers false, so that a caller can record the error and return in one statement.
bool Fail(CRT_FILE *Stream, int Number) {
  Stream->Failed = true;
  errno = Number;
  return false;
}

bool FlushWrites(CRT_FILE *Stream) {
  if (Stream->WriteLength == 0) return true;
  EFI_SHELL_PROTOCOL *Shell = gCrt.Shell;
  UINTN Expected = Stream->WriteLength;
  // Cleared before the write is tried, so bytes that fail to go out are dropped and a later flush
  // or close does not send them again.
  Stream->WriteLength = 0;
  if (Stream->Append) {
    // Every write of an append stream lands at the file's current end.
    UINT64 End = 0;
    EFI_STATUS Status = Shell->GetFileSize(Stream->Handle, &End);
    if (!EFI_ERROR(Status)) Status = Shell->SetFilePosition(Stream->Handle, End);
    if (EFI_ERROR(Status)) return Fail(Stream, CrtErrnoFromStatus(Status));
  }
  UINTN Size = Expected;
  EFI_STATUS Status = Shell->WriteFile(Stream->Handle, &Size, Stream->WriteBuffer);
  if (EFI_ERROR(Status)) return Fail(Stream, CrtErrnoFromStatus(Status));
  // The Shell can report success and still write less than asked, through Size. That is taken as a
  // full volume.
  if (Size != Expected) return Fail(Stream, ENOSPC);
  return true;
}

// Moves the file position back over what was read ahead but not consumed, so
// that a write or a seek starts where the reader stands.
bool DropReadAhead(CRT_FILE *Stream) {
  size_t Unread = Stream->ReadLength - Stream->ReadPosition;
  Stream->ReadPosition = 0;
  Stream->ReadLength = 0;
  Stream->Pushback = -1;
  if (Unread == 0) return true;
  UINT64 Position = 0;
  EFI_STATUS Status = gCrt.Shell->GetFilePosition(Stream->Handle, &Position);
  // The Shell's position stands after everything read ahead. With 300 bytes read from the start
  // and 100 consumed, 200 are unread and the position goes back from 300 to 100.
  if (!EFI_ERROR(Status)) Status = gCrt.Shell->SetFilePosition(Stream->Handle, Position - Unread);
  if (EFI_ERROR(Status)) return Fail(Stream, CrtErrnoFromStatus(Status));
  return true;
}

// Replaces the read buffer's content, so it may be called only once that is used up. It answers
// false both at the end and on an error; AtEnd and Failed tell them apart.
bool Fill(CRT_FILE *Stream) {
  // Pending writes must reach the file first, since the read starts at the position they leave
  // behind.
  if (!FlushWrites(Stream)) return false;
  UINTN Size = sizeof(Stream->ReadBuffer);
  EFI_STATUS Status = gCrt.Shell->ReadFile(Stream->Handle, &Size, Stream->ReadBuffer);
  Stream->ReadPosition = 0;
  Stream->ReadLength = 0;
  if (EFI_ERROR(Status)) return Fail(Stream, CrtErrnoFromStatus(Status));
  if (Size == 0) {
    Stream->AtEnd = true;
    return false;
  }
  Stream->ReadLength = Size;
  return true;
}

int RawGet(CRT_FILE *Stream) {
  if (Stream->ReadPosition == Stream->ReadLength && !Fill(Stream)) return EOF;
  // The buffer holds unsigned bytes, so 0xFF comes back as 255 and cannot be mistaken for EOF.
  return Stream->ReadBuffer[Stream->ReadPosition++];
}

int GetByte(CRT_FILE *Stream) {
  // Comes before the other checks, so a character given back is returned even on console input,
  // and without line-end translation.
  if (Stream->Pushback >= 0) {
    int Character = Stream->Pushback;
    Stream->Pushback = -1;
    return Character;
  }
  if (!Stream->Readable) {
    Fail(Stream, EBADF);
    return EOF;
  }
  if (Stream->Kind != CrtStreamFile) {
    // Console input is not offered: the tool reads no keyboard.
    Stream->AtEnd = true;
    return EOF;
  }
  int Character = RawGet(Stream);
  if (Character == '\r' && Stream->Text) {
    // CR LF reads as "\n"; a lone CR stays. Looking ahead past the buffer
    // must not mark the end before the CR itself has been consumed.
    bool WasAtEnd = Stream->AtEnd;
    // Fill may overwrite the buffer, as the CR is already held in Character. When it fails it
    // leaves the buffer empty, so the test for a line feed does not match and the CR is returned.
    if (Stream->ReadPosition == Stream->ReadLength && !Fill(Stream)) Stream->AtEnd = WasAtEnd;
    if (Stream->ReadPosition < Stream->ReadLength && Stream->ReadBuffer[Stream->ReadPosition] == '\n') {
      ++Stream->ReadPosition;
      Character = '\n';
    }
  }
  return Character;
}

bool PutByte(CRT_FILE *Stream, unsigned char Byte) {
  // Flushes only when the next byte needs room. A full buffer may therefore stay unwritten, and a
  // write error may show up only at a later write, flush or close.
  if (Stream->WriteLength == sizeof(Stream->WriteBuffer) && !FlushWrites(Stream)) return false;
  Stream->WriteBuffer[Stream->WriteLength++] = Byte;
  return true;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConsoleOf(CRT_FILE *Stream) {
  if (gCrt.SystemTable == nullptr) return nullptr;
  return Stream->Kind == CrtStreamError ? gCrt.SystemTable->StdErr : gCrt.SystemTable->ConOut;
}

void Unlink(CRT_FILE *Stream) {
  // Walks the links rather than the streams, so removing the first entry changes gOpenFiles itself
  // and needs no special case. The stream's memory must still be valid here.
  for (CRT_FILE **Link = &gOpenFiles; *Link != nullptr; Link = &(*Link)->Next) {
    if (*Link == Stream) {
      *Link = Stream->Next;
      return;
    }
  }
}

struct CRT_OPEN_MODE {
  bool Valid;
  char Kind;  // 'r', 'w' or 'a'
  bool Update;
  bool Binary;
};

// Accepts '+', 'b' and 't' in any order after the first letter, so "r+b" and "rb+" mean the same.
// Valid stays false on any other character. An empty mode is refused before the loop, which would
// otherwise start past its NUL.
CRT_OPEN_MODE ParseMode(const char *Mode) {
  CRT_OPEN_MODE Result = {false, Mode[0], false, false};
  if (Result.Kind != 'r' && Result.Kind != 'w' && Result.Kind != 'a') return Result;
  for (const char *Cursor = Mode + 1; *Cursor != '\0'; ++Cursor) {
    if (*Cursor == '+')
      Result.Update = true;
    else if (*Cursor == 'b')
      Result.Binary = true;
    else if (*Cursor != 't')
      return Result;
  }
  Result.Valid = true;
  return Result;
}

bool IsDirectory(SHELL_FILE_HANDLE Handle) {
  EFI_FILE_INFO *Info = gCrt.Shell->GetFileInfo(Handle);
  // A handle without file information is treated as a plain file.
  if (Info == nullptr) return false;
  bool Directory = (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
  // The Shell allocates the information from pool, so it goes back through FreePool and not free.
  gCrt.SystemTable->BootServices->FreePool(Info);
  return Directory;
}

// Opens (and for "w" empties, for "w" and "a" creates) the named file;
// answers 0 or the errno value of the failure.
int OpenHandle(const CHAR16 *Name, const CRT_OPEN_MODE &Mode, SHELL_FILE_HANDLE *Handle) {
  EFI_SHELL_PROTOCOL *Shell = gCrt.Shell;
  UINT64 OpenMode = EFI_FILE_MODE_READ;
  // Write access is added to read access, never asked for alone: the UEFI file interface does not
  // accept a write-only open.
  if (Mode.Kind != 'r' || Mode.Update) OpenMode |= EFI_FILE_MODE_WRITE;
  EFI_STATUS Status = Shell->OpenFileByName(Name, Handle, OpenMode);
  // Only a missing file leads to creation. Other failures, such as denied access, are reported as
  // they are.
  if (Status == EFI_NOT_FOUND && Mode.Kind != 'r') Status = Shell->CreateFile(Name, 0, Handle);
  if (EFI_ERROR(Status)) return CrtErrnoFromStatus(Status);
  if (IsDirectory(*Handle)) {
    Shell->CloseFile(*Handle);
    return EISDIR;
  }
  if (Mode.Kind == 'w') {
    UINT64 Size = 0;
    Status = Shell->GetFileSize(*Handle, &Size);
    // An empty file needs no replacing and keeps its handle.
    if (!EFI_ERROR(Status) && Size != 0) {
      // The Shell offers no truncation: an old file is deleted (which also
      // closes its handle) and created anew.
      Status = Shell->DeleteFile(*Handle);
      if (EFI_ERROR(Status)) {
        Shell->CloseFile(*Handle);
        return CrtErrnoFromStatus(Status);
      }
      Status = Shell->CreateFile(Name, 0, Handle);
    }
    if (EFI_ERROR(Status)) return CrtErrnoFromStatus(Status);
  }
  return 0;
}

}  // namespace

FILE *stdin = &gInput;
FILE *stdout = &gOutput;
FILE *stderr = &gError;

size_t CrtStreamWrite(CRT_FILE *Stream, const char *Text, size_t Length) {
  if (Stream == nullptr || Length == 0) return 0;
  if (!Stream->Writable) {
    Fail(Stream, EBADF);
    return 0;
  }
  if (Stream->Kind != CrtStreamFile) {
    // Console text is not buffered in the stream, and succeeds or fails as a whole: the count is
    // Length or 0.
    if (!CrtConsoleWrite(ConsoleOf(Stream), Text, Length)) {
      Fail(Stream, EIO);
      return 0;
    }
    return Length;
  }
  // Switching from reading to writing: the file position is ahead of the reader by the unread
  // bytes and has to be moved back before new bytes are queued.
  if ((Stream->ReadLength != 0 || Stream->Pushback >= 0) && !DropReadAhead(Stream)) return 0;
  Stream->AtEnd = false;
  for (size_t i = 0; i < Length; ++i) {
    // The count returned is of the caller's bytes, not of the added CRs: "a\n" queues three bytes
    // on a text stream and counts as two.
    if (Stream->Text && Text[i] == '\n' && !PutByte(Stream, '\r')) return i;
    if (!PutByte(Stream, (unsigned char)Text[i])) return i;
  }
  return Length;
}

extern "C" FILE *fopen(const char *Name, const char *Mode) {
  CRT_OPEN_MODE Parsed = ParseMode(Mode);
  if (!Parsed.Valid || Name == nullptr || Name[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  if (gCrt.Shell == nullptr) {
    errno = ENOSYS;
    return nullptr;
  }
  CRT_FILE *Stream = (CRT_FILE *)malloc(sizeof(CRT_FILE));
  CHAR16 *WideName = CrtToWide(Name, true);
  // Either allocation may have failed. free accepts a null pointer, so both can be released
  // without asking which.
  if (Stream == nullptr || WideName == nullptr) {
    free(Stream);
    free(WideName);
    errno = ENOMEM;
    return nullptr;
  }
  SHELL_FILE_HANDLE Handle = nullptr;
  int Error = OpenHandle(WideName, Parsed, &Handle);
  free(WideName);
  if (Error != 0) {
    free(Stream);
    errno = Error;
    return nullptr;
  }
  memset(Stream, 0, sizeof(*Stream));
  Stream->Kind = CrtStreamFile;
  Stream->Readable = Parsed.Kind == 'r' || Parsed.Update;
  Stream->Writable = Parsed.Kind != 'r' || Parsed.Update;
  Stream->Append = Parsed.Kind == 'a';
  Stream->Text = !Parsed.Binary;
  // Zero is a valid character, so the memset above does not leave this field empty.
  Stream->Pushback = -1;
  Stream->Handle = Handle;
  Stream->Next = gOpenFiles;
  gOpenFiles = Stream;
  // A text stream gives the file's bytes (a CR LF pair as one line feed) and
  // decodes nothing: UCS-2 text, which the Shell's editor and its ">"
  // redirection write, reaches the reader as its bytes, as it does on a
  // host, so that the program judges the same bytes in both builds.
  return Stream;
}

extern "C" int fclose(FILE *Stream) {
  if (Stream == nullptr) return EOF;
  if (Stream->Kind != CrtStreamFile) return 0;
  // The flush runs even on a stream that has already failed. An earlier failure still makes the
  // close answer EOF, although the file is closed and its memory freed in either case.
  bool Good = FlushWrites(Stream) && !Stream->Failed;
  EFI_STATUS Status = gCrt.Shell->CloseFile(Stream->Handle);
  if (EFI_ERROR(Status)) {
    errno = CrtErrnoFromStatus(Status);
    Good = false;
  }
  Unlink(Stream);
  free(Stream);
  return Good ? 0 : EOF;
}

extern "C" int fflush(FILE *Stream) {
  if (Stream == nullptr) {
    int Result = 0;
    for (CRT_FILE *Open = gOpenFiles; Open != nullptr; Open = Open->Next) {
      // Goes on after a failure, so that one bad stream does not keep the others from being
      // flushed.
      if (!FlushWrites(Open)) Result = EOF;
    }
    return Result;
  }
  // Console output is written at once, so there is nothing to flush.
  if (Stream->Kind != CrtStreamFile) return 0;
  return FlushWrites(Stream) ? 0 : EOF;
}

void CrtFlushAllStreams() { fflush(nullptr); }

void CrtCloseAllStreams() {
  while (gOpenFiles != nullptr) fclose(gOpenFiles);
}

extern "C" size_t fwrite(const void *Buffer, size_t Size, size_t Count, FILE *Stream) {
  if (Size == 0 || Count == 0) return 0;
  size_t Written = CrtStreamWrite(Stream, (const char *)Buffer, Size * Count);
  // Counts whole elements only: 10 bytes written with Size 4 give 2.
  return Written / Size;
}

extern "C" size_t fread(void *Buffer, size_t Size, size_t Count, FILE *Stream) {
  if (Size == 0 || Count == 0 || Stream == nullptr) return 0;
  unsigned char *Bytes = (unsigned char *)Buffer;
  size_t Total = Size * Count;
  size_t Read = 0;
  while (Read < Total) {
    // Goes byte by byte through GetByte, so pushback and line-end translation apply here too. On a
    // text stream, Total counts characters after translation.
    int Character = GetByte(Stream);
    if (Character == EOF) break;
    Bytes[Read++] = (unsigned char)Character;
  }
  return Read / Size;
}

extern "C" int fputc(int Character, FILE *Stream) {
  char Byte = (char)Character;
  // Answering through unsigned char keeps a written 0xFF, returned as 255, apart from EOF.
  return CrtStreamWrite(Stream, &Byte, 1) == 1 ? (unsigned char)Byte : EOF;
}

extern "C" int putc(int Character, FILE *Stream) { return fputc(Character, Stream); }
extern "C" int putchar(int Character) { return fputc(Character, stdout); }

extern "C" int fputs(const char *Text, FILE *Stream) {
  size_t Length = strlen(Text);
  // An empty text succeeds, since both the count and the length are 0.
  return CrtStreamWrite(Stream, Text, Length) == Length ? 0 : EOF;
}

extern "C" int puts(const char *Text) {
  if (fputs(Text, stdout) == EOF) return EOF;
  return fputc('\n', stdout) == EOF ? EOF : 0;
}

extern "C" int fgetc(FILE *Stream) {
  if (Stream == nullptr) return EOF;
  return GetByte(Stream);
}

extern "C" int getc(FILE *Stream) { return fgetc(Stream); }
extern "C" int getchar(void) { return fgetc(stdin); }

extern "C" int ungetc(int Character, FILE *Stream) {
  // Holds one character. A second call before the next read is refused, so the first is not lost.
  if (Stream == nullptr || Character == EOF || Stream->Pushback >= 0) return EOF;
  Stream->Pushback = (unsigned char)Character;
  // There is a character to read again, so the stream is no longer at its end.
  Stream->AtEnd = false;
  return (unsigned char)Character;
}

extern "C" char *fgets(char *Buffer, int Size, FILE *Stream) {
  if (Buffer == nullptr || Size <= 0 || Stream == nullptr) return nullptr;
  int Used = 0;
  while (Used < Size - 1) {
    int Character = GetByte(Stream);
    if (Character == EOF) break;
    Buffer[Used++] = (char)Character;
    if (Character == '\n') break;
  }
  // With Size 1 there is room for the NUL alone: nothing is read and an empty string is returned.
  // Otherwise, no characters means the end or an error, and Buffer is left untouched.
  if (Used == 0 && Size > 1) return nullptr;
  Buffer[Used] = '\0';
  return Buffer;
}

extern "C" int feof(FILE *Stream) { return Stream != nullptr && Stream->AtEnd; }
extern "C" int ferror(FILE *Stream) { return Stream != nullptr && Stream->Failed; }

extern "C" void clearerr(FILE *Stream) {
  if (Stream == nullptr) return;
  Stream->AtEnd = false;
  Stream->Failed = false;
}

extern "C" long ftell(FILE *Stream) {
  if (Stream == nullptr || Stream->Kind != CrtStreamFile) {
    errno = EBADF;
    return -1;
  }
  UINT64 Position = 0;
  EFI_STATUS Status = gCrt.Shell->GetFilePosition(Stream->Handle, &Position);
  if (EFI_ERROR(Status)) {
    errno = CrtErrnoFromStatus(Status);
    return -1;
  }
  // Corrects the Shell's position for the buffers: with 100 bytes read from the start and 30
  // consumed, 100 - 70 gives 30. Queued writes are added further down because the Shell has not
  // seen them yet.
  Position -= Stream->ReadLength - Stream->ReadPosition;
  if (Stream->Pushback >= 0 && Position > 0) --Position;
  Position += Stream->WriteLength;
  return (long)Position;
}

extern "C" int fseek(FILE *Stream, long Offset, int Origin) {
  if (Stream == nullptr || Stream->Kind != CrtStreamFile) {
    errno = EBADF;
    return -1;
  }
  long Base = 0;
  if (Origin == SEEK_CUR) {
    // Must run before the buffers are dropped below, because ftell counts what they hold.
    Base = ftell(Stream);
    if (Base < 0) return -1;
  } else if (Origin == SEEK_END) {
    // Queued bytes may lengthen the file, so they are written before its size is asked for.
    if (!FlushWrites(Stream)) return -1;
    UINT64 Size = 0;
    EFI_STATUS Status = gCrt.Shell->GetFileSize(Stream->Handle, &Size);
    if (EFI_ERROR(Status)) {
      errno = CrtErrnoFromStatus(Status);
      return -1;
    }
    Base = (long)Size;
  } else if (Origin != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  // Refuses a target before the start of the file: from 10, an offset of -10 is accepted and -11
  // is not.
  if (Offset < 0 && -Offset > Base) {
    errno = EINVAL;
    return -1;
  }
  // Has to come before the move, or the queued bytes would land at the new position. The
  // read-ahead is simply discarded, since the position set below is absolute.
  if (!FlushWrites(Stream)) return -1;
  Stream->ReadPosition = 0;
  Stream->ReadLength = 0;
  Stream->Pushback = -1;
  EFI_STATUS Status = gCrt.Shell->SetFilePosition(Stream->Handle, (UINT64)(Base + Offset));
  if (EFI_ERROR(Status)) {
    errno = CrtErrnoFromStatus(Status);
    return -1;
  }
  Stream->AtEnd = false;
  return 0;
}

extern "C" void rewind(FILE *Stream) {
  // fseek clears only the end mark; clearerr also resets the error mark.
  if (fseek(Stream, 0, SEEK_SET) == 0) clearerr(Stream);
}

extern "C" int remove(const char *Name) {
  if (gCrt.Shell == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  CHAR16 *WideName = CrtToWide(Name, true);
  if (WideName == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  EFI_STATUS Status = gCrt.Shell->DeleteFileByName(WideName);
  free(WideName);
  if (EFI_ERROR(Status)) {
    errno = CrtErrnoFromStatus(Status);
    return -1;
  }
  return 0;
}

// The Shell renames a file through its information, within its directory,
// and refuses a name that is taken: a file of the new name is deleted first,
// so (unlike on a host) there is a moment when neither name holds the file.
extern "C" int rename(const char *OldName, const char *NewName) {
  if (OldName == nullptr || NewName == nullptr || NewName[0] == '\0') {
    errno = EINVAL;
    return -1;
  }
  if (gCrt.Shell == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  EFI_SHELL_PROTOCOL *Shell = gCrt.Shell;
  CHAR16 *WideOld = CrtToWide(OldName, true);
  CHAR16 *WideNew = CrtToWide(NewName, true);
  SHELL_FILE_HANDLE Handle = nullptr;
  int Error = WideOld == nullptr || WideNew == nullptr ? ENOMEM : 0;
  // The old file is opened first, so when it is missing the file under the new name is not
  // touched.
  if (Error == 0)
    Error = CrtErrnoFromStatus(Shell->OpenFileByName(WideOld, &Handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE));
  SHELL_FILE_HANDLE Taken = nullptr;
  // Failing to open the new name is taken to mean that it is free.
  if (Error == 0 && !EFI_ERROR(Shell->OpenFileByName(WideNew, &Taken, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE))) {
    if (IsDirectory(Taken)) {
      Shell->CloseFile(Taken);
      Error = EISDIR;
    } else {
      Error = CrtErrnoFromStatus(Shell->DeleteFile(Taken));
    }
  }
  // The new name within the directory: its last path component.
  const CHAR16 *Leaf = WideNew;
  // Testing Error first also keeps the loop from reading WideNew when its conversion failed and it
  // is null.
  for (const CHAR16 *Cursor = WideNew; Error == 0 && *Cursor != 0; ++Cursor)
    if (*Cursor == u'\\') Leaf = Cursor + 1;
  EFI_FILE_INFO *Info = Error == 0 ? Shell->GetFileInfo(Handle) : nullptr;
  if (Error == 0 && Info == nullptr) Error = EIO;
  if (Error == 0) {
    size_t LeafLength = 0;
    while (Leaf[LeafLength] != 0) ++LeafLength;
    // The name is stored at the end of the structure, so the size depends on it: "a.txt" needs (5
    // + 1) * 2 = 12 bytes after the fixed part.
    const size_t Size = offsetof(EFI_FILE_INFO, FileName) + (LeafLength + 1) * sizeof(CHAR16);
    EFI_FILE_INFO *Renamed = (EFI_FILE_INFO *)malloc(Size);
    if (Renamed == nullptr) {
      Error = ENOMEM;
    } else {
      // Carries over the size, times and attributes unchanged, so that SetFileInfo alters only the
      // name.
      memcpy(Renamed, Info, offsetof(EFI_FILE_INFO, FileName));
      Renamed->Size = Size;
      memcpy(Renamed->FileName, Leaf, (LeafLength + 1) * sizeof(CHAR16));
      Error = CrtErrnoFromStatus(Shell->SetFileInfo(Handle, Renamed));
      free(Renamed);
    }
  }
  // Info came from the Shell's pool while Renamed came from malloc, hence the two ways of freeing.
  // Success and failure both pass through this clean-up.
  if (Info != nullptr) gCrt.SystemTable->BootServices->FreePool(Info);
  if (Handle != nullptr) Shell->CloseFile(Handle);
  free(WideOld);
  free(WideNew);
  if (Error != 0) {
    errno = Error;
    return -1;
  }
  return 0;
}
