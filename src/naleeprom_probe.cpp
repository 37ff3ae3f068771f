// The EEPROM size probe: a part decodes only as many address bits as its
// size needs, so a word written at the highest address the widest part has
// shows up again at every lower address that aliases it.
#include "src/naleeprom.h"
#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kMaskEntry = 0x50200;
constexpr NAL_DEBUG_MASK kMaskNvm = 0x40000;
constexpr uint32_t kLargestPart = 32768;
constexpr uint32_t kSmallestProbe = 32;
constexpr uint16_t kMarker = 0xA5A5;
constexpr uint16_t kSecondMarker = 0x5A5A;

// The family's word access may itself ask for the NVM size, whose detection
// may run this probe again: the nested run is refused instead of recursing.
constinit bool g_Probing = false;

}  // namespace

NAL_STATUS _NalGenericDetectEepromSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  NalDebugPrint(kMaskEntry, "Entering _NalGenericDetectEepromSize\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Size == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  if (g_Probing) {
    return NAL_RESOURCE_BUSY;
  }
  g_Probing = true;
  NAL_EEPROM_INFO &info = _NalHandleToStructurePointer(Handle)->EepromInfo;
  const uint32_t previous = info.Size;
  const uint32_t last = kLargestPart - 1;
  NalDebugPrint(kMaskNvm, "Testing for a %d word EEPROM\n", static_cast<int>(kLargestPart));
  info.Size = kLargestPart;

  uint16_t saved = 0;
  NAL_STATUS status = NalReadEeprom16(Handle, last, &saved);
  if (status != NAL_SUCCESS) {
    info.Size = previous;
    g_Probing = false;
    return status;
  }
  status = NalWriteEeprom16(Handle, last, kMarker);

  // First pass: every M whose word M - 1 shows the marker. A word of real
  // data that happens to hold the marker is told apart by a second marker.
  uint32_t size = kLargestPart;
  bool found = false;
  uint32_t aliased[16];
  uint32_t aliasedCount = 0;
  for (uint32_t m = kLargestPart; status == NAL_SUCCESS && m >= kSmallestProbe && !found; m /= 2) {
    uint16_t value = 0;
    status = NalReadEeprom16(Handle, m - 1, &value);
    if (status != NAL_SUCCESS) {
      break;
    }
    if (value != kMarker) {
      if (m == kLargestPart) {
        // The marker did not reach the part: nothing can be learned.
        status = NAL_EEPROM_WRITE_FAILED;
        break;
      }
      size = 2 * m;
      found = true;
    } else {
      aliased[aliasedCount++] = m;
    }
  }
  if (status == NAL_SUCCESS && aliasedCount > 1) {
    status = NalWriteEeprom16(Handle, last, kSecondMarker);
    for (uint32_t i = 1; i < aliasedCount && status == NAL_SUCCESS; i++) {
      uint16_t value = 0;
      status = NalReadEeprom16(Handle, aliased[i] - 1, &value);
      if (status == NAL_SUCCESS && value != kSecondMarker) {
        size = 2 * aliased[i];
        found = true;
        break;
      }
    }
  }

  // The word written is the one to restore: it aliases the part's last word
  // whatever the size turned out to be.
  NAL_STATUS restore = NalWriteEeprom16(Handle, last, saved);
  if (status == NAL_SUCCESS) {
    status = restore;
  }
  if (status != NAL_SUCCESS) {
    info.Size = previous;
    g_Probing = false;
    return status;
  }
  info.Size = size;
  if (found) {
    NalDebugPrint(kMaskNvm, "Size is %d word\n", static_cast<int>(size));
  }
  *Size = size;
  g_Probing = false;
  return NAL_SUCCESS;
}
