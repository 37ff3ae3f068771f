// Generic MAC operations of the 1-gigabit hardware code: the defaults of the
// MAC and mailbox tables, the LAN function, the MAC address from the
// receive-address registers, and the SWSM hardware semaphore that guards
// SW_FW_SYNC.
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Pause between two SWSM reads; with the try count from SemaphoreTries it sets the length of each
// semaphore wait.
constexpr uint32_t kSemaphoreStepUs = 50;

bool e1000_null_mng_mode(e1000_hw *) {
  DEBUGFUNC("e1000_null_mng_mode");
  return false;
}

void e1000_null_mac_generic(e1000_hw *) { DEBUGFUNC("e1000_null_mac_generic"); }

// The two output values are not written, so a caller must initialise them before the call.
int32_t e1000_null_link_info(e1000_hw *, uint16_t *, uint16_t *) {
  DEBUGFUNC("e1000_null_link_info");
  return E1000_SUCCESS;
}

void e1000_null_update_mc(e1000_hw *, uint8_t *, uint32_t) { DEBUGFUNC("e1000_null_update_mc"); }

void e1000_null_write_vfta(e1000_hw *, uint32_t, uint32_t) { DEBUGFUNC("e1000_null_write_vfta"); }

int32_t e1000_null_set_obff_timer(e1000_hw *, uint32_t) {
  DEBUGFUNC("e1000_null_set_obff_timer");
  return E1000_SUCCESS;
}

// No mailbox memory is reached: nothing is moved, and a success would claim
// words that never went through.
int32_t e1000_null_mbx_transact(e1000_hw *, uint32_t *, uint16_t, uint16_t) {
  DEBUGFUNC("e1000_null_mbx_transact");
  return E1000_ERR_CONFIG;
}

// Success means "flag present". With the default table a posted read therefore passes the check
// and then fails in e1000_null_mbx_transact, so the caller still sees an error.
int32_t e1000_null_mbx_check_for_flag(e1000_hw *, uint16_t) {
  DEBUGFUNC("e1000_null_mbx_check_for_flag");
  return E1000_SUCCESS;
}

// The wait grows with the NVM size: 1023 words give 1024 tries, about 51 ms at 50 us each. A size
// of zero still gives one try.
uint32_t SemaphoreTries(const e1000_hw *hw) { return static_cast<uint32_t>(hw->nvm.word_size) + 1; }

}  // namespace

int32_t e1000_null_ops_generic(e1000_hw *) {
  DEBUGFUNC("e1000_null_ops_generic");
  return E1000_SUCCESS;
}

// Gives the entries set here a callable default, so that callers need no null test for them. It
// overwrites what the table held, so device-specific functions have to be stored after this call.
void e1000_init_mac_ops_generic(e1000_hw *hw) {
  e1000_mac_ops *mac = &hw->mac.ops;
  DEBUGFUNC("e1000_init_mac_ops_generic");
  mac->init_params = e1000_null_ops_generic;
  mac->init_hw = e1000_null_ops_generic;
  mac->reset_hw = e1000_null_ops_generic;
  mac->setup_physical_interface = e1000_null_ops_generic;
  mac->get_bus_info = e1000_null_ops_generic;
  // Some defaults do real work: this one, the MAC address functions, the collision distance,
  // rar_set and the MDI check. The others report success or do nothing.
  mac->set_lan_id = e1000_set_lan_id_multi_port_pcie;
  mac->read_mac_addr = e1000_read_mac_addr_generic;
  mac->config_collision_dist = e1000_config_collision_dist_generic;
  mac->get_link_up_info = e1000_null_link_info;
  mac->check_for_link = e1000_null_ops_generic;
  mac->set_obff_timer = e1000_null_set_obff_timer;
  mac->check_mng_mode = e1000_null_mng_mode;
  mac->cleanup_led = e1000_null_ops_generic;
  mac->setup_led = e1000_null_ops_generic;
  mac->blink_led = e1000_null_ops_generic;
  mac->led_on = e1000_null_ops_generic;
  mac->led_off = e1000_null_ops_generic;
  mac->update_mc_addr_list = e1000_null_update_mc;
  mac->clear_hw_cntrs = e1000_null_mac_generic;
  mac->clear_vfta = e1000_null_mac_generic;
  mac->write_vfta = e1000_null_write_vfta;
  mac->rar_set = e1000_rar_set_generic;
  mac->validate_mdi_setting = e1000_validate_mdi_setting_generic;
  mac->get_mac_addr = e1000_get_mac_addr_generic;
  // Success from this default does not mean that a link was set up.
  mac->setup_link = e1000_null_ops_generic;
}

