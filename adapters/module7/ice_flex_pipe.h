// The packet-processing tables of the five hardware blocks.
#pragma once

#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_type.h"

// A group of the second table and its property list (32 bytes per group).
struct ice_vsig_entry {
  ice_list_entry prop_lst;
  uint8_t in_use;
  uint8_t reserved[15];
};
static_assert(sizeof(ice_vsig_entry) == 32, "group entry is 32 bytes");

// Profile map and property entries (only a loaded package adds any).
struct ice_prof_map {
  ice_list_entry list;
  ice_list_entry flows;  // flow entries, each an ice_list_entry of its own allocation
};

ice_status ice_alloc_pipe_tables(ice_hw *hw);
void ice_free_pipe_tables(ice_hw *hw);

// ---- DDP package --------------------------------------------------------------------------
// A package image: a 12-byte header (u32 format, u32 segment count, segment
// offsets from byte 8), segments of at least 44 bytes (u32 type, u32 format,
// u32 size, 32-byte name); the ICE segment (type 0x10) follows its header
// with a u32 buffer count and 4096-byte buffers. A buffer holds a u16 section
// count, a u16 data end and 8-byte section entries (u32 type, u16 offset from
// the buffer, u16 size).
constexpr uint32_t ICE_DBG_PKG = 0x10000;
constexpr uint16_t ice_aqc_opc_download_pkg = 0x0C40;
constexpr uint16_t ice_aqc_opc_upload_section = 0x0C41;
constexpr uint16_t ice_aqc_opc_get_pkg_info_list = 0x0C43;
constexpr uint32_t ICE_PKG_HDR_SIZE = 12;
constexpr uint32_t ICE_PKG_SEG_HDR_SIZE = 44;
constexpr uint32_t ICE_SEG_TYPE_ICE = 0x10;
constexpr uint32_t ICE_PKG_BUF_SIZE = 4096;
constexpr uint32_t ICE_PKG_BUF_HDR_SIZE = 4;
constexpr uint32_t ICE_PKG_SECTION_ENTRY_SIZE = 8;
constexpr uint32_t ICE_SID_METADATA = 1;
constexpr uint32_t ICE_PKG_METADATA_SIZE = 40;
// A buffer whose first section type has this bit carries signing data that
// the device does not take.
constexpr uint32_t ICE_METADATA_BUF = 0x80000000u;
constexpr uint32_t ICE_GLOBAL_CFG_LOCK_TIMEOUT = 3000;
// The firmware's package list: u32 count, then 48-byte entries (version,
// name, value, then the active, active-at-boot, in-NVM and modified bytes).
constexpr uint32_t ICE_PKG_INFO_ENTRY_SIZE = 48;
constexpr uint32_t ICE_PKG_INFO_ACTIVE = 40;
constexpr uint16_t ICE_PKG_INFO_LIST_SIZE = 4 + 16 * ICE_PKG_INFO_ENTRY_SIZE;

// Where the ICE segment's buffers lie in a package image.
struct ice_pkg_bufs {
  const uint8_t *first;  // the first buffer
  uint32_t count;
  uint32_t offset;  // of the first buffer in the image
};

// Checks the package's layout: every count and offset inside the image.
// -1 without an image, -52 when the layout does not fit the image, -15
// without an ICE segment.
ice_status ice_verify_pkg(const uint8_t *pkg, uint32_t size, ice_pkg_bufs *bufs);
// The buffer's section table lies inside the buffer (count 1-511, every
// section after the table and before the buffer's end).
bool ice_pkg_buf_valid(const uint8_t *buf);
uint32_t ice_pkg_buf_first_type(const uint8_t *buf);
// The metadata section (type 1) of the package's buffers: its start goes to
// *metadata. -52 when a section table or the metadata does not fit its
// buffer, -15 when no buffer holds one. `who` names the caller in the trace
// of the walk.
ice_status ice_pkg_find_metadata(const ice_pkg_bufs *bufs, const char *who, const uint8_t **metadata);
// Downloads the package's buffers (up to the first signing buffer) under the
// global configuration lock: -103 when the firmware already runs a package.
ice_status ice_download_pkg(ice_hw *hw, const uint8_t *pkg, uint32_t size);
ice_status ice_aq_upload_section(ice_hw *hw, uint8_t *buf, uint16_t size, ice_sq_cd *cd);
ice_status ice_aq_get_pkg_info_list(ice_hw *hw, uint8_t *buf, uint16_t size, ice_sq_cd *cd);
