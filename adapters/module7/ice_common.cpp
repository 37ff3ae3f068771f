// ice_init_hw and what it needs: MAC type, resets, fixed registers, the
// firmware log switch, burst size, and the port records.
#include "adapters/module7/ice_common.h"

#include <string.h>

#include "adapters/module7/ice_boards.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_flex_pipe.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "adapters/module7/ice_sched.h"
#include "adapters/module7/ice_switch.h"

namespace {

// Takes the E810 hardware block from bare PCI IDs to a working state and takes it down again if a
// step fails. ice_init_hw runs the sequence: identify the part, reset it, start the admin queues,
// read NVM and capabilities, then build port records, scheduler trees and switch data. Each stage
// leaves its results in ice_hw for the next, so the order matters. Once the reset is done, a fatal
// error goes through CleanUp with the level reached so far. The reset functions poll registers
// until the device reports that it has finished.
constexpr uint16_t kVendorId = 0x8086;

// Whether ice_init_hw leaves the admin queue to the NAL module: devices whose
// Tools queue has a PCI revision of its own and are opened in Tools mode.
bool QueuesLeftToModule(ice_hw *hw) { return hw->revision_id != 0 && hw->tools_queue_mode; }

// The levels are cumulative and must stay in this order, since CleanUp compares them with >=. Each
// one stands for what has been built by then: queues, port records, scheduler, switch data.
enum CleanupLevel { kLevelQ, kLevelP, kLevelS, kLevelF };

// Undoes the stages in reverse order of their construction and hands the status back, so a caller
// can clean up and return in one statement. Admin queues that belong to the module are left
// running.
ice_status CleanUp(ice_hw *hw, CleanupLevel level, ice_status status) {
  if (level >= kLevelF) ice_free_switch_info(hw);
  if (level >= kLevelS) ice_sched_release_all(hw);
  if (level >= kLevelP) ice_free_port_info(hw);
  if (!QueuesLeftToModule(hw)) ice_shutdown_all_ctrlq(hw);
  return status;
}

// Needs pi->hw to be set. The capability buffer is scratch space, freed before the status is
// checked so that the failure path releases it too.
ice_status ReadPortPhyAndLink(ice_port_info *pi) {
  ice_hw *hw = pi->hw;
  void *pcaps = ice_malloc(hw, ICE_PHY_CAPS_BUF_SIZE);
  if (!pcaps) return ICE_ERR_NO_MEMORY;
  ice_status status = ice_aq_read_phy_caps(pi, false, ICE_AQC_REPORT_TOPO_CAP, pcaps, nullptr);
  ice_free(hw, pcaps);
  if (status) return status;
  return ice_aq_read_link_info(pi, false, nullptr, nullptr);
}

}  // namespace

// Only a foreign vendor ID is an error. A device ID outside the table still succeeds, with
// mac_type ICE_MAC_UNKNOWN. The two board flags are set but not cleared here, so a value the
// caller set beforehand stays.
ice_status ice_set_mac_type(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_set_mac_type");
  if (hw->vendor_id != kVendorId) return ICE_ERR_DEVICE_NOT_SUPPORTED;
  hw->mac_type = ice_mac_type_of_device(hw->device_id);
  if (ice_board_has(hw->device_id, ICE_BOARD_SLOW)) hw->slow_mode = 1;
  if (ice_board_has(hw->device_id, ICE_BOARD_MULTI_LPORT)) hw->multi_lport = 1;
  ice_debug(hw, ICE_DBG_INIT, "mac_type: %d\n", hw->mac_type);
  return ICE_SUCCESS;
}

// Clearing the pointer makes a repeated call return at once.
void ice_free_port_info(ice_hw *hw) {
  if (!hw->port_info) return;
  ice_free(hw, hw->port_info);
  hw->port_info = nullptr;
  hw->num_port_records_allocated = 0;
}

