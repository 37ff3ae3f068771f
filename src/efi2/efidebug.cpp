// The masked debug print, its mask stack and the "DEDAD.LOG" debug log.
// Nothing here reaches the console: the tool's own output is separate.
#include "src/efi2/efios_i.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Level 0 is the permanent bottom, so at most 255 masks can be pushed.
constexpr uint32_t kMaskStackSize = 256;
// Leaves out the terminator; the buffers are declared one byte larger.
constexpr size_t kMaxMessageLength = 500;
// The larger limit covers only the first formatting. The result then goes through NalDebugPrint's
// own 501-byte buffer, function name and line number included.
constexpr size_t kMaxFunctionLineMessageLength = 550;
// With every bit set, a banner line passes as soon as either the stack's top mask or the log mask
// is non-zero.
constexpr NAL_DEBUG_MASK kBannerMask = 0xFFFFFFFFu;
constexpr NAL_DEBUG_MASK kBaseDriverMask = 0x4000u;
constexpr const char *kLogFileName = "DEDAD.LOG";
constexpr const char *kDebugMaskVariable = "QV_DEBUG_LOG";

// Two independent masks decide what is printed: the top of the stack and LogMask. Everything
// starts at zero, so nothing passes until a mask is pushed or the log is enabled.
struct DebugState {
  NAL_DEBUG_MASK LogMask;
  // A push raises Level before it stores, so element 0 is never written and stays 0.
  NAL_DEBUG_MASK Stack[kMaskStackSize];
  // The index of the top entry, not a count; it stays within 0 to 255.
  uint32_t Level;
  FILE *LogFile;
  // Separate from LogFile: a message is written only when the log is both enabled and open.
  bool LogEnabled;
  // A flag of its own, because 0 could be a real time stamp.
  bool FirstTimeStampTaken;
  uint64_t FirstTimeStamp;
};

// Constant initialization makes the state ready before any constructor runs, so code in static
// initializers can already print.
constinit DebugState g_debug = {};

NAL_DEBUG_MASK StackMask(void) { return g_debug.Stack[g_debug.Level]; }

bool IsMaskBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // a character that is not a digit counts as 0
}

// Where "0x%08X" messages for the operator would go on a platform with a
// debug console; this one has none.
void DebugConsoleSink(const char *Message) { _NalReturnSuccess(); }

// On this platform no driver answers a version query.
NAL_STATUS QueryQvDriverVersion(char *Text, uint32_t TextSize) { return NAL_NOT_IMPLEMENTED; }

const char *YesNo(bool Value, const char *Yes, const char *No) { return Value ? Yes : No; }

// One banner line with a base driver's version, or the query's status text.
void PrintBaseDriverLine(const char *Format, uint32_t DriverId) {
  char version[64] = {0};
  NAL_STATUS_TEXT_BUFFER buffer;
  NAL_STATUS status = NalGetBaseDriverVersionById(DriverId, version, sizeof(version));
  NalDebugPrint(kBannerMask, Format, status == NAL_SUCCESS ? version : NalGetStatusText(status, &buffer));
}

// clang-format off
constexpr const char *kOsTypeNames[] = {
    "DOS            ", "EFI32          ", "EFI64          ", "LINUX32        ", "WIN3XX         ",
    "WIN9X          ", "OS2            ", "WINNT4         ", "WIN2K          ", "WINXP32        ",
    "WINXP64        ", "WINXP64E       ", "LINUX64        ", "FREEBSD32      ", "FREEBSD64e     ",
    "LINUX64E       ", "ESXI32         ", "ESXI64E        ", "NWS            ", "EFI64E         ",
    "LINUXPPC       ", "LINUXPPC64     ", "COUNT          ", "SOLARIS_X86    ", "SOLARIS_64E    ",
    "SOLARIS_SPARC32", "SOLARIS_SPARC64",
};
// clang-format on
constexpr uint32_t kOsTypeNameCount = sizeof(kOsTypeNames) / sizeof(kOsTypeNames[0]);

