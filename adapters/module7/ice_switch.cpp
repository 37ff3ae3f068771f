// Switch recipes and the switch configuration of the ports.
#include "adapters/module7/ice_switch.h"

#include <string.h>

#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_osdep.h"

namespace {

// Keeps the switch bookkeeping that hangs off ice_hw: the recipe table, the VSI contexts indexed
// by handle, and the switch numbers in the port records. Lists are emptied from the head,
// unlinking each entry before freeing it. The port records must be allocated before the switch
// configuration is read, because the reader fills them in place and treats their number as a hard
// limit.
constexpr uint16_t kSwCfgBufSize = 4096;
constexpr int kSwCfgElemSize = 6;  // VSI/port number, switch ID, PF/VF number
constexpr uint16_t kElemTypePhysPort = 1;
constexpr uint16_t kElemTypeVsi = 3;

void FreeRuleList(ice_hw *hw, ice_list_entry *head, bool with_sub_alloc) {
  // A null next marks a head that was never initialised, as in zero-filled memory, so there is no
  // list to walk.
  if (!head->next) return;
  while (!ice_list_empty(head)) {
    ice_fltr_mgmt_list_entry *e = (ice_fltr_mgmt_list_entry *)head->next;
    ice_list_del(&e->list_entry);
    if (with_sub_alloc && e->sub_alloc) ice_free(hw, e->sub_alloc);
    ice_free(hw, e);
  }
}

void FreePlainList(ice_hw *hw, ice_list_entry *head) {
  if (!head->next) return;
  while (!ice_list_empty(head)) {
    ice_list_entry *e = head->next;
    ice_list_del(e);
    ice_free(hw, e);
  }
}

}  // namespace

ice_status ice_init_switch_recipes(ice_hw *hw, ice_sw_recipe **recp_list) {
  ice_sw_recipe *recps = (ice_sw_recipe *)ice_calloc(hw, ICE_MAX_NUM_RECIPES, sizeof(ice_sw_recipe));
  if (!recps) return ICE_ERR_NO_MEMORY;
  for (int i = 0; i < ICE_MAX_NUM_RECIPES; i++) {
    recps[i].idx = (uint8_t)i;
    ice_list_init(&recps[i].rg_list);
    ice_list_init(&recps[i].filt_rules);
    ice_list_init(&recps[i].filt_replay_rules);
  }
  *recp_list = recps;
  return ICE_SUCCESS;
}

// The heads stay initialised and empty afterwards, so the table can be reused and a repeated call
// finds nothing to free.
void ice_free_recipe_rules(ice_hw *hw, ice_switch_info *sw) {
  if (!sw || !sw->recp_list) return;
  for (int i = 0; i < ICE_MAX_NUM_RECIPES; i++) {
    ice_sw_recipe *r = &sw->recp_list[i];
    FreeRuleList(hw, &r->filt_rules, r->adv_rule);
  }
}

bool ice_is_vsi_valid(ice_hw *hw, uint16_t vsi_handle) { return vsi_handle < ICE_MAX_VSI && hw->vsi_ctx[vsi_handle]; }

ice_vsi_ctx *ice_get_vsi_ctx(ice_hw *hw, uint16_t vsi_handle) {
  return vsi_handle < ICE_MAX_VSI ? hw->vsi_ctx[vsi_handle] : nullptr;
}

ice_status ice_add_vsi_ctx(ice_hw *hw, uint16_t vsi_handle, uint16_t vsi_num) {
  if (vsi_handle >= ICE_MAX_VSI) return ICE_ERR_PARAM;
  if (hw->vsi_ctx[vsi_handle]) return ICE_ERR_ALREADY_EXISTS;
  ice_vsi_ctx *ctx = (ice_vsi_ctx *)ice_malloc(hw, sizeof(ice_vsi_ctx));
  if (!ctx) return ICE_ERR_NO_MEMORY;
  // Zeroing matters for teardown: ice_clear_vsi_ctx frees every non-null lan_q_ctx pointer.
  memset(ctx, 0, sizeof(*ctx));
  ctx->vsi_num = vsi_num;
  hw->vsi_ctx[vsi_handle] = ctx;
  return ICE_SUCCESS;
}