ice_status ice_init_hw(ice_hw *hw) {
  ice_debug(hw, ICE_DBG_TRACE, "%s\n", "ice_init_hw");
  if (hw->multi_lport) hw->lport_field = 0;

  ice_status status = ice_set_mac_type(hw);
  if (status) return status;

  // Three bits give a function number from 0 to 7, which a single-port board also uses as the
  // lport of its only port record.
  hw->pf_id = (uint8_t)(rd32(hw, 0x9E880) & 7);

  // Boards with several logical ports take the core reset; the others reset only their own
  // function.
  if (!hw->skip_reset) {
    status = ice_trigger_reset(hw, hw->multi_lport ? ICE_RESET_CORER : ICE_RESET_PFR);
    if (status) return status;
  }

  if (!hw->tools_queue_mode) {
    // The top two bits of the register select the counts: a value of 3 gives 4 and 8, the other
    // values give 2 and 4.
    uint32_t v = rd32(hw, 0xB820C) >> 30;
    hw->port_count_a = v == 3 ? 4 : 2;
    hw->port_count_b = v == 3 ? 8 : 4;
  }
  hw->pf_field = 0x00FF;

  // When the queues are left to the module, the admin commands further down run on the queues it
  // has set up.
  if (!QueuesLeftToModule(hw)) {
    status = ice_init_all_ctrlq(hw);
    if (status) return CleanUp(hw, kLevelQ, status);
  }

  status = ice_init_nvm(hw);
  if (status) return CleanUp(hw, kLevelQ, status);

  uint16_t nvm_ver = 0;
  // A nonzero result means the read failed. The version only decides about the log switch, so that
  // is logged and bring-up continues.
  if (ice_read_sr_word_locked(hw, ICE_SR_NVM_VER_2A, &nvm_ver)) {
    ice_debug(hw, ICE_DBG_INIT, "Failed to read NVM version.\n");
  } else {
    // The top four bits are the major number and the low byte the minor; bits 8 to 11 are ignored.
    // So 0x6077 and 0x7005 turn the UART log off, while 0x6076 and 0x7006 leave it alone.
    uint8_t hi = (uint8_t)(nvm_ver >> 12), lo = (uint8_t)(nvm_ver & 0xFF);
    if ((hi == 6 && lo > 0x76) || (hi == 7 && lo < 6)) {
      if (ice_fwlog_uart_disable(hw)) ice_debug(hw, ICE_DBG_INIT, "Failed to disable FW UART logs.\n");
    }
  }

  if (!hw->tools_queue_mode) ice_aq_cmd_0110(hw);

  // This early success leaves the queues up but creates no port records, scheduler trees or switch
  // data.
  if (hw->nvm_only_init) return ICE_SUCCESS;

  status = ice_read_caps(hw);
  if (status) return CleanUp(hw, kLevelQ, status);

  // The count comes from capability 0x0072. Zero is accepted on a single-port board, which does
  // not take its number of records from it.
  if (hw->multi_lport && hw->num_lports == 0) {
    ice_debug(hw, ICE_DBG_INIT, "did not get number of ports from firmware\n");
    return CleanUp(hw, kLevelQ, ICE_ERR_CFG);
  }

  // Must follow ice_read_caps, which overwrites ena_lports. Bit 20 lies just above the 20 port
  // bits that the capability parser groups, and num_ports counts one port more than the firmware
  // named: 8 becomes 9.
  hw->ena_lports |= 1u << 20;
  hw->num_ports = (uint8_t)(hw->num_lports + 1);

  // A multi-port board gets a record for every possible port, so that the index is the lport
  // number even when some ports are disabled.
  uint8_t records = hw->multi_lport ? ICE_MAX_PORTS : 1;
  hw->port_info = (ice_port_info *)ice_calloc(hw, records, sizeof(ice_port_info));
  if (!hw->port_info) return CleanUp(hw, kLevelQ, ICE_ERR_NO_MEMORY);
  hw->num_port_records_allocated = records;
  for (uint8_t i = 0; i < records; i++) {
    ice_port_info *pi = &hw->port_info[i];
    pi->lport = hw->multi_lport ? i : hw->pf_id;
    for (int l = 0; l < ICE_MAX_RL_PROFILE_LISTS; l++) ice_list_init(&pi->rl_prof_list[l]);
    if (!hw->multi_lport || (hw->ena_lports & (1u << i))) pi->hw = hw;
  }

  if (hw->full_init) {
    status = ice_get_initial_sw_cfg(hw);
    if (status) return CleanUp(hw, kLevelP, status);
  }

  hw->single_lport = hw->multi_lport ? 0 : 1;

  if (hw->full_init) {
    status = ice_sched_read_layer_info(hw);
    if (status) {
      ice_debug(hw, ICE_DBG_SCHED, "Failed to get scheduler allocated resources\n");
      return CleanUp(hw, kLevelP, status);
    }
    ice_sched_read_psm_clock(hw);
  }

  if (hw->multi_lport) {
    for (uint8_t i = 0; i < ICE_MAX_PORTS && i < hw->num_port_records_allocated; i++) {
      if (!(hw->ena_lports & (1u << i))) continue;
      ice_port_info *pi = &hw->port_info[i];
      status = ice_sched_build_port_tree(pi);
      if (status) return CleanUp(hw, kLevelS, status);
      if (!(pi->flags & ICE_PORT_FLAG_SKIP_PHY)) {
        status = ReadPortPhyAndLink(pi);
        if (status) return CleanUp(hw, kLevelS, status);
      }
    }
  }

  status = ice_sched_build_port_tree(&hw->port_info[0]);
  if (status) return CleanUp(hw, kLevelS, status);

  if (!hw->slow_mode) {
    hw->port_info[0].hw = hw;
    status = ReadPortPhyAndLink(&hw->port_info[0]);
    if (status) return CleanUp(hw, kLevelS, status);
  }

  if (hw->full_init && hw->sw_entry_point_layer == 0) {
    ice_debug(hw, ICE_DBG_SCHED, "invalid sw entry point\n");
    return CleanUp(hw, kLevelS, ICE_ERR_CFG);
  }

  ice_list_init(&hw->agg_list);

  // A value set beforehand is kept. The default of 15360 bytes is encoded as 240 units of 64
  // bytes.
  if (!hw->max_burst_size) ice_set_burst_size(hw, 15360);

  hw->switch_info = (ice_switch_info *)ice_malloc(hw, sizeof(ice_switch_info));
  if (!hw->switch_info) return CleanUp(hw, kLevelS, ICE_ERR_NO_MEMORY);
  ice_list_init(&hw->switch_info->vsi_list_map_head);
  status = ice_init_switch_recipes(hw, &hw->switch_info->recp_list);
  if (status) {
    // CleanUp at kLevelS does not touch the switch data, so the block is released here and its
    // pointer cleared. Later failures use kLevelF instead.
    ice_free(hw, hw->switch_info);
    hw->switch_info = nullptr;
    return CleanUp(hw, kLevelS, status);
  }

  ice_init_fixed_regs(hw);

  if (hw->slow_mode && hw->multi_lport) {
    for (uint8_t i = 0; i < ICE_MAX_PORTS && i < hw->num_port_records_allocated; i++) {
      if (!(hw->ena_lports & (1u << i))) continue;
      // The last byte is the port index plus one, which keeps the ports' addresses distinct: port
      // 0 ends in 01, port 3 in 04.
      const uint8_t fixed[6] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, (uint8_t)(i + 1)};
      memcpy(hw->port_info[i].mac_lan_addr, fixed, 6);
      memcpy(hw->port_info[i].mac_perm_addr, fixed, 6);
    }
  }
  uint16_t mac_buf_len = hw->multi_lport ? 176 : 16;
  void *mac_buf = ice_malloc(hw, mac_buf_len);
  if (!mac_buf) return CleanUp(hw, kLevelF, ICE_ERR_NO_MEMORY);
  status = ice_aq_read_mac_addrs(hw, mac_buf, mac_buf_len, nullptr);
  ice_free(hw, mac_buf);
  if (status) return CleanUp(hw, kLevelF, status);

  if (hw->multi_lport && hw->full_init) {
    status = ice_aq_cmd_0603(hw, 0x25FC, nullptr);
    if (status) return CleanUp(hw, kLevelF, status);
  }

  status = ice_alloc_pipe_tables(hw);
  if (status) return CleanUp(hw, kLevelF, status);
  return ICE_SUCCESS;
}