// Callers pass __func__, so the log names the operation that was tried. The line appears only if
// bit 0x4000 is set in one of the two masks.
NAL_STATUS NotImplemented(const char *Function) {
  NalDebugPrint(kBaseDriverMask, "%s: Function not implemented\n", Function);
  return NAL_NOT_IMPLEMENTED;
}

}  // namespace

// The next message that passes the masks becomes the new time zero.
void _NalResetDebugTimeStamp(void) {
  g_debug.FirstTimeStampTaken = false;
  g_debug.FirstTimeStamp = 0;
}

// Returns NAL_SUCCESS in every case, also when the message is masked out or no log is open, so the
// result does not tell whether anything was written.
NAL_STATUS NalDebugPrint(NAL_DEBUG_MASK Mask, const char *Format, ...) {
  // One shared bit is enough: a message of 0x880000 passes a mask of 0x80000. A Mask of 0 never
  // passes. A message admitted by the stack alone still goes to the log file if that is open and
  // enabled.
  if ((Mask & StackMask()) == 0 && (Mask & g_debug.LogMask) == 0) return NAL_SUCCESS;
  if (Format == NULL) return NAL_SUCCESS;
  _NalNoOperation();  // spin-lock acquire: one thread on this platform

  char prefix[32];
  uint64_t ticksPerMillisecond = NalGetTimeStampTicksPerMillisecond();
  // A tick rate of 0 means no usable clock; the prefix then carries only the mask, and the
  // division below is avoided.
  if (ticksPerMillisecond != 0) {
    uint64_t now = NalReadTimeStamp();
    // Time is measured from the first message that passes the masks, so that one shows 00000.
    if (!g_debug.FirstTimeStampTaken) {
      g_debug.FirstTimeStamp = now;
      g_debug.FirstTimeStampTaken = true;
    }
    // Milliseconds wrap at 65536, which keeps them within five digits: 70000 ms is shown as 04464.
    uint32_t elapsed = (uint32_t)(((now - g_debug.FirstTimeStamp) / ticksPerMillisecond) % 65536u);
    snprintf(prefix, sizeof(prefix), "%08x:%05d: ", (unsigned)Mask, (int)elapsed);
  } else {
    snprintf(prefix, sizeof(prefix), "%08x: ", (unsigned)Mask);
  }

  char message[kMaxMessageLength + 1];
  va_list arguments;
  va_start(arguments, Format);
  NalFormatStringSafeV(message, sizeof(message), Format, arguments);
  va_end(arguments);

  if (g_debug.LogEnabled && g_debug.LogFile != NULL) {
    fputs(prefix, g_debug.LogFile);
    fputs(message, g_debug.LogFile);
    // A log that survives a crash of the tool is the point of having one.
    fflush(g_debug.LogFile);
  }
  _NalNoOperation();  // spin-lock release
  return NAL_SUCCESS;
}

NAL_STATUS NalDebugPrintFunctionLine(NAL_DEBUG_MASK Mask, const char *Function, uint32_t Line, const char *Format,
                                     ...) {
  // The message is formatted before any mask is tested, so a masked-out call still pays for the
  // formatting.
  if (Format == NULL) return NAL_SUCCESS;
  char message[kMaxFunctionLineMessageLength + 1];
  va_list arguments;
  va_start(arguments, Format);
  NalFormatStringSafeV(message, sizeof(message), Format, arguments);
  va_end(arguments);
  // The finished text is passed as a %s argument, not as the format, so percent signs in it are
  // not interpreted a second time.
  return NalDebugPrint(Mask, "%s:%d: %s", Function != NULL ? Function : "", (int)Line, message);
}

NAL_STATUS NalDebugPrintUnprefixed(const char *Format, ...) {
  // Only bit 0 of the stack's top mask counts here; LogMask is not consulted. The text goes to the
  // console sink, which discards it, and never to the log file.
  if ((StackMask() & 1u) == 0 || Format == NULL) return NAL_SUCCESS;
  char message[kMaxMessageLength + 1];
  va_list arguments;
  va_start(arguments, Format);
  NalFormatStringSafeV(message, sizeof(message), Format, arguments);
  va_end(arguments);
  DebugConsoleSink(message);
  return NAL_SUCCESS;
}