void ice_clear_vsi_ctx(ice_hw *hw, uint16_t vsi_handle) {
  ice_vsi_ctx *ctx = ice_get_vsi_ctx(hw, vsi_handle);
  if (!ctx) return;
  for (int tc = 0; tc < ICE_MAX_TRAFFIC_CLASS; tc++)
    if (ctx->lan_q_ctx[tc]) ice_free(hw, ctx->lan_q_ctx[tc]);
  ice_free(hw, ctx);
  // Clearing the slot lets ice_add_vsi_ctx use the handle again and makes a second clear do
  // nothing.
  hw->vsi_ctx[vsi_handle] = nullptr;
}

void ice_clear_all_vsi_ctx(ice_hw *hw) {
  for (uint16_t h = 0; h < ICE_MAX_VSI; h++) ice_clear_vsi_ctx(hw, h);
}

void ice_free_switch_info(ice_hw *hw) {
  // The contexts hang off hw rather than switch_info, so they are released even when switch_info
  // is null.
  ice_clear_all_vsi_ctx(hw);
  ice_switch_info *sw = hw->switch_info;
  if (!sw) return;
  FreePlainList(hw, &sw->vsi_list_map_head);
  if (sw->recp_list) {
    for (int i = 0; i < ICE_MAX_NUM_RECIPES; i++) {
      ice_sw_recipe *r = &sw->recp_list[i];
      r->idx = (uint8_t)i;
      FreePlainList(hw, &r->rg_list);
      FreeRuleList(hw, &r->filt_rules, r->adv_rule);
      FreeRuleList(hw, &r->filt_replay_rules, r->adv_rule);
      if (r->root_buf) {
        ice_free(hw, r->root_buf);
        r->root_buf = nullptr;
      }
    }
    ice_free_recipe_rules(hw, sw);
    ice_free(hw, sw->recp_list);
  }
  ice_free(hw, sw);
  hw->switch_info = nullptr;
}

ice_status ice_get_initial_sw_cfg(ice_hw *hw) {
  uint8_t *buf = (uint8_t *)ice_malloc(hw, kSwCfgBufSize);
  if (!buf) return ICE_ERR_NO_MEMORY;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_get_sw_cfg);
  ice_status status = ice_aq_submit(hw, &desc, buf, kSwCfgBufSize, nullptr);
  if (!status) {
    uint32_t count = ice_desc_u16(&desc, 18);
    // The count comes from firmware, so it is capped at the whole elements the buffer holds: 4096
    // / 6 = 682.
    if (count > kSwCfgBufSize / kSwCfgElemSize) count = kSwCfgBufSize / kSwCfgElemSize;
    uint8_t ports = 0;
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t *e = buf + i * kSwCfgElemSize;
      uint16_t vsi_port = (uint16_t)(e[0] | (e[1] << 8));
      uint16_t swid = (uint16_t)(e[2] | (e[3] << 8));
      // The top two bits give the type and the low ten the number: 0x4005 is physical port 5,
      // 0xC00A is VSI 10.
      uint16_t type = vsi_port >> 14;
      uint16_t number = vsi_port & 0x3FF;
      if (type == kElemTypePhysPort) {
        // Ports beyond the allocated records fail the call, but records filled so far keep their
        // values.
        if (ports >= hw->num_port_records_allocated) {
          ice_debug(hw, ICE_DBG_INIT, "more ports than expected\n");
          status = ICE_ERR_CFG;
          break;
        }
        hw->port_info[ports].sw_id = swid;
        hw->port_info[ports].lport = (uint8_t)number;
        ports++;
      } else if (type == kElemTypeVsi && ports) {
        hw->port_info[ports - 1].dflt_vsi_num = number;
      }
    }
  }
  ice_free(hw, buf);
  return status;
}
