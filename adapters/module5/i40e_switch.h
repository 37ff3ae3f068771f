// The switch and VSI commands of the shared code: the switch configuration,
// VSIs and their parameters, VEBs, switch elements, MAC/VLAN, promiscuous
// and cloud filters, and the per-element configuration commands 0x0B00-0x0B05
// whose parameters the NAL module only places.
#pragma once

#include "adapters/module5/i40e_type.h"

// Answers of the VSI commands (descriptor bytes 16-23, over the request's
// parameters; 24-31 hold the buffer's address): the SEID and the counts the
// firmware reports with it.
struct i40e_switch_answer {
  uint16_t seid;
  uint16_t counts[3];
};

constexpr uint16_t I40E_VSI_CONTEXT_SIZE = 128;
constexpr uint16_t I40E_SWITCH_ELEMENT_SIZE = 16;
constexpr uint16_t I40E_SWITCH_HEADER_SIZE = 16;
constexpr uint8_t I40E_SWITCH_ELEMENT_MAC = 1;
constexpr uint8_t I40E_SWITCH_ELEMENT_PF = 2;
constexpr uint8_t I40E_SWITCH_ELEMENT_VEB = 17;
constexpr uint8_t I40E_SWITCH_ELEMENT_VSI = 19;
// Entries of the MAC/VLAN commands (16 bytes) and of the cloud filters (32).
constexpr uint16_t I40E_MACVLAN_ENTRY_SIZE = 16;
constexpr uint16_t I40E_CLOUD_FILTER_SIZE = 32;

// 0x0200: the switch configuration from *start_seid on; the firmware puts
// where to go on in *start_seid (0 when all was given).
i40e_status i40e_aq_cmd_0200(i40e_hw *hw, void *buffer, uint16_t size, uint16_t *start_seid, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0203(i40e_hw *hw, uint16_t bad_frame_vsi, bool a, bool b, bool c, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0210(i40e_hw *hw, uint16_t uplink, uint8_t connection, uint8_t vf_id, uint16_t flags,
                             void *context, i40e_switch_answer *answer, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0211(i40e_hw *hw, uint16_t seid, void *context, i40e_switch_answer *answer,
                             i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0212(i40e_hw *hw, uint16_t seid, void *context, i40e_switch_answer *answer,
                             i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0230(i40e_hw *hw, uint16_t uplink, uint16_t downlink, uint8_t enabled_tc, bool default_port,
                             bool statistics, uint16_t *veb_seid, i40e_asq_cmd_details *cd);
struct i40e_veb_params {
  uint16_t switch_id;
  bool floating;
  uint16_t statistic_index;
  uint16_t used;
  uint16_t free;
};
i40e_status i40e_aq_cmd_0232(i40e_hw *hw, uint16_t veb_seid, i40e_veb_params *params, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0243(i40e_hw *hw, uint16_t seid, i40e_asq_cmd_details *cd);
// Add (0x0250) and remove (0x0251) MAC/VLAN entries of a VSI.
i40e_status i40e_aq_cmd_0250(i40e_hw *hw, uint16_t seid, void *entries, uint16_t count, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0251(i40e_hw *hw, uint16_t seid, void *entries, uint16_t count, i40e_asq_cmd_details *cd);
// Promiscuous flags of a VSI: unicast (v1), multicast (v2), broadcast (v4).
i40e_status i40e_aq_cmd_0254_v1(i40e_hw *hw, uint16_t seid, bool set, bool rx_only, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0254_v2(i40e_hw *hw, uint16_t seid, bool set, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0254_v4(i40e_hw *hw, uint16_t seid, bool set, i40e_asq_cmd_details *cd);
// Add (0x025C) and remove (0x025D) cloud filters of a VSI: 32 bytes per
// filter, its flags at bytes 22-23 and its tenant ID at 24-27.
i40e_status i40e_aq_cmd_025c(i40e_hw *hw, uint16_t seid, void *filters, uint8_t count, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_025d(i40e_hw *hw, uint16_t seid, void *filters, uint8_t count, i40e_asq_cmd_details *cd);
// Element configuration: 0x0B02/0x0B04 with a 52-byte buffer, 0x0B03/0x0B05
// with the caller's; byte 18 bit 0 from the caller.
i40e_status i40e_aq_cmd_0b02(i40e_hw *hw, uint16_t opcode, uint16_t seid, bool bit, void *buffer,
                             i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0b03(i40e_hw *hw, uint16_t opcode, uint16_t seid, bool bit, void *buffer, uint16_t size,
                             i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0b00(i40e_hw *hw, uint16_t b16, uint8_t b21, uint8_t *answer18, i40e_asq_cmd_details *cd);
i40e_status i40e_aq_cmd_0b01(i40e_hw *hw, uint16_t b18, i40e_asq_cmd_details *cd);

// The VSI context (128 bytes) as the firmware keeps it: bytes 0-1 the
// sections an update carries, 2-3 the switch section (bit 15 the VSI may
// send frames back to its own port), 28-29 the queue mapping (bits 11-9
// the queue-count code: 2^code queues).
constexpr uint16_t I40E_VSI_SECTION_SWITCH = 0x0001;
constexpr uint16_t I40E_VSI_SECTION_QUEUES = 0x0040;
constexpr unsigned I40E_VSI_SWITCH_BYTE = 2;
constexpr uint16_t I40E_VSI_ALLOW_LOOPBACK = 0x8000;
constexpr unsigned I40E_VSI_QUEUE_MAP_BYTE = 28;