void e1000_init_mbx_ops_generic(e1000_hw *hw) {
  e1000_mbx_ops *mbx = &hw->mbx.ops;
  mbx->init_params = e1000_null_ops_generic;
  mbx->read = e1000_null_mbx_transact;
  mbx->write = e1000_null_mbx_transact;
  mbx->check_for_msg = e1000_null_mbx_check_for_flag;
  mbx->check_for_ack = e1000_null_mbx_check_for_flag;
  mbx->check_for_rst = e1000_null_mbx_check_for_flag;
  // The posted functions go through the table's own read, write and check entries, so replacing
  // those entries is enough to make the posted transfers work.
  mbx->read_posted = e1000_read_posted_mbx;
  mbx->write_posted = e1000_write_posted_mbx;
}

void e1000_set_lan_id_multi_port_pcie(e1000_hw *hw) {
  const uint32_t status = E1000_READ_REG(hw, E1000_STATUS);
  // The port number selects per-port data elsewhere, such as the NVM offsets for flow control and
  // the alternate address, so it has to be set before those reads.
  hw->bus.func = static_cast<uint16_t>((status & E1000_STATUS_FUNC_MASK) >> E1000_STATUS_FUNC_SHIFT);
}

void e1000_set_lan_id_single_port(e1000_hw *hw) { hw->bus.func = 0; }

int32_t e1000_get_bus_info_pcie_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_bus_info_pcie_generic");
  // e1000_disable_pcie_master_generic and e1000_set_pcie_no_snoop_generic do nothing unless this
  // type is set, so the bus information must be collected before they are called.
  hw->bus.type = e1000_bus_type_pci_express;
  // The family's capability read always fails, so speed and width stay
  // unknown.
  hw->bus.speed = 0;
  hw->bus.width = 0;
  // Called through the table so that a single-port device can install e1000_set_lan_id_single_port
  // instead.
  hw->mac.ops.set_lan_id(hw);
  return E1000_SUCCESS;
}

namespace {

// Returns true at the first read that finds SMBI clear, and false after all tries. It only reads;
// giving the semaphore back is left to e1000_put_hw_semaphore_generic.
bool e1000_poll_smbi_clear(e1000_hw *hw, uint32_t tries) {
  for (uint32_t i = 0; i < tries; i++) {
    if (!(E1000_READ_REG(hw, E1000_SWSM) & E1000_SWSM_SMBI)) return true;
    usec_delay(kSemaphoreStepUs);
  }
  return false;
}

bool e1000_take_swesmbi(e1000_hw *hw, uint32_t tries) {
  for (uint32_t i = 0; i < tries; i++) {
    // The request counts only if the bit reads back as set. Otherwise the write did not take, and
    // it is repeated after a pause.
    E1000_WRITE_REG(hw, E1000_SWSM, E1000_READ_REG(hw, E1000_SWSM) | E1000_SWSM_SWESMBI);
    if (E1000_READ_REG(hw, E1000_SWSM) & E1000_SWSM_SWESMBI) return true;
    usec_delay(kSemaphoreStepUs);
  }
  // SMBI was obtained before this stage, so a failure has to give back both bits or later callers
  // would find SMBI set.
  e1000_put_hw_semaphore_generic(hw);
  return false;
}

}  // namespace

