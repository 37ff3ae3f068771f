// Descriptor helpers of the families' transmit and receive code: a
// descriptor is read in place or from a local copy, written back into its
// ring, and printed to the debug log.
#include <string.h>

#include "src/naldevice_generic.h"
#include "src/efi2/nalos.h"

namespace {

constexpr NAL_DEBUG_MASK kMaskDescriptor = 0x20;
constexpr uint32_t kFirstLongDescriptorType = 4;
constexpr uint32_t kShortDescriptorBytes = 16;
constexpr uint32_t kLongDescriptorBytes = 32;

uint32_t DescriptorBytes(uint32_t Type) {
  return Type < kFirstLongDescriptorType ? kShortDescriptorBytes : kLongDescriptorBytes;
}

// The ring itself serves only when the caller asks for it and the platform's
// driver keeps the ring where the NAL can reach it.
bool InPlace(uint8_t InPlaceFlag) { return InPlaceFlag == 1 && _NalIsQvDriverConnected(); }

}  // namespace

void *_NalGetDescriptorForRead(void *RingDescriptor, void *LocalCopy, uint32_t Type, uint8_t InPlaceFlag) {
  if (InPlace(InPlaceFlag)) {
    return RingDescriptor;
  }
  if (RingDescriptor == nullptr || LocalCopy == nullptr) {
    return nullptr;
  }
  memcpy(LocalCopy, RingDescriptor, DescriptorBytes(Type));
  return LocalCopy;
}

uint8_t _NalPutDescriptor(void *RingDescriptor, const void *Source, uint32_t Type, uint8_t InPlaceFlag) {
  if (InPlace(InPlaceFlag)) {
    return 1;
  }
  if (RingDescriptor != nullptr && Source != nullptr && RingDescriptor != Source) {
    memcpy(RingDescriptor, Source, DescriptorBytes(Type));
  }
  return 0;
}

void _NalPrintDescriptor(const void *Descriptor, uint32_t Type) {
  if (Descriptor == nullptr) {
    return;
  }
  uint32_t dwords[kLongDescriptorBytes / sizeof(uint32_t)] = {};
  memcpy(dwords, Descriptor, DescriptorBytes(Type));
  if (DescriptorBytes(Type) == kShortDescriptorBytes) {
    NalDebugPrint(kMaskDescriptor, " LowPart.LowDword:\t%08X LowPart.HighDword:\t%08X\n", dwords[0], dwords[1]);
    NalDebugPrint(kMaskDescriptor, " HighPart.LowDword:\t%08X HighPart.HighDword:\t%08X\n", dwords[2], dwords[3]);
    return;
  }
  NalDebugPrint(kMaskDescriptor, " PartOne.LowDword:\t%08X LowPart.HighDword:\t%08X\n", dwords[0], dwords[1]);
  NalDebugPrint(kMaskDescriptor, " PartTwo.LowDword:\t%08X HighPart.HighDword:\t%08X\n", dwords[2], dwords[3]);
  NalDebugPrint(kMaskDescriptor, " PartThree.LowDword:\t%08X PartThree.HighDword:\t%08X\n", dwords[4], dwords[5]);
  NalDebugPrint(kMaskDescriptor, " PartFour.LowDword:\t%08X PartFour.HighDword:\t%08X\n", dwords[6], dwords[7]);
}