// The core, global and EMP resets each set one bit in a shared register and then wait for the
// device-wide reset to finish. The function reset has its own register and wait. An unknown
// request returns before any register is written.
ice_status ice_trigger_reset(ice_hw *hw, uint32_t request) {
  uint32_t bit;
  switch (request) {
    case ICE_RESET_CORER:
      ice_debug(hw, ICE_DBG_INIT, "CoreR requested\n");
      bit = 0x1;
      break;
    case ICE_RESET_GLOBR:
      ice_debug(hw, ICE_DBG_INIT, "GlobalR requested\n");
      bit = 0x2;
      break;
    case ICE_RESET_EMPR:
      ice_debug(hw, ICE_DBG_INIT, "EMP Reset requested\n");
      bit = 0x4;
      break;
    case ICE_RESET_PFR:
      return ice_reset_pf(hw);
    default:
      return ICE_ERR_PARAM;
  }
  // The other bits of the register are kept. The read that follows pushes the posted write out to
  // the device before the waiting starts.
  wr32(hw, 0xB8190, rd32(hw, 0xB8190) | bit);
  (void)rd32(hw, 0xB612C);
  return ice_wait_reset_done(hw);
}

ice_status ice_wait_reset_done(ice_hw *hw) {
  // The register's low six bits extend the wait, which runs in steps of 100 ms: a field of 20
  // gives 30 polls, about 3 seconds.
  uint32_t delay = (rd32(hw, 0xB8180) & 0x3F) + 10;
  bool done = false;
  for (uint32_t i = 0; i < delay; i++) {
    ice_msec_delay(hw, 100);
    if ((rd32(hw, 0xB8188) & 3) == 0) {
      done = true;
      break;
    }
  }
  if (!done) {
    ice_debug(hw, ICE_DBG_INIT, "Global reset polling failed to complete.\n");
    return ICE_ERR_RESET_FAILED;
  }
  uint32_t value = 0;
  for (uint32_t count = 0; count < 2000000; count++) {
    // The second stage needs every bit of the mask; a partial value such as 0x13B keeps the loop
    // going.
    value = rd32(hw, 0xB6008) & 0x33B;
    if (value == 0x33B) {
      ice_debug(hw, ICE_DBG_INIT, "Global reset processes done. %d\n", count);
      return ICE_SUCCESS;
    }
    ice_msec_delay(hw, 100);
  }
  ice_debug(hw, ICE_DBG_INIT, "Wait for Reset Done timed out. GLNVM_ULD = 0x%x\n", value);
  return ICE_ERR_RESET_FAILED;
}

