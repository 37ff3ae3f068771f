// NVM access of the E810 through firmware commands: reads, updates, checksum,
// activation, the firmware's resource lock, shadow-RAM word access, NVM
// initialisation and the preserved-field-area lookups.
#pragma once

#include "adapters/module7/ice_type.h"

// NVM command flags (descriptor byte 19).
constexpr uint8_t ICE_AQC_NVM_LAST_CMD = 0x01;
// The three flags are single bits of one byte, so they can be combined with OR.
constexpr uint8_t ICE_AQC_NVM_FLAG_40 = 0x40;
constexpr uint8_t ICE_AQC_NVM_FLASH_ONLY = 0x80;

// Resources of the request/release commands.
constexpr uint16_t ICE_NVM_RES_ID = 1;
// Resource numbers and access kinds share the same small range: ICE_NVM_RES_ID and ICE_RES_READ
// are both 1. Both parameters are uint16_t, so swapping res and access in a call still compiles.
// Keep the order res, then access.
constexpr uint16_t ICE_GLOBAL_CFG_LOCK_RES_ID = 4;
constexpr uint16_t ICE_RES_READ = 1;
constexpr uint16_t ICE_RES_WRITE = 2;
// 360000 ms is six minutes.
constexpr uint32_t ICE_NVM_TIMEOUT = 360000;  // ms

// Shadow-RAM words.
constexpr uint16_t ICE_SR_NVM_DEV_STARTER_VER = 0x18;
constexpr uint16_t ICE_SR_NVM_MAP_VER = 0x29;
constexpr uint16_t ICE_SR_NVM_VER_2A = 0x2A;
// A 32-bit value split over two neighbouring 16-bit words, the low half at the lower offset.
constexpr uint16_t ICE_SR_NVM_EETRACK_LO = 0x2D;
constexpr uint16_t ICE_SR_NVM_EETRACK_HI = 0x2E;
constexpr uint16_t ICE_SR_VPD_PTR = 0x2F;
constexpr uint16_t ICE_SR_PCIE_ALT_AUTO_LOAD_PTR = 0x3E;
constexpr uint16_t ICE_SR_SW_CHECKSUM_WORD = 0x3F;
constexpr uint16_t ICE_SR_PFA_PTR = 0x40;
// Counted in words: 0x800 words are 4096 bytes, so one sector exactly fills a buffer of
// ICE_AQ_MAX_BUF_LEN bytes. Watch the units when comparing the two constants.
constexpr uint16_t ICE_SR_SECTOR_SIZE_IN_WORDS = 0x800;
// 512 words are 1024 bytes, a quarter of a sector.
constexpr uint16_t ICE_SR_VPD_SIZE_WORDS = 512;
constexpr uint16_t ICE_SR_PCIE_ALT_SIZE_WORDS = 512;
constexpr uint16_t ICE_SR_SW_CHECKSUM_BASE = 0xBABA;
constexpr uint32_t ICE_AQ_MAX_BUF_LEN = 4096;

// Type values of the kind ice_find_pfa_tlv takes as module_type. They are not word offsets like
// the constants above, although some fall in the same number range.
constexpr uint16_t ICE_SR_PBA_BLOCK_TLV = 0x16;
constexpr uint16_t ICE_SR_BOOT_CFG_TLV = 0x132;
constexpr uint16_t ICE_SR_LINK_OVERRIDE_TLV = 0x134;
constexpr uint16_t ICE_NETLIST_MODULE = 0x11B;

// The length is 16 bits wide, so one call can ask for at most 65535. ice_read_flat_nvm takes a
// 32-bit length for longer ranges.
ice_status ice_aq_read_nvm(ice_hw *hw, uint16_t module_typeid, uint32_t offset, uint16_t length, void *data,
                           bool last_command, bool read_shadow_ram, ice_sq_cd *cd);
ice_status ice_aq_update_nvm(ice_hw *hw, uint16_t module_typeid, uint32_t offset, uint16_t length, void *data,
                             bool last_command, bool flag_40, uint8_t command_flags, ice_sq_cd *cd);
