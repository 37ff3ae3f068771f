// The DDP package slots: download a package to the firmware, read back the
// sections the device runs with, the active package's information, the
// information of a package image in memory, and a download-and-compare test.
#include <string.h>

#include "adapters/module7/ice_flex_pipe.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint16_t kFirstSecurityCode = 24;  // missing manifest ... buffer hash mismatch
constexpr uint16_t kLastSecurityCode = 28;

// Reads byte by byte, so p needs no alignment and the host's byte order does not matter: 78 56 34
// 12 gives 0x12345678. The casts come before the shifts so that a high top byte does not shift
// into a sign bit.
uint32_t Le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Expects at least 40 readable bytes: version at 0, name from 4, value at 36. Entries of the
// firmware's list and the metadata of a package image are both read with this layout. The name is
// copied at full field width, with no terminator added.
void CopyInfo(const uint8_t *metadata, void *Info) {
  NAL_ICE_DDP_PACKAGE_INFO *info = (NAL_ICE_DDP_PACKAGE_INFO *)Info;
  memset(info, 0, sizeof(*info));
  memcpy(info->Version, metadata, 4);
  memcpy(info->Name, metadata + 4, sizeof(info->Name));
  info->Value = Le32(metadata + 36);
}

NAL_STATUS DownloadStatus(ice_hw *hw, ice_status sc) {
  if (sc == ICE_SUCCESS) return NAL_SUCCESS;
  // ICE_ERR_AQ_NO_WORK means there was nothing to download. It gets its own status because
  // _NalIceTestDdpPackage treats it as success.
  if (sc == ICE_ERR_AQ_NO_WORK) return NAL_DDP_PACKAGE_ALREADY_LOADED;
  if (sc == ICE_ERR_BUF_TOO_SHORT || sc == ICE_ERR_PARAM) return NAL_INVALID_PARAMETER;
  uint16_t code = hw->adminq.sq_last_status;
  // The last queue status says something about this download only if the failure came from the
  // firmware, hence the test of sc beside the range: code 26 with ICE_ERR_AQ_ERROR is a security
  // error, with another status it is not.
  if (sc == ICE_ERR_AQ_ERROR && code >= kFirstSecurityCode && code <= kLastSecurityCode)
    return NAL_DDP_PACKAGE_SECURITY_ERROR;
  return NAL_DDP_PACKAGE_NOT_LOADED;
}

// Uploads the sections of the package's buffers into Buffer, under the
// global configuration lock (the Tools queue is held by the caller).
NAL_STATUS UploadSections(ice_hw *hw, uint8_t *Buffer, const ice_pkg_bufs *bufs) {
  static const char kFn[] = "_NalIceReadDdpPackageSelected";
  ice_status lock = ice_acquire_res(hw, ICE_GLOBAL_CFG_LOCK_RES_ID, ICE_RES_READ, ICE_GLOBAL_CFG_LOCK_TIMEOUT);
  // ICE_ERR_AQ_NO_WORK lets the upload go ahead without the lock being held, which is why the
  // release below tests for ICE_SUCCESS.
  if (lock != ICE_SUCCESS && lock != ICE_ERR_AQ_NO_WORK) return NAL_GLOBAL_CONFIG_LOCK_FAILED;
  NAL_STATUS status = NAL_SUCCESS;
  uint8_t *dma = (uint8_t *)ice_malloc(hw, ICE_PKG_BUF_SIZE);
  if (!dma) status = NAL_RESOURCE_ALLOCATION_FAILED;
  // Testing dma in the condition skips the loop after a failed allocation and still reaches the
  // lock release.
  for (uint32_t b = 0; dma && b < bufs->count; b++) {
    // Buffers lie back to back from bufs->offset, so buffer 2 starts two ICE_PKG_BUF_SIZE further
    // on.
    uint8_t *buf = Buffer + bufs->offset + b * ICE_PKG_BUF_SIZE;
    uint32_t type = ice_pkg_buf_first_type(buf);
    // The first metadata buffer ends the upload; it and whatever follows keep the caller's bytes.
    if (type & ICE_METADATA_BUF) break;
    // The firmware fills the sections this table names: it must fit the buffer.
    ice_status sc = ice_pkg_buf_valid(buf) ? ICE_SUCCESS : ICE_ERR_BUF_TOO_SHORT;
    if (!sc) {
      // The request and the answer share the DMA buffer: the section table goes in and the
      // firmware's contents come back over it.
      memcpy(dma, buf, ICE_PKG_BUF_SIZE);
      sc = ice_aq_upload_section(hw, dma, ICE_PKG_BUF_SIZE, nullptr);
    }
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: Buffer %d, Section Type: %x %s\n", kFn, b, type,
                  _NalIceGetStatusText(sc));
    if (sc) {
      status = NAL_DDP_PACKAGE_READ_FAILED;
      break;
    }
    // Copied back only after success, so a failing buffer keeps its old contents. The ones before
    // it have already been replaced, and an error can leave Buffer partly updated.
    memcpy(buf, dma, ICE_PKG_BUF_SIZE);
  }
  if (dma) ice_free(hw, dma);
  if (lock == ICE_SUCCESS) ice_release_res(hw, ICE_GLOBAL_CFG_LOCK_RES_ID);
  return status;
}

}  // namespace

