/*
 * Backs the device calls of the parsers under fuzzing with one in-memory NVM. SetNvm fills a
 * global word array, and the size and read functions answer from it whatever handle they get, so
 * it has to run before each input's reads. Reads outside the array return an error, while a write
 * aborts the process, which the fuzzer reports as a crash.
 */
#include "tests/fuzz/fuzz_nal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/device_i.h"
#include "src/efi2/nalos.h"
#include "src/base/nalstatus.h"

namespace {

std::vector<uint16_t> g_nvm;

}  // namespace

void fuzznal::SetNvm(const uint8_t *data, size_t size) {
  // Replaces the previous input completely. An odd last byte is dropped: five bytes give two
  // words, and bytes 0x34 0x12 give 0x1234.
  g_nvm.assign(size / 2, 0);
  for (size_t i = 0; i + 1 < size; i += 2) g_nvm[i / 2] = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
}

FILE *NalOpenFile(const char *Name, const char *Mode) {
  struct stat info;
  // fopen can succeed on a directory in read mode, so directories are turned away first.
  if (stat(Name, &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
  return std::fopen(Name, Mode);
}

const char *NalDescribeOpenFailure(const char *, int Error) { return std::strerror(Error); }

const char *NalGetStatusText(NAL_STATUS Status, NAL_STATUS_TEXT_BUFFER *Buffer) {
  std::snprintf(Buffer->Text, sizeof(Buffer->Text), "status 0x%08X", static_cast<unsigned>(Status));
  return Buffer->Text;
}

NAL_STATUS NalGetEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  *Size = static_cast<uint32_t>(g_nvm.size());
  return NAL_SUCCESS;
}

NAL_STATUS NalReadEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t *Value) {
  if (Offset >= g_nvm.size()) return NAL_INVALID_PARAMETER;
  *Value = g_nvm[Offset];
  return NAL_SUCCESS;
}

NAL_STATUS NalReadEepromBuffer16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Count, uint16_t *Buffer) {
  if (Buffer == nullptr || Count == 0) return NAL_INVALID_PARAMETER;
  // The sum is formed in 64 bits: offset 0xFFFFFFFF with count 2 would wrap to 1 in 32 bits and
  // pass.
  if (static_cast<uint64_t>(Offset) + Count > g_nvm.size()) return NAL_INVALID_PARAMETER;
  for (uint32_t i = 0; i < Count; i++) Buffer[i] = g_nvm[Offset + i];
  return NAL_SUCCESS;
}

// The walk and the readers only read: a write is a bug.
NAL_STATUS NalWriteEeprom16(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint16_t Value) { std::abort(); }
NAL_STATUS NalWriteEepromBuffer16(NAL_ADAPTER_HANDLE, uint32_t, uint32_t, const uint16_t *) { std::abort(); }
NAL_STATUS NalUpdateEepromChecksum(NAL_ADAPTER_HANDLE Handle) { std::abort(); }
