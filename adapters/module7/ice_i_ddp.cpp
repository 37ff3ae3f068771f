// The DDP package information read from a package image in memory: the
// metadata section of the package's ICE segment.
#include <string.h>

#include "adapters/module7/ice_i.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kPackageHeader = 12;
constexpr uint32_t kSegmentHeader = 44;
constexpr uint32_t kSegmentTypeIce = 0x10;
constexpr uint32_t kPackageBuffer = 4096;
constexpr uint32_t kBufferHeader = 4;
constexpr uint32_t kSectionEntry = 8;
constexpr uint32_t kSectionMetadata = 1;
constexpr uint32_t kMetadataSize = 40;

uint32_t Le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t Le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// The ICE segment's offset and size inside the image; false when the
// package's layout does not fit the image.
bool FindIceSegment(const uint8_t *image, uint32_t size, uint32_t *offset, uint32_t *length) {
  uint32_t segments = Le32(image + 4);
  if (segments > (size - kPackageHeader + 4) / 4) return false;
  for (uint32_t i = 0; i < segments; i++) {
    uint64_t at = Le32(image + 8 + 4 * i);
    if (at + kSegmentHeader > size) return false;
    uint32_t segment_size = Le32(image + at + 8);
    if (segment_size < kSegmentHeader || at + segment_size > size) return false;
    if (Le32(image + at) != kSegmentTypeIce) continue;
    *offset = (uint32_t)at;
    *length = segment_size;
    return true;
  }
  return false;
}

}  // namespace

NAL_STATUS _NalIceGetDdpPackageInfoFromBuffer(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size,
                                              void *Info) {
  (void)Handle;
  if (!Buffer || !Info || Size < kPackageHeader) return NAL_INVALID_PARAMETER;
  uint32_t segment = 0, segment_size = 0;
  if (!FindIceSegment(Buffer, Size, &segment, &segment_size)) return NAL_INVALID_PARAMETER;
  // The ICE segment: its header, a buffer count, then 4 KiB buffers, all of
  // which must lie inside the segment.
  if (segment_size < kSegmentHeader + 4) return NAL_INVALID_PARAMETER;
  uint32_t buffers = Le32(Buffer + segment + kSegmentHeader);
  uint32_t first = segment + kSegmentHeader + 4;
  if (buffers > (segment_size - kSegmentHeader - 4) / kPackageBuffer) return NAL_INVALID_PARAMETER;
  for (uint32_t b = 0; b < buffers; b++) {
    const uint8_t *buf = Buffer + first + b * kPackageBuffer;
    uint16_t sections = Le16(buf);
    NalDebugPrint(0x40, "%s: Buffer %d, num sections %d (at 0x%X)\n", "_NalIceGetDdpPackageInfoFromBuffer", b,
                  sections, first + b * kPackageBuffer);
    if (sections > (kPackageBuffer - kBufferHeader) / kSectionEntry) return NAL_INVALID_PARAMETER;
    for (uint32_t s = 0; s < sections; s++) {
      const uint8_t *entry = buf + kBufferHeader + s * kSectionEntry;
      uint32_t type = Le32(entry);
      uint16_t offset = Le16(entry + 4), length = Le16(entry + 6);
      NalDebugPrint(0x40, "%s: Section %d, Type: 0x%X, (at 0x%X)\n", "_NalIceGetDdpPackageInfoFromBuffer", s, type,
                    offset);
      if (type != kSectionMetadata) continue;
      if (length < kMetadataSize || (uint32_t)offset + kMetadataSize > kPackageBuffer) return NAL_INVALID_PARAMETER;
      NalDebugPrint(0x40, "Found metadata section at offset: 0x%x\n", first + b * kPackageBuffer + offset);
      NAL_ICE_DDP_PACKAGE_INFO *info = (NAL_ICE_DDP_PACKAGE_INFO *)Info;
      memset(info, 0, sizeof(*info));
      memcpy(info->Version, buf + offset, 4);
      memcpy(info->Name, buf + offset + 4, sizeof(info->Name));
      info->Value = Le32(buf + offset + 36);
      return NAL_SUCCESS;
    }
  }
  NalDebugPrint(0x40, "No found metadata section in ICE segment\n");
  return NAL_DDP_PACKAGE_BAD;
}