// Takes the semaphore in two stages, SMBI first and then SWESMBI. After success the caller owns
// both and must call e1000_put_hw_semaphore_generic; after an error it owns neither and must not
// touch what the semaphore guards.
int32_t e1000_take_hw_semaphore(e1000_hw *hw, bool clear_left_over, const char *caller) {
  const uint32_t tries = SemaphoreTries(hw);
  bool clear = e1000_poll_smbi_clear(hw, tries);
  // Three conditions must hold: the wait ran out, the caller allows clearing, and this adapter has
  // not used its one attempt.
  if (!clear && clear_left_over && hw->dev_spec.clear_semaphore_once) {
    // A semaphore left behind by a driver that did not give it back is
    // cleared once per adapter.
    hw->dev_spec.clear_semaphore_once = false;
    e1000_put_hw_semaphore_generic(hw);
    // The second wait gets the full number of tries again, so a stuck semaphore can double the
    // time spent in this stage.
    clear = e1000_poll_smbi_clear(hw, tries);
  }
  if (!clear) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: Driver can't access device - SMBI bit is set.\n", caller);
    // Nothing is given back here, because the bits belong to another holder.
    return E1000_ERR_NVM;
  }
  if (!e1000_take_swesmbi(hw, tries)) {
    NalDebugPrint(E1000_DEBUG_ERROR, "%s: Driver can't access the NVM\n", caller);
    return E1000_ERR_NVM;
  }
  return E1000_SUCCESS;
}

int32_t e1000_get_hw_semaphore_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_hw_semaphore_generic");
  // Never clears a left-over semaphore: a set SMBI simply times out as E1000_ERR_NVM.
  return e1000_take_hw_semaphore(hw, false, __func__);
}

void e1000_put_hw_semaphore_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_put_hw_semaphore_generic");
  // Both bits go in one write and the rest of SWSM is kept. No ownership test is made, so this
  // must be called only by the holder or to clear a left-over.
  E1000_WRITE_REG(hw, E1000_SWSM, E1000_READ_REG(hw, E1000_SWSM) & ~(E1000_SWSM_SMBI | E1000_SWSM_SWESMBI));
}

int32_t e1000_read_mac_addr_generic(e1000_hw *hw) {
  const uint32_t ral = E1000_READ_REG(hw, E1000_RAL0);
  const uint32_t rah = E1000_READ_REG(hw, E1000_RAH0);
  // The lowest byte of the register is the first byte of the address: 0x33221100 yields 00 11 22
  // 33.
  for (int i = 0; i < 4; i++) hw->mac.perm_addr[i] = static_cast<uint8_t>(ral >> (8 * i));
  // Only the low 16 bits of RAH0 belong to the address; flags above them, such as the valid bit,
  // are dropped.
  for (int i = 0; i < 2; i++) hw->mac.perm_addr[i + 4] = static_cast<uint8_t>(rah >> (8 * i));
  // The working address is overwritten too, so a locally chosen address must be set after this
  // call.
  memcpy(hw->mac.addr, hw->mac.perm_addr, sizeof(hw->mac.addr));
  return E1000_SUCCESS;
}

int e1000_rar_set_generic(e1000_hw *hw, uint8_t *addr, uint32_t index) {
  DEBUGFUNC("e1000_rar_set_generic");
  // Packs the first byte lowest, the reverse of e1000_read_mac_addr_generic: 00 11 22 33 44 55
  // becomes low 0x33221100 and high 0x5544 before the valid bit is added.
  const uint32_t low =
      (uint32_t)addr[0] | ((uint32_t)addr[1] << 8) | ((uint32_t)addr[2] << 16) | ((uint32_t)addr[3] << 24);
  uint32_t high = (uint32_t)addr[4] | ((uint32_t)addr[5] << 8);
  // An all-zero address is written without the valid bit.
  if (low || high) high |= E1000_RAH_AV;
  const uint32_t base = E1000_RAL(index);
  // The low half is flushed out before the high half, because the high half carries the valid bit
  // that completes the entry.
  E1000_WRITE_REG(hw, base, low);
  E1000_WRITE_FLUSH(hw);
  E1000_WRITE_REG(hw, base + 4, high);
  E1000_WRITE_FLUSH(hw);
  return E1000_SUCCESS;
}