NAL_STATUS _NalPushDebugMask(NAL_DEBUG_MASK Mask) {
  // After this failure nothing was pushed, so the caller must not pop for it.
  if (g_debug.Level >= kMaskStackSize - 1) return NAL_DEBUG_STACK_FULL;
  g_debug.Level++;
  g_debug.Stack[g_debug.Level] = Mask;
  return NAL_SUCCESS;
}

NAL_DEBUG_MASK _NalPopDebugMask(void) {
  NAL_DEBUG_MASK replaced = StackMask();
  // At the bottom nothing is removed, and the mask there is returned. An extra pop therefore does
  // not take Level below 0.
  if (g_debug.Level == 0) return replaced;
  g_debug.Level--;
  return replaced;
}

NAL_STATUS NalPushDebugMaskIfEnabled(NAL_DEBUG_MASK TriggerMask, NAL_DEBUG_MASK Mask, uint32_t *Level,
                                     uint32_t CombineFlag) {
  if (Level == NULL) return NAL_INVALID_PARAMETER;
  // Every bit of TriggerMask must be set, whereas NalDebugPrint needs just one. If not, the call
  // succeeds without touching *Level, so the caller must set it beforehand; a start value of 0 or
  // 0xFFFFFFFF makes the matching pop do nothing for a non-zero trigger.
  if ((StackMask() & TriggerMask) != TriggerMask) return NAL_SUCCESS;
  // Only a flag of exactly 1 combines: with 0x1 on top, a Mask of 0x40 becomes 0x41, otherwise it
  // stays 0x40. The pop tests this pushed value, so it must contain the trigger bits to be taken
  // off again.
  NAL_DEBUG_MASK pushed = CombineFlag == 1 ? (Mask | StackMask()) : Mask;
  NAL_STATUS status = _NalPushDebugMask(pushed);
  if (status == NAL_SUCCESS) *Level = g_debug.Level;
  return status;
}

NAL_STATUS NalPopDebugMaskIfEnabled(NAL_DEBUG_MASK TriggerMask, uint32_t Level) {
  // Also guards the index below: a Level above the top is turned away before Stack is read.
  if (g_debug.Level < Level) return NAL_SUCCESS;
  if ((g_debug.Stack[Level] & TriggerMask) != TriggerMask) return NAL_SUCCESS;
  // Removes the top entry whatever Level is, so nested pushes must be undone in reverse order.
  _NalPopDebugMask();
  return NAL_SUCCESS;
}

bool _NalGetDebugMaskFromEnvironment(NAL_DEBUG_MASK *Mask) {
  // An unset variable returns false silently; only a malformed or zero value produces the message
  // below.
  const char *value = NalGetEnvironmentVariable(kDebugMaskVariable, NULL, 0);
  if (value == NULL) return false;
  while (IsMaskBlank(*value)) ++value;
  // The value ends at the first blank, so text after it is ignored: "0x00000001 abc" counts as
  // 0x00000001.
  size_t length = 0;
  while (value[length] != '\0' && !IsMaskBlank(value[length])) ++length;

  NAL_DEBUG_MASK mask = 0;
  // Ten characters are "0x" and exactly eight digits, so the short form "0x1" is refused.
  bool wellFormed = length == 10 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  if (wellFormed) {
    // Each digit shifts the mask by four bits: "0x00000041" reaches 4, then 0x41. A wrong
    // character only adds 0, so "0x0000004G" gives 0x40 and is accepted.
    for (size_t i = 2; i < 10; ++i) mask = (mask << 4) | (NAL_DEBUG_MASK)HexDigitValue(value[i]);
  }
  if (!wellFormed || mask == 0) {
    DebugConsoleSink("Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n");
    return false;
  }
  // Mask may be null for a caller that only wants to know whether a valid value is set, as
  // _NalPrintEnvironmentInfo does.
  if (Mask != NULL) *Mask = mask;
  return true;
}

// Opens the file only. Messages are not written until _NalEnableDebugLog is called too; the two
// calls can come in either order.
NAL_STATUS _NalOpenDebugLog(void) {
  if (g_debug.LogFile != NULL) return NAL_RESOURCE_UNAVAILABLE;
  // Append mode keeps the text of earlier runs.
  FILE *file = NalOpenFile(kLogFileName, "a");
  if (file == NULL) return NAL_RESOURCE_UNAVAILABLE;
  g_debug.LogFile = file;
  fputs("-------------Opening debuglog file-------------\n", file);
  fflush(file);
  return NAL_SUCCESS;
}