ice_status ice_reset_pf(ice_hw *hw) {
  // If a device-wide reset is running or its done bits are not all set, this waits for that one
  // and requests no function reset of its own.
  if ((rd32(hw, 0xB8188) & 3) != 0 || (rd32(hw, 0xB6008) & 0x33B) != 0x33B) return ice_wait_reset_done(hw);
  wr32(hw, 0x91000, rd32(hw, 0x91000) | 1);
  for (uint32_t i = 0; i < 2000000; i++) {
    // The device clears the request bit when the function reset is complete.
    if ((rd32(hw, 0x91000) & 1) == 0) return ICE_SUCCESS;
    ice_msec_delay(hw, 1);
  }
  ice_debug(hw, ICE_DBG_INIT, "PF reset polling failed to complete.\n");
  return ICE_ERR_RESET_FAILED;
}

void ice_init_fixed_regs(ice_hw *hw) {
  if (hw->slow_mode && hw->full_init) {
    wr32(hw, 0x994E0, 0x101);
    wr32(hw, 0x994E4, 0x101);
  }
  if (hw->full_init) {
    // Clears bit 13 and sets bits 7 to 12, leaving the rest of the register as it was.
    wr32(hw, 0xFC0B8, (rd32(hw, 0xFC0B8) & ~0x2000u) | 0x1F80);
    wr32(hw, 0x2D2D68, 0x10200400);
    wr32(hw, 0x2D2DA8, 8);
  }
  if (!hw->tools_queue_mode) {
    if (hw->multi_lport) {
      wr32(hw, 0x2300F8, 0x80000001);
      wr32(hw, 0x2300FC, 0x80000002);
    }
    // Clears bits 6 to 9 and 18 to 20, sets bits 4, 5, 16 and 17, and keeps the others.
    wr32(hw, 0x52054, (rd32(hw, 0x52054) & ~0x1C03C0u) | 0x30030);
  }
}