// Reads the registers directly, so it returns what the filter holds now; hw->mac.addr and
// perm_addr are neither used nor changed.
void e1000_get_mac_addr_generic(e1000_hw *hw, uint8_t *addr) {
  const uint32_t ral = E1000_READ_REG(hw, E1000_RAL0);
  const uint32_t rah = E1000_READ_REG(hw, E1000_RAH0);
  for (int i = 0; i < 4; i++) addr[i] = static_cast<uint8_t>(ral >> (8 * i));
  for (int i = 0; i < 2; i++) addr[i + 4] = static_cast<uint8_t>(rah >> (8 * i));
}

// ---- posted mailbox transfers: wait for the message (or its acknowledge),
// then move it.
int32_t e1000_read_posted_mbx(e1000_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  DEBUGFUNC("e1000_read_posted_mbx");
  // Both entries are needed; a missing one is reported before the mailbox is touched.
  if (!hw->mbx.ops.read || !hw->mbx.ops.check_for_msg) return E1000_ERR_CONFIG;
  const int32_t ret = hw->mbx.ops.check_for_msg(hw, mbx_id);
  // An error from the check is passed on and the read is skipped, so msg is not filled.
  return ret ? ret : hw->mbx.ops.read(hw, msg, size, mbx_id);
}

int32_t e1000_write_posted_mbx(e1000_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  DEBUGFUNC("e1000_write_posted_mbx");
  if (!hw->mbx.ops.write || !hw->mbx.ops.check_for_ack) return E1000_ERR_CONFIG;
  const int32_t ret = hw->mbx.ops.write(hw, msg, size, mbx_id);
  // The order is the reverse of the read: first the message, then its acknowledge. An error can
  // therefore come after the message was already written.
  return ret ? ret : hw->mbx.ops.check_for_ack(hw, mbx_id);
}

// ---- bus information and LAN function -----------------------------------------

int32_t e1000_get_bus_info_pci_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_bus_info_pci_generic");
  e1000_bus_info *bus = &hw->bus;
  const uint32_t status = E1000_READ_REG(hw, E1000_STATUS);
  bus->type = (status & E1000_STATUS_PCIX_MODE) ? e1000_bus_type_pcix : e1000_bus_type_pci;
  if (bus->type == e1000_bus_type_pcix) {
    // The field is compared in place, without shifting: 0x4000 gives 3 and 0x8000 gives 5. The
    // remaining field value takes the default.
    switch (status & E1000_STATUS_PCIX_SPEED) {
      case 0x0000:
        bus->speed = 2;
        break;
      case 0x4000:
        bus->speed = 3;
        break;
      case 0x8000:
        bus->speed = 5;
        break;
      default:
        bus->speed = 8;
        break;
    }
  } else {
    bus->speed = (status & E1000_STATUS_PCI66) ? 2 : 1;
  }
  bus->width = (status & E1000_STATUS_BUS64) ? 10 : 9;
  hw->mac.ops.set_lan_id(hw);
  return E1000_SUCCESS;
}

void e1000_set_lan_id_multi_port_pci(e1000_hw *hw) {
  uint16_t header = 0;
  e1000_read_pci_cfg(hw, 0x0E, &header);
  if (header & 0x8000) {
    const uint32_t status = E1000_READ_REG(hw, E1000_STATUS);
    hw->bus.func = static_cast<uint16_t>((status & E1000_STATUS_FUNC_MASK) >> E1000_STATUS_FUNC_SHIFT);
  } else {
    hw->bus.func = 0;
  }
}

// ---- VLAN filter, receive addresses, multicast ------------------------------------

void e1000_clear_vfta_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_clear_vfta_generic");
  for (uint32_t i = 0; i < E1000_VFTA_ENTRIES; i++) {
    // The entries are 32-bit registers, hence the step of 4 bytes. Each write is flushed before
    // the next.
    E1000_WRITE_REG(hw, E1000_VFTA + 4 * i, 0);
    E1000_WRITE_FLUSH(hw);
  }
}

void e1000_write_vfta_generic(e1000_hw *hw, uint32_t offset, uint32_t value) {
  DEBUGFUNC("e1000_write_vfta_generic");
  // offset counts table entries, not bytes: entry 3 lies 12 bytes after E1000_VFTA. It must stay
  // below E1000_VFTA_ENTRIES.
  E1000_WRITE_REG(hw, E1000_VFTA + 4 * offset, value);
  E1000_WRITE_FLUSH(hw);
}