void _NalEnableDebugLog(NAL_DEBUG_MASK Mask) {
  g_debug.LogMask = Mask;
  g_debug.LogEnabled = true;
}

// Can be called with no log open and still succeeds. The mask is cleared as well, so a later open
// needs a new _NalEnableDebugLog.
NAL_STATUS _NalCloseDebugLog(void) {
  if (g_debug.LogFile != NULL) {
    fputs("-------------Closing debuglog file-------------\n", g_debug.LogFile);
    fclose(g_debug.LogFile);
    g_debug.LogFile = NULL;
  }
  g_debug.LogEnabled = false;
  g_debug.LogMask = 0;
  return NAL_SUCCESS;
}

// Every line goes through NalDebugPrint, so the banner is seen only with the log open and enabled.
void _NalPrintEnvironmentInfo(void) {
  NAL_STATUS_TEXT_BUFFER buffer;
  NalDebugPrint(kBannerMask, "=========== ENVIRONMENTAL INFO ===========\n");
  NalDebugPrint(kBannerMask, "     SDK mask            : 0x%08X                  \n", (unsigned)g_debug.LogMask);
  NalDebugPrint(kBannerMask, "     DBG mask            : 0x%08X                  \n", (unsigned)StackMask());

  uint32_t osType = 0;
  bool osTypeCorrect = NalGetOsType(&osType);
  NalDebugPrint(kBannerMask, "     OS Type             : %s (%s)                 \n", NalGetOsTypeName(osType),
                YesNo(osTypeCorrect, "CORRECT", "INCORRECT"));

  bool installed = _NalIsQvDriverConnected();
  bool loaded = _NalIsQvDriverConnected();
  bool connected = _NalIsQvDriverConnected();
  NalDebugPrint(kBannerMask, "     QV Driver           : %s, %s, %s              \n",
                YesNo(installed, "INSTALLED", "NOT INSTALLED"), YesNo(loaded, "LOADED", "NOT LOADED"),
                YesNo(connected, "CONNECTED", "NOT CONNECTED"));
  if (loaded) {
    char version[64] = {0};
    // The query answers NAL_NOT_IMPLEMENTED, so the status text is what gets printed.
    NAL_STATUS status = QueryQvDriverVersion(version, sizeof(version));
    NalDebugPrint(kBannerMask, "     QV driver version : %s (%s)                   \n",
                  status == NAL_SUCCESS ? version : NalGetStatusText(status, &buffer),
                  YesNo(_NalIsQvDriverVersionCorrect(), "CORRECT", "INCORRECT"));
  }

  // By NalGetOsTypeName's numbering, 17 is ESXI32 and 18 is ESXI64E; these two get the extra ENS
  // lines.
  if (osType == 17 || osType == 18) {
    PrintBaseDriverLine("     I40E      Version   : %s                      \n", 3);
    PrintBaseDriverLine("     I40E-ENS  Version   : %s                      \n", 4);
    PrintBaseDriverLine("     IXGBE     Version   : %s                      \n", 1);
    PrintBaseDriverLine("     IXGBE-ENS Version   : %s                      \n", 2);
  } else {
    PrintBaseDriverLine("     I40E      Version   : %s                      \n", 3);
    PrintBaseDriverLine("     IXGBE     Version   : %s                      \n", 1);
  }
  PrintBaseDriverLine("     IGB       Version   : %s                      \n", 0);
  PrintBaseDriverLine("     ICE       Version   : %s                      \n", 5);

  if (_NalGetDebugMaskFromEnvironment(NULL)) {
    // The order must match the print calls below, which use fixed indexes: 9 is I40E, 8 IXGBE, 7
    // IGB and 10 ICE.
    static constexpr uint32_t kLegacyIds[] = {9, 8, 7, 10};
    // Zeroed so that a driver without an answer prints as empty text when another one did answer.
    char legacy[4][64] = {};
    bool anyLegacy = false;
    for (uint32_t i = 0; i < 4; ++i) {
      if (NalGetBaseDriverVersionById(kLegacyIds[i], legacy[i], sizeof(legacy[i])) == NAL_SUCCESS) anyLegacy = true;
    }
    if (anyLegacy) {
      NalDebugPrint(kBannerMask, "     I40E  Legacy Version: %s                      \n", legacy[0]);
      NalDebugPrint(kBannerMask, "     IXGBE Legacy Version: %s                      \n", legacy[1]);
      NalDebugPrint(kBannerMask, "     IGB   Legacy Version: %s                      \n", legacy[2]);
      NalDebugPrint(kBannerMask, "     ICE   Legacy Version: %s                      \n", legacy[3]);
    } else {
      NalDebugPrint(kBannerMask, "     Legacy drivers not available\n");
    }
  }
  NalDebugPrint(kBannerMask, "==========================================\n");
}