ice_status ice_aq_erase_nvm(ice_hw *hw, uint16_t module_typeid, ice_sq_cd *cd);
ice_status ice_aq_read_nvm_cfg(ice_hw *hw, uint8_t cmd_flags, uint16_t field_id, void *data, uint16_t buf_size,
                               uint16_t *elem_count, ice_sq_cd *cd);
ice_status ice_aq_write_nvm_cfg(ice_hw *hw, uint8_t cmd_flags, void *data, uint16_t buf_size, uint16_t elem_count,
                                ice_sq_cd *cd);
ice_status ice_aq_nvm_checksum(ice_hw *hw, bool recalculate, ice_sq_cd *cd);
ice_status ice_validate_sr_checksum(ice_hw *hw);
ice_status ice_aq_write_activate(ice_hw *hw, uint8_t cmd_flags, uint8_t flags2);
ice_status ice_nvm_save_factory_settings(ice_hw *hw);
ice_status ice_aq_nvm_update_empr(ice_hw *hw);
ice_status ice_nvm_set_pkg_data(ice_hw *hw, bool flag, uint8_t *data, uint16_t length, ice_sq_cd *cd);
ice_status ice_nvm_pass_component_tbl(ice_hw *hw, uint8_t *data, uint16_t length, uint8_t transfer_flag,
                                      uint8_t *comp_response, uint8_t *comp_response_code, ice_sq_cd *cd);

// The timeout goes by pointer here, so the call can hand a value back. ice_acquire_res takes it by
// value and returns only a status.
ice_status ice_aq_req_res(ice_hw *hw, uint16_t res, uint16_t access, uint8_t sdp_number, uint32_t *timeout,
                          ice_sq_cd *cd);
ice_status ice_aq_release_res(ice_hw *hw, uint16_t res, uint8_t sdp_number, ice_sq_cd *cd);
ice_status ice_acquire_res(ice_hw *hw, uint16_t res, uint16_t access, uint32_t timeout);
ice_status ice_release_res(ice_hw *hw, uint16_t res);
// Check the status before touching the NVM. The matching ice_release_nvm returns nothing, so a
// caller cannot learn from it whether the release worked.
ice_status ice_acquire_nvm(ice_hw *hw, uint16_t access);
void ice_release_nvm(ice_hw *hw);

// The length is a pointer, so the count can differ on return from the one requested. The same
// holds for words in ice_read_sr_buf_aq.
ice_status ice_read_flat_nvm(ice_hw *hw, uint32_t offset, uint32_t *length, uint8_t *data, bool read_shadow_ram);
ice_status ice_read_sr_word_aq(ice_hw *hw, uint16_t offset, uint16_t *data);
ice_status ice_read_sr_buf_aq(ice_hw *hw, uint16_t offset, uint16_t *words, uint16_t *data);
ice_status ice_read_sr_word_locked(ice_hw *hw, uint16_t offset, uint16_t *data);
// The write calls take a 32-bit offset, while the shadow-RAM read calls take 16 bits and so can
// address at most 65536 words.
ice_status ice_write_sr_aq(ice_hw *hw, uint32_t offset, uint16_t words, const uint16_t *data, bool last_command);
ice_status __ice_write_sr_word(ice_hw *hw, uint32_t offset, const uint16_t *data);
// Remembers words the firmware accepted for the shadow RAM, and forgets them.
void ice_note_sr_written(ice_hw *hw, uint32_t offset, uint16_t words, const uint16_t *data);
void ice_forget_sr_written(ice_hw *hw);
ice_status ice_calc_sr_checksum(ice_hw *hw, uint16_t *checksum);

ice_status ice_init_nvm(ice_hw *hw);
ice_status ice_discover_flash_size(ice_hw *hw);
ice_status ice_find_pfa_tlv(ice_hw *hw, uint16_t *module_tlv, uint16_t *module_tlv_len, uint16_t module_type);
ice_status ice_read_pba_text(ice_hw *hw, uint8_t *pba_num, uint32_t pba_num_size);
ice_status ice_read_orom_version(ice_hw *hw);
ice_status ice_read_netlist_version(ice_hw *hw);