void e1000_init_rx_addrs_generic(e1000_hw *hw, uint16_t rar_count) {
  DEBUGFUNC("e1000_init_rx_addrs_generic");
  DEBUGOUT("Programming MAC Address into RAR[0]\n");
  // hw->mac.addr must already hold the port's address, for example from
  // e1000_read_mac_addr_generic.
  hw->mac.ops.rar_set(hw, hw->mac.addr, 0);
  DEBUGOUT("Clearing RAR[1-%u]\n", rar_count - 1);
  uint8_t zero[6] = {};
  // An all-zero address makes e1000_rar_set_generic leave out the valid bit, which switches the
  // entry off. With a count of 1 the loop does not run.
  for (uint32_t i = 1; i < rar_count; i++) hw->mac.ops.rar_set(hw, zero, i);
}

int32_t e1000_check_alt_mac_addr_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_check_alt_mac_addr_generic");
  uint16_t word = 0;
  int32_t ret = hw->nvm.ops.read(hw, NVM_COMPAT, 1, &word);
  if (ret) return ret;
  const int32_t type = hw->mac.type;
  // The range test depends on the order of the type values: each type from e1000_82574 to
  // e1000_82576 takes part. Other types leave with success and keep their address.
  if (!(type == e1000_82571 || type == e1000_82571_2 || (type >= e1000_82574 && type <= e1000_82576)))
    return E1000_SUCCESS;
  uint16_t pointer = 0;
  ret = hw->nvm.ops.read(hw, NVM_ALT_MAC_ADDR_PTR, 1, &pointer);
  if (ret) {
    DEBUGOUT("NVM Read Error\n");
    return ret;
  }
  // Both values mean that no alternate address is stored, which is a normal case and not an error.
  if (pointer == 0 || pointer == 0xFFFF) return E1000_SUCCESS;
  // Each port's address takes three 16-bit words, so function 1 starts 3 words further on and
  // function 2 starts 6.
  pointer = static_cast<uint16_t>(pointer + 3 * hw->bus.func);
  uint8_t alt[6];
  for (uint16_t i = 0; i < 3; i++) {
    uint16_t data = 0;
    ret = hw->nvm.ops.read(hw, static_cast<uint16_t>(pointer + i), 1, &data);
    if (ret) {
      DEBUGOUT("NVM Read Error\n");
      return ret;
    }
    // Each word holds two address bytes, the earlier one in its low half: 0x2211 gives 11 22.
    alt[2 * i] = static_cast<uint8_t>(data);
    alt[2 * i + 1] = static_cast<uint8_t>(data >> 8);
  }
  // The lowest bit of the first byte marks a multicast address, which cannot be a station's own.
  if (alt[0] & 0x01) {
    DEBUGOUT("Ignoring Alternate Mac Address with MC bit set\n");
    return E1000_SUCCESS;
  }
  // Only receive-address register 0 changes, not hw->mac.addr. e1000_read_mac_addr_generic has to
  // run afterwards for the driver's copy to pick it up.
  hw->mac.ops.rar_set(hw, alt, 0);
  return E1000_SUCCESS;
}

uint32_t e1000_hash_mc_addr_generic(e1000_hw *hw, uint8_t *mc_addr) {
  DEBUGFUNC("e1000_hash_mc_addr_generic");
  // One bit per table position: 128 registers give 4096 bits and a mask of 0xFFF. The mask is
  // gapless only if the register count is a power of two.
  const uint32_t hash_mask = (uint32_t)hw->mac.mta_reg_count * 32 - 1;
  // Finds how many hash bits go beyond the last address byte: 0xFFF >> 4 is 0xFF, so 128 registers
  // give a shift of 4.
  uint8_t bit_shift = 0;
  while ((hash_mask >> bit_shift) > 0xFF) bit_shift++;
  // The filter type moves the window over the last two address bytes. With 128 registers the
  // shifts are 4, 5, 6 and 8; a larger table would push type 3 beyond 8 and make the right shift
  // below negative.
  switch (hw->mac.mc_filter_type) {
    case 1:
      bit_shift += 1;
      break;
    case 2:
      bit_shift += 2;
      break;
    case 3:
      bit_shift += 4;
      break;
    default:
      break;
  }
  // With a shift of 4, bytes 0x34 and 0x12 give 0x3 | 0x120 = 0x123. With type 3 they give 0x1234,
  // masked to 0x234.
  return hash_mask & (((uint32_t)mc_addr[4] >> (8 - bit_shift)) | ((uint32_t)mc_addr[5] << bit_shift));
}