const char *NalGetOsTypeName(uint32_t OsType) {
  // Types count from 1: 1 is DOS, 27 is SOLARIS_SPARC64, and both 0 and 28 give "Unknown". The
  // names are padded with blanks for the banner's columns.
  if (OsType >= 1 && OsType <= kOsTypeNameCount) return kOsTypeNames[OsType - 1];
  return "Unknown";
}

FILE *NalOpenFile(const char *Name, const char *Mode) {
  if (Name == NULL || Mode == NULL) return NULL;
  // Only a regular file: what else a name can stand for on a host (a
  // directory, a FIFO, a device) would fail, wait for a writer or never end.
  struct stat status;
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (stat(Name, &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      // A directory says so; any other kind has no cause of its own.
      if (S_ISDIR(status.st_mode)) errno = EISDIR;
      // For kinds other than a directory errno is not set here; NalDescribeOpenFailure finds their
      // cause by looking at the name again.
      return NULL;
    }
  } else if (errno != ENOENT) {
    // errno still holds stat's reason. A missing name goes on to fopen, because modes such as "a"
    // and "w" create the file.
    return NULL;
  }
  return fopen(Name, Mode);
}

const char *NalDescribeOpenFailure(const char *Name, int Error) {
  struct stat status;
  // What the name stands for now takes precedence over Error, which may be stale or 0 after
  // NalOpenFile refused a FIFO or a device.
  if (Name != NULL && stat(Name, &status) == 0) {
    if (S_ISFIFO(status.st_mode)) return "Is a FIFO";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "Is a device";
    if (S_ISDIR(status.st_mode)) return strerror(EISDIR);
    if (!S_ISREG(status.st_mode)) return "Is not a regular file";
  }
  // strerror may reuse its buffer, so the text should be used before another call to it.
  return Error != 0 ? strerror(Error) : "it cannot be opened";
}

// ---- Base-driver operations: there is no base driver under this platform.
NAL_STATUS _NalBaseDriverReadFlashEx(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Size, void *Buffer) {
  return NotImplemented(__func__);
}
NAL_STATUS _NalBaseDriverReceiveDescriptor(NAL_ADAPTER_HANDLE Handle, uint32_t Queue, void *Descriptor) {
  return NotImplemented(__func__);
}
NAL_STATUS _NalBaseDriverSendCommand(NAL_ADAPTER_HANDLE Handle, void *Command, uint32_t Size) {
  return NotImplemented(__func__);
}
NAL_STATUS _NalBaseDriverReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  return NotImplemented(__func__);
}
NAL_STATUS _NalBaseDriverWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) {
  return NotImplemented(__func__);
}
// Text is left unwritten, so callers must go by the status or clear the buffer first.
NAL_STATUS NalGetBaseDriverVersionById(uint32_t DriverId, char *Text, uint32_t TextSize) {
  return NotImplemented(__func__);
}
NAL_STATUS _NalBaseDriverReadFlash(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t *Value) {
  return NotImplemented(__func__);
}
NAL_STATUS _NalBaseDriverWriteFlash(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint8_t Value) {
  return NotImplemented(__func__);
}
bool _NalIsQvDriverVersionCorrect(void) { return false; }