NAL_STATUS _NalIceWriteDdpPackage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Package, uint32_t Size) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  ice_status sc = ice_download_pkg(hw, Package, Size);
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: %s\n", "_NalIceWriteDdpPackage", _NalIceGetStatusText(sc));
  // Mapped while the queue is still held, because it reads the last queue status, which another
  // command would overwrite.
  status = DownloadStatus(hw, sc);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// Buffer is both input and output. It must arrive holding a valid package, whose section tables
// say what to ask for, and its sections are then overwritten with what the device holds.
NAL_STATUS _NalIceReadDdpPackageSelected(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Size) {
  static const char kFn[] = "_NalIceReadDdpPackageSelected";
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: %s\n", kFn, NalGetStatusCodeDescription(status));
    return status;
  }
  ice_pkg_bufs bufs;
  ice_status sc = ice_verify_pkg(Buffer, Size, &bufs);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: failed to verify pkg (err: %d)\n", kFn, sc);
    status = NAL_DDP_PACKAGE_BAD;
  } else if (bufs.count == 0 || (ice_pkg_buf_first_type(bufs.first) & ICE_METADATA_BUF)) {
    // Nothing could be uploaded from such a package. Without this check the upload loop would end
    // at once and report success with nothing read.
    status = NAL_DDP_PACKAGE_BAD;
  } else {
    status = UploadSections(hw, Buffer, &bufs);
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceGetDdpPackageInfo(NAL_ADAPTER_HANDLE Handle, void *Info) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Info) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint8_t *list = (uint8_t *)ice_malloc(hw, ICE_PKG_INFO_LIST_SIZE);
  // The answer unless an active entry turns up: it covers a failed allocation, a failed query and
  // a list with no active package.
  status = NAL_DEVICE_INFORMATION_UNAVAILABLE;
  if (list && ice_aq_get_pkg_info_list(hw, list, ICE_PKG_INFO_LIST_SIZE, nullptr) == ICE_SUCCESS) {
    // The count comes from the firmware: only entries inside the answer count.
    uint32_t count = Le32(list);
    // Four bytes go to the count itself, and the division rounds down, so a partial entry at the
    // end is not read.
    uint32_t room = (ICE_PKG_INFO_LIST_SIZE - 4) / ICE_PKG_INFO_ENTRY_SIZE;
    if (count > room) count = room;
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t *entry = list + 4 + i * ICE_PKG_INFO_ENTRY_SIZE;
      // The first active entry wins and ends the search.
      if (!entry[ICE_PKG_INFO_ACTIVE]) continue;
      CopyInfo(entry, Info);
      status = NAL_SUCCESS;
      break;
    }
  }
  if (list) ice_free(hw, list);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// Works on the image alone and sends nothing to the device, so it needs no queue. The image is
// verified before its metadata is searched for.
NAL_STATUS _NalIceGetDdpPackageInfoFromBuffer(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size,
                                              void *Info) {
  static const char kFn[] = "_NalIceGetDdpPackageInfoFromBuffer";
  (void)Handle;
  if (!Buffer || !Info || Size < ICE_PKG_HDR_SIZE) return NAL_INVALID_PARAMETER;
  ice_pkg_bufs bufs;
  if (ice_verify_pkg(Buffer, Size, &bufs)) return NAL_INVALID_PARAMETER;
  const uint8_t *metadata = nullptr;
  ice_status sc = ice_pkg_find_metadata(&bufs, kFn, &metadata);
  if (sc == ICE_SUCCESS) {
    CopyInfo(metadata, Info);
    return NAL_SUCCESS;
  }
  // Only missing metadata in an otherwise readable package is reported as a bad package; other
  // search errors count as invalid input.
  if (sc != ICE_ERR_DOES_NOT_EXIST) return NAL_INVALID_PARAMETER;
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "No found metadata section in ICE segment\n");
  return NAL_DDP_PACKAGE_BAD;
}

NAL_STATUS _NalIceTestDdpPackage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Package, uint32_t Size) {
  static const char kFn[] = "_NalIceTestDdpPackage";
  if (!_NalIceGetHw(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Package || Size == 0) return NAL_INVALID_PARAMETER;
  // The read-back overwrites the buffer it is given, so it works on a copy and Package stays as
  // the reference for the comparison.
  uint8_t *copy = (uint8_t *)NAL_ALLOC(Size);
  if (!copy) return NAL_RESOURCE_ALLOCATION_FAILED;
  memcpy(copy, Package, Size);
  // A package the firmware already runs is still compared: the test asks
  // whether the device runs this package.
  NAL_STATUS status = _NalIceWriteDdpPackage(Handle, Package, Size);
  if (status == NAL_DDP_PACKAGE_ALREADY_LOADED) status = NAL_SUCCESS;
  if (status) {
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: failed to write pkg - err: %x\n", kFn, status);
  } else {
    status = _NalIceReadDdpPackageSelected(Handle, copy, Size);
    if (status) NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: failed to read pkg - err: %x\n", kFn, status);
  }
  // Setting a failure status ends the loop, so only the first differing byte is logged. Parts that
  // the read-back does not replace, such as metadata buffers, are still the copied bytes and match
  // by themselves; the comparison really tests the uploaded sections.
  for (uint32_t i = 0; status == NAL_SUCCESS && i < Size; i++) {
    if (copy[i] == Package[i]) continue;
    NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: failed on %d byte\n", kFn, i);
    status = NAL_DDP_PACKAGE_READ_FAILED;
  }
  NalDebugPrint(NAL_DEBUG_HARDWARE_CODE, "%s: %s\n", kFn, NalGetStatusCodeDescription(status));
  NAL_FREE(copy);
  return status;
}