void e1000_update_mc_addr_list_generic(e1000_hw *hw, uint8_t *mc_addr_list, uint32_t mc_addr_count) {
  DEBUGFUNC("e1000_update_mc_addr_list_generic");
  e1000_mac_info *mac = &hw->mac;
  // The table is rebuilt from nothing, so the list replaces the earlier one, and an empty list
  // clears every hash bit.
  for (uint32_t &entry : mac->mta_shadow) entry = 0;
  for (uint32_t i = 0; i < mc_addr_count; i++) {
    // The addresses lie packed, 6 bytes each with no gap.
    const uint32_t hash = e1000_hash_mc_addr_generic(hw, mc_addr_list + 6 * i);
    // The upper hash bits choose the register and the low five the bit: 0x123 selects register 9,
    // bit 3. Addresses with equal hashes share a bit.
    const uint32_t reg = (hash >> 5) & (mac->mta_reg_count - 1u);
    mac->mta_shadow[reg] |= 1u << (hash & 0x1F);
  }
  // The index is signed so that the countdown can end at -1. One flush after the loop covers all
  // the writes.
  for (int32_t i = mac->mta_reg_count - 1; i >= 0; i--) E1000_WRITE_REG(hw, E1000_MTA + 4 * i, mac->mta_shadow[i]);
  E1000_WRITE_FLUSH(hw);
}

// ---- PCI-X, counters, NVM auto-read ---------------------------------------------------

void e1000_pcix_mmrbc_workaround_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_pcix_mmrbc_workaround_generic");
  // Depends on the bus type having been stored by e1000_get_bus_info_pci_generic.
  if (hw->bus.type != e1000_bus_type_pcix) return;
  uint16_t cmd = 0, stat = 0;
  e1000_read_pci_cfg(hw, 0xE6, &cmd);
  e1000_read_pci_cfg(hw, 0xEA, &stat);
  uint16_t designed = static_cast<uint16_t>((stat & 0x60) >> 5);
  // The designed limit is capped at 2, so a current setting of 3 is lowered even if the device
  // states 3.
  if (designed > 2) designed = 2;
  const uint16_t current = static_cast<uint16_t>((cmd & 0xC) >> 2);
  // The setting is only lowered, never raised. With stat 0x20 the limit is 1; a cmd field of 0x8
  // means 2, so the field is rewritten as 0x4 and the other bits stay.
  if (current > designed) {
    cmd = static_cast<uint16_t>((cmd & ~0xC) | (designed << 2));
    e1000_write_pci_cfg(hw, 0xE6, &cmd);
  }
}

void e1000_clear_hw_cntrs_base_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_clear_hw_cntrs_base_generic");
  static constexpr uint32_t kCounters[] = {
      0x4000, 0x4008, 0x4010, 0x4014, 0x4018, 0x401C, 0x4020, 0x4028, 0x4030, 0x4038, 0x4040, 0x4048, 0x404C,
      0x4050, 0x4054, 0x4058, 0x4074, 0x4078, 0x407C, 0x4080, 0x4088, 0x408C, 0x4090, 0x4094, 0x40A0, 0x40A4,
      0x40A8, 0x40AC, 0x40B0, 0x40C0, 0x40C4, 0x40C8, 0x40CC, 0x40D0, 0x40D4, 0x40F0, 0x40F4};
  // These statistics registers clear when read, so the values are thrown away and the reads must
  // not be left out.
  for (uint32_t reg : kCounters) (void)E1000_READ_REG(hw, reg);
}