ice_status ice_fwlog_uart_disable(ice_hw *hw) {
  void *buf = ice_malloc(hw, 56);
  if (!buf) return ICE_ERR_NO_MEMORY;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_fw_logs_query);
  desc.flags |= ICE_AQ_FLAG_BUF;
  ice_status status = ice_aq_submit(hw, &desc, buf, 56, nullptr);
  // The change is sent only if the query succeeded and its answer has bit 1 of byte 16 set;
  // otherwise the query's status is returned. The descriptor is filled afresh so that nothing of
  // the answer goes into the second command.
  if (!status && (ice_desc_u8(&desc, 16) & 0x2)) {
    ice_fill_default_direct_desc(&desc, ice_aqc_opc_fw_logs_config);
    ice_desc_set_u8(&desc, 18, 0x02);
    status = ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
  }
  ice_free(hw, buf);
  return status;
}

// Encodes the size in units of 64 bytes or, for larger values, in units of 1024 bytes marked by
// bit 11. Sizes are rounded to the nearest unit: 100 becomes 128 bytes, encoded as 2. A size out
// of range leaves max_burst_size unchanged.
ice_status ice_set_burst_size(ice_hw *hw, uint32_t bytes) {
  if (bytes < 64 || bytes > 0x1FFC00) return ICE_ERR_PARAM;
  uint32_t r = bytes - bytes % 64;
  if (bytes % 64 >= 32) r += 64;
  uint16_t encoded;
  // 0x1FFC0 is 2047 units of 64 bytes, the most that fits below bit 11. Above it, 200000 bytes
  // round to 195 units of 1024, encoded as 0x8C3.
  if (r > 0x1FFC0) {
    uint32_t k = bytes - bytes % 1024;
    if (bytes % 1024 > 511) k += 1024;
    if (k > 0x1FFC00) k = 0x1FFC00;
    encoded = (uint16_t)((k >> 10) | 0x800);
  } else {
    encoded = (uint16_t)(r / 64);
  }
  hw->max_burst_size = encoded;
  return ICE_SUCCESS;
}

ice_status ice_aq_set_pf_context(ice_hw *hw, uint8_t value, ice_sq_cd *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_set_pf_context);
  ice_desc_set_u8(&desc, 16, value);
  return ice_aq_submit(hw, &desc, nullptr, 0, cd);
}

void ice_aq_cmd_0110(ice_hw *hw) {
  // Does nothing when the admin queue was never set up or is not alive. The command's status is
  // dropped below, so bring-up does not depend on it.
  if (!hw->adminq.sq.count || !ice_check_sq_alive(hw, &hw->adminq)) return;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_0110);
  ice_desc_set_u8(&desc, 16, 2);
  (void)ice_aq_submit(hw, &desc, nullptr, 0, nullptr);
}