int32_t e1000_get_auto_rd_done_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_auto_rd_done_generic");
  // Ten looks 1 ms apart, so a stalled load is reported after about 10 ms.
  for (uint32_t i = 0; i < 10; i++) {
    if (E1000_READ_REG(hw, E1000_EECD) & E1000_EECD_AUTO_RD) return E1000_SUCCESS;
    msec_delay(1);
  }
  DEBUGOUT("Auto read by HW from NVM has not completed.\n");
  return E1000_ERR_RESET;
}

// ---- PCI Express master and no-snoop, MDI check, 8-bit registers ---------------------------

int32_t e1000_disable_pcie_master_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_disable_pcie_master_generic");
  if (hw->bus.type != e1000_bus_type_pci_express) return E1000_SUCCESS;
  // This only asks the device to stop issuing requests; those under way still have to finish,
  // which the loop waits for.
  E1000_WRITE_REG(hw, E1000_CTRL, E1000_READ_REG(hw, E1000_CTRL) | E1000_CTRL_GIO_MASTER_DISABLE);
  // 800 steps of 100 us give a limit of about 80 ms. After a timeout the disable bit stays set, so
  // only the wait failed, not the request.
  for (uint32_t i = 0; i < 800; i++) {
    if (!(E1000_READ_REG(hw, E1000_STATUS) & E1000_STATUS_GIO_MASTER_ENABLE)) return E1000_SUCCESS;
    usec_delay(100);
  }
  DEBUGOUT("Master requests are pending.\n");
  return E1000_ERR_MASTER_REQUESTS_PENDING;
}

void e1000_set_pcie_no_snoop_generic(e1000_hw *hw, uint32_t no_snoop) {
  DEBUGFUNC("e1000_set_pcie_no_snoop_generic");
  // A zero argument means "leave as is": it returns without clearing bits that are already set in
  // the register.
  if (hw->bus.type != e1000_bus_type_pci_express || !no_snoop) return;
  uint32_t gcr = E1000_READ_REG(hw, E1000_GCR);
  // Bits outside the no-snoop mask are dropped from the argument and kept in the register.
  gcr = (gcr & ~PCIE_NO_SNOOP_ALL) | (no_snoop & PCIE_NO_SNOOP_ALL);
  E1000_WRITE_REG(hw, E1000_GCR, gcr);
}

int32_t e1000_validate_mdi_setting_generic(e1000_hw *hw) {
  DEBUGFUNC("e1000_validate_mdi_setting_generic");
  if (!hw->mac.autoneg && (hw->phy.mdix == 0 || hw->phy.mdix == 3)) {
    DEBUGOUT("Invalid MDI setting detected\n");
    // The setting is corrected, yet the call still reports an error so that the caller learns of
    // the change; a repeated call then succeeds.
    hw->phy.mdix = 1;
    return E1000_ERR_CONFIG;
  }
  return E1000_SUCCESS;
}

int32_t e1000_validate_mdi_setting_crossover_generic(e1000_hw *) {
  DEBUGFUNC("e1000_validate_mdi_setting_crossover_generic");
  return E1000_SUCCESS;
}

int32_t e1000_write_8bit_ctrl_reg_generic(e1000_hw *hw, uint32_t reg, uint32_t offset, uint8_t data) {
  DEBUGFUNC("e1000_write_8bit_ctrl_reg_generic");
  // The register offset and the data byte share one 32-bit write. Since data is 8 bits wide, it
  // cannot spill over the offset above it.
  E1000_WRITE_REG(hw, reg, (offset << E1000_GEN_CTL_ADDRESS_SHIFT) | data);
  for (uint32_t i = 0; i < E1000_GEN_POLL_TIMEOUT_8BIT; i++) {
    // The wait comes first, so that the ready bit is not read immediately after the write.
    usec_delay(5);
    if (E1000_READ_REG(hw, reg) & E1000_GEN_CTL_READY) return E1000_SUCCESS;
  }
  DEBUGOUT("Reg %08x did not indicate ready\n", reg);
  // Giving up does not undo the write, so the target register may or may not have taken the value.
  return E1000_ERR_PHY;
}
