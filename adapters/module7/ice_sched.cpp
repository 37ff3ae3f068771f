// Scheduler tree: the layer information, the default topology of a port, and
// the node operations that keep the tree and the firmware in step.
#include "adapters/module7/ice_sched.h"

#include <string.h>

#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_osdep.h"

namespace {

constexpr uint16_t kTopoBufSize = 4096;
constexpr uint16_t kLayerInfoSize = 320;
// The element count sits in bytes 6-7 of this header; the elements follow it directly.
constexpr int kBranchHeaderSize = 8;
constexpr uint16_t kMaxTeidsPerCommand = 4096 / 4;  // one command buffer of u32 TEIDs

uint32_t LoadLe32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t LoadLe16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
void StoreLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
void StoreLe16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

// Sends a command whose buffer carries data to the firmware, hence the RD flag. done receives the
// count the firmware reports in descriptor bytes 18-19. Callers compare it with what they sent,
// because a success status alone does not show that everything was processed.
ice_status SendSchedCmd(ice_hw *hw, uint16_t opcode, uint16_t count, void *buf, uint16_t size, uint16_t *done) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, opcode);
  desc.flags |= ICE_AQ_FLAG_RD;
  ice_desc_set_u16(&desc, 16, count);
  ice_status status = ice_aq_submit(hw, &desc, buf, size, nullptr);
  if (done) *done = ice_desc_u16(&desc, 18);
  return status;
}

// Walks with a pointer to the link instead of to the node, so removing the head needs no special
// case. A node that is not on the list leaves the list unchanged.
void UnlinkSibling(ice_port_info *pi, ice_sched_node *node) {
  if (node->tx_sched_layer >= ICE_SCHED_MAX_LAYERS) return;
  ice_sched_node **link = &pi->sib_head[node->tx_sched_layer];
  while (*link && *link != node) link = &(*link)->sibling;
  if (*link) *link = node->sibling;
  node->sibling = nullptr;
}

// Appends at the tail, which keeps each layer's list in order of creation. The node's own sibling
// must be null on entry; NewNode provides that through zero-filled memory.
void LinkSibling(ice_port_info *pi, ice_sched_node *node) {
  if (node->tx_sched_layer >= ICE_SCHED_MAX_LAYERS) return;
  ice_sched_node **link = &pi->sib_head[node->tx_sched_layer];
  while (*link) link = &(*link)->sibling;
  *link = node;
}

// The children array is sized from hw->max_children, so ice_sched_read_layer_info has to run
// first. A limit of zero gives no array, and ice_sched_add_node then refuses children because 0 >=
// 0. The node is not yet linked to a parent or a sibling list.
ice_sched_node *NewNode(ice_hw *hw, uint8_t layer, const uint8_t *info) {
  ice_sched_node *node = (ice_sched_node *)ice_malloc(hw, sizeof(ice_sched_node));
  if (!node) return nullptr;
  uint16_t max_children = layer < ICE_SCHED_MAX_LAYERS ? hw->max_children[layer] : 0;
  if (max_children) {
    node->children = (ice_sched_node **)ice_calloc(hw, max_children, sizeof(ice_sched_node *));
    if (!node->children) {
      ice_free(hw, node);
      return nullptr;
    }
  }
  node->max_children = max_children;
  node->tx_sched_layer = layer;
  memcpy(node->info, info, ICE_SCHED_ELEM_SIZE);
  return node;
}

}  // namespace

// An element starts with the parent's TEID in bytes 0-3, its own TEID in bytes 4-7 and its type in
// byte 8.
uint32_t ice_sched_node_teid(const ice_sched_node *node) { return LoadLe32(node->info + 4); }
uint8_t ice_sched_node_type(const ice_sched_node *node) { return node->info[8]; }

ice_status ice_sched_read_layer_info(ice_hw *hw) {
  // The answer is cached, so later calls send no command until ice_sched_release_all drops it.
  if (hw->layer_info) return ICE_SUCCESS;
  uint8_t *buf = (uint8_t *)ice_malloc(hw, kLayerInfoSize);
  if (!buf) return ICE_ERR_NO_MEMORY;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_query_sched_res);
  ice_status status = ice_aq_submit(hw, &desc, buf, kLayerInfoSize, nullptr);
  if (!status) {
    // The layer count comes from firmware; the answer holds at most nine.
    uint8_t layers = buf[2];
    if (layers > ICE_SCHED_MAX_LAYERS) layers = ICE_SCHED_MAX_LAYERS;
    hw->num_tx_sched_layers = layers;
    hw->num_tx_sched_phys_layers = buf[0];
    hw->flattened_layers = buf[4];
    hw->max_cgds = buf[6];
    // The 32-byte layer records start at byte 32, so 74 + 32 * i is byte 10 of record i + 1: a
    // layer's child limit comes from the record of the layer below it. The loop therefore stops
    // one short, and the last layer gets no limit from here.
    for (int i = 0; i + 1 < layers; i++) hw->max_children[i] = LoadLe16(buf + 74 + 32 * i);
    if (layers) {
      hw->layer_info = ice_malloc(hw, (size_t)layers * 32);
      // The layer counts stay set on this failure, but layer_info is still null, so a later call
      // queries again.
      if (!hw->layer_info)
        status = ICE_ERR_NO_MEMORY;
      else
        memcpy(hw->layer_info, buf + 32, (size_t)layers * 32);
    }
  }
  ice_free(hw, buf);
  return status;
}

void ice_sched_read_psm_clock(ice_hw *hw) {
  static constexpr uint32_t kClocks[4] = {367647059, 416666667, 446428571, 390625000};
  // Bits 4-5 of the register pick the entry, and the mask keeps the index inside the table: 0x20
  // gives index 2, 446428571 Hz.
  hw->psm_clk_freq = kClocks[(rd32(hw, 0xB826C) >> 4) & 3];
}

// Depth-first search that includes the start node itself. Passing a node other than the root
// limits the search to its subtree, which ice_sched_add_elems uses to check where a new node
// landed.
ice_sched_node *ice_sched_find_node_by_teid(ice_sched_node *start, uint32_t teid) {
  if (!start) return nullptr;
  if (ice_sched_node_teid(start) == teid) return start;
  for (uint16_t i = 0; i < start->num_children; i++) {
    ice_sched_node *found = ice_sched_find_node_by_teid(start->children[i], teid);
    if (found) return found;
  }
  return nullptr;
}

// elem is request and answer at once: it is cleared, given the wanted TEID, and then overwritten
// by the firmware. It must hold ICE_SCHED_ELEM_SIZE bytes. A success that does not report exactly
// one element is turned into ICE_ERR_CFG.
ice_status ice_query_sched_elem(ice_hw *hw, uint32_t teid, uint8_t *elem) {
  memset(elem, 0, ICE_SCHED_ELEM_SIZE);
  StoreLe32(elem + 4, teid);
  uint16_t done = 0;
  ice_status status = SendSchedCmd(hw, ice_aqc_opc_get_sched_elems, 1, elem, ICE_SCHED_ELEM_SIZE, &done);
  if (status || done != 1) {
    ice_debug(hw, ICE_DBG_SCHED, "query element failed\n");
    if (!status) status = ICE_ERR_CFG;
  }
  return status;
}

// Mirrors in software a node the firmware already has; no create command is sent. The parent must
// be in the tree already, so callers have to add nodes from the top down.
ice_status ice_sched_add_node(ice_port_info *pi, uint8_t layer, const uint8_t *info) {
  ice_hw *hw = pi->hw;
  uint32_t parent_teid = LoadLe32(info);
  ice_sched_node *parent = ice_sched_find_node_by_teid(pi->root, parent_teid);
  if (!parent) {
    ice_debug(hw, ICE_DBG_SCHED, "Parent Node not found for parent_teid=0x%x\n", parent_teid);
    return ICE_ERR_PARAM;
  }
  // Keeps the write to parent->children below inside the array that NewNode allocated.
  if (parent->num_children >= parent->max_children) return ICE_ERR_MAX_LIMIT;
  uint8_t elem[ICE_SCHED_ELEM_SIZE];
  // info supplies just the two TEIDs. The element stored in the node is read fresh from the
  // firmware.
  ice_status status = ice_query_sched_elem(hw, LoadLe32(info + 4), elem);
  if (status) return status;
  ice_sched_node *node = NewNode(hw, layer, elem);
  if (!node) return ICE_ERR_NO_MEMORY;
  node->parent = parent;
  // Nodes below a traffic class inherit its number; a traffic class node replaces it below.
  node->tc_num = parent->tc_num;
  if (ice_sched_node_type(node) == ICE_AQC_ELEM_TYPE_TC) {
    // Traffic classes are numbered in the order the firmware lists them.
    uint8_t tcs = 0;
    for (uint16_t i = 0; i < parent->num_children; i++)
      tcs = (uint8_t)(tcs + (ice_sched_node_type(parent->children[i]) == ICE_AQC_ELEM_TYPE_TC));
    node->tc_num = tcs;
  }
  // Linked in after the last step that can fail, so an error leaves the tree unchanged. The
  // traffic class count above also relies on the new node not being in the array yet.
  parent->children[parent->num_children++] = node;
  LinkSibling(pi, node);
  return ICE_SUCCESS;
}

// Looks just at the direct children of the root, where a traffic class node is expected.
ice_sched_node *ice_sched_get_tc_node(ice_port_info *pi, uint8_t tc) {
  if (!pi || !pi->root) return nullptr;
  for (uint16_t i = 0; i < pi->root->num_children; i++) {
    ice_sched_node *node = pi->root->children[i];
    if (ice_sched_node_type(node) == ICE_AQC_ELEM_TYPE_TC && node->tc_num == tc) return node;
  }
  return nullptr;
}

// Creates count nodes under one parent in the firmware, then mirrors each with ice_sched_add_node.
// The buffer is an 8-byte header with the parent's TEID and the count, followed by the elements.
// The total size is kept in 16 bits, which limits count. If mirroring fails part way, nodes added
// before that point stay, and teids is filled up to there.
ice_status ice_sched_add_elems(ice_port_info *pi, ice_sched_node *parent, uint8_t layer, uint16_t count,
                               uint32_t *teids) {
  ice_hw *hw = pi->hw;
  uint16_t size = (uint16_t)(8 + ICE_SCHED_ELEM_SIZE * count);
  uint8_t *buf = (uint8_t *)ice_malloc(hw, size);
  if (!buf) return ICE_ERR_NO_MEMORY;
  memset(buf, 0, size);
  StoreLe32(buf, ice_sched_node_teid(parent));
  StoreLe16(buf + 4, count);
  for (uint16_t i = 0; i < count; i++) {
    uint8_t *e = buf + 8 + ICE_SCHED_ELEM_SIZE * i;
    StoreLe32(e, ice_sched_node_teid(parent));
    e[8] = ICE_AQC_ELEM_TYPE_SE_GENERIC;
    e[9] = 7;  // valid sections
    StoreLe16(e + 14, 1);
    StoreLe16(e + 18, 1);
  }
  uint16_t done = 0;
  // The 1 counts parent groups, not elements, so done must be 1 whatever count is.
  ice_status status = SendSchedCmd(hw, ice_aqc_opc_add_sched_elems, 1, buf, size, &done);
  if (status || done != 1) {
    ice_debug(hw, ICE_DBG_SCHED, "add node failed FW Error %d\n", hw->adminq.sq_last_status);
    ice_free(hw, buf);
    return ICE_ERR_CFG;
  }
  for (uint16_t i = 0; i < count && !status; i++) {
    // The same buffer now holds the answer, with the TEIDs the firmware assigned in bytes 4-7 of
    // each element.
    uint8_t *e = buf + 8 + ICE_SCHED_ELEM_SIZE * i;
    status = ice_sched_add_node(pi, layer, e);
    if (status) {
      ice_debug(hw, ICE_DBG_SCHED, "add nodes in SW DB failed status =%d\n", status);
      break;
    }
    uint32_t teid = LoadLe32(e + 4);
    // Searches from the given parent instead of the root, so a node that was attached elsewhere is
    // caught.
    if (!ice_sched_find_node_by_teid(parent, teid)) {
      ice_debug(hw, ICE_DBG_SCHED, "Node is missing for teid =%d\n", teid);
      status = ICE_ERR_CFG;
      break;
    }
    if (teids) teids[i] = teid;
  }
  ice_free(hw, buf);
  return status;
}

// Removes the elements in the firmware only. The software nodes remain until ice_free_sched_node
// releases them.
ice_status ice_sched_remove_elems(ice_hw *hw, ice_sched_node *parent, uint16_t count, const uint32_t *teids) {
  uint16_t size = (uint16_t)(8 + 4 * count);
  uint8_t *buf = (uint8_t *)ice_malloc(hw, size);
  if (!buf) return ICE_ERR_NO_MEMORY;
  StoreLe32(buf, ice_sched_node_teid(parent));
  StoreLe16(buf + 4, count);
  for (uint16_t i = 0; i < count; i++) StoreLe32(buf + 8 + 4 * i, teids[i]);
  uint16_t done = 0;
  ice_status status = SendSchedCmd(hw, ice_aqc_opc_delete_sched_elems, 1, buf, size, &done);
  if (status || done != 1) {
    ice_debug(hw, ICE_DBG_SCHED, "remove node failed FW error %d\n", hw->adminq.sq_last_status);
    if (!status) status = ICE_ERR_CFG;
  }
  ice_free(hw, buf);
  return status;
}

// Here the command count is the number of TEIDs, so done must equal count, unlike the add and
// delete commands, which count groups. The limit of 1024 TEIDs keeps the buffer within 4096 bytes.
ice_status ice_sched_suspend_resume_elems(ice_hw *hw, uint16_t count, const uint32_t *teids, bool suspend) {
  if (!count || !teids || count > kMaxTeidsPerCommand) return ICE_ERR_PARAM;
  const uint16_t size = (uint16_t)(4 * count);
  uint8_t *buf = (uint8_t *)ice_malloc(hw, size);
  if (!buf) return ICE_ERR_NO_MEMORY;
  for (uint16_t i = 0; i < count; i++) StoreLe32(buf + 4 * i, teids[i]);
  uint16_t done = 0;
  ice_status status = SendSchedCmd(hw, suspend ? ice_aqc_opc_suspend_sched_elems : ice_aqc_opc_resume_sched_elems,
                                   count, buf, size, &done);
  if (status || done != count) {
    ice_debug(hw, ICE_DBG_SCHED, "suspend/resume failed\n");
    if (!status) status = ICE_ERR_CFG;
  }
  ice_free(hw, buf);
  return status;
}

// Frees the subtree bottom up, so firmware nodes are deleted before their parents. Each recursive
// call takes its node out of the parent's array and lowers num_children, which is what ends the
// loop. Starting with the last child avoids shifting the others.
void ice_free_sched_node(ice_port_info *pi, ice_sched_node *node) {
  ice_hw *hw = pi->hw;
  while (node->num_children) ice_free_sched_node(pi, node->children[node->num_children - 1]);
  uint8_t type = ice_sched_node_type(node);
  // A delete command is sent just for nodes at or below the software entry point, and not for
  // root, traffic class or leaf nodes; those go from the software tree alone. The result is not
  // checked, so the software node is released even if the firmware refuses.
  if (node->parent && node->tx_sched_layer >= hw->sw_entry_point_layer && type != ICE_AQC_ELEM_TYPE_ROOT_PORT &&
      type != ICE_AQC_ELEM_TYPE_TC && type != ICE_AQC_ELEM_TYPE_LEAF) {
    uint32_t teid = ice_sched_node_teid(node);
    ice_sched_remove_elems(hw, node->parent, 1, &teid);
  }
  if (ice_sched_node *parent = node->parent) {
    for (uint16_t i = 0; i < parent->num_children; i++) {
      if (parent->children[i] != node) continue;
      // Closes the gap and keeps the order: removing B from A, B, C leaves A, C. Other code
      // follows children[0], so the order matters.
      for (uint16_t j = i + 1; j < parent->num_children; j++) parent->children[j - 1] = parent->children[j];
      parent->num_children--;
      break;
    }
  }
  // Has to come before the node is freed, since the sibling list would otherwise keep a pointer to
  // released memory.
  UnlinkSibling(pi, node);
  if (pi->root == node) pi->root = nullptr;
  if (node->children) ice_free(hw, node->children);
  ice_free(hw, node);
}

ice_status ice_aq_get_dflt_topo(ice_hw *hw, uint8_t lport, void *buf, uint16_t buf_size, uint8_t *num_branches,
                                ice_sq_cd *cd) {
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_get_dflt_topo);
  ice_desc_set_u8(&desc, 16, lport);
  ice_status status = ice_aq_submit(hw, &desc, buf, buf_size, cd);
  // num_branches is written on success only, so callers should preset it.
  if (!status && num_branches) *num_branches = ice_desc_u8(&desc, 17);
  return status;
}

ice_status ice_aq_remove_rl_profile(ice_hw *hw, ice_aqc_rl_profile_info *profile) {
  // A profile still in use is refused without sending a command.
  if (profile->prof_id_ref) return ICE_ERR_IN_USE;
  uint16_t done = 0;
  ice_status status =
      SendSchedCmd(hw, ice_aqc_opc_remove_rl_profiles, 1, profile->profile, sizeof(profile->profile), &done);
  if (!status && done != 1) status = ICE_ERR_CFG;
  return status;
}

// Fetches the default topology, checks it completely, builds the software tree from it and then
// removes the default nodes that software replaces. Without full_init it does nothing and reports
// success, so success does not imply a tree; sched_ready tells.
ice_status ice_sched_build_port_tree(ice_port_info *pi) {
  if (!pi || !pi->hw || !pi->hw->full_init) return ICE_SUCCESS;
  ice_hw *hw = pi->hw;
  uint8_t *buf = (uint8_t *)ice_malloc(hw, kTopoBufSize);
  if (!buf) return ICE_ERR_NO_MEMORY;

  uint8_t branches = 0;
  ice_status status = ice_aq_get_dflt_topo(hw, pi->lport, buf, kTopoBufSize, &branches, nullptr);
  if (!status && (branches < 1 || branches > 8)) {
    ice_debug(hw, ICE_DBG_SCHED, "num_branches unexpected %d\n", branches);
    status = ICE_ERR_PARAM;
  }
  // Every branch must fit the answer and hold 1-9 elements.
  uint32_t offset = 0;
  for (uint8_t b = 0; !status && b < branches; b++) {
    // The header must fit before its element count can be read. This first pass checks every
    // branch, which is why the building pass below walks the same offsets without checks.
    if (offset + kBranchHeaderSize > kTopoBufSize) {
      status = ICE_ERR_PARAM;
      break;
    }
    uint16_t elems = LoadLe16(buf + offset + 6);
    if (elems < 1 || elems > ICE_SCHED_MAX_LAYERS ||
        offset + kBranchHeaderSize + (uint32_t)elems * ICE_SCHED_ELEM_SIZE > kTopoBufSize) {
      ice_debug(hw, ICE_DBG_SCHED, "num_elems unexpected %d\n", elems);
      status = ICE_ERR_PARAM;
      break;
    }
    offset += kBranchHeaderSize + (uint32_t)elems * ICE_SCHED_ELEM_SIZE;
  }

  if (!status) {
    const uint8_t *first = buf + kBranchHeaderSize;
    uint16_t elems = LoadLe16(buf + 6);
    const uint8_t *last = first + (elems - 1) * ICE_SCHED_ELEM_SIZE;
    // Steps back over a trailing leaf. With nine elements ending in a leaf, the TEID comes from
    // index 7; with fewer than three elements the last one is used even if it is a leaf.
    if (elems >= 3 && last[8] == ICE_AQC_ELEM_TYPE_LEAF) last -= ICE_SCHED_ELEM_SIZE;
    pi->last_node_teid = LoadLe32(last + 4);

    pi->root = NewNode(hw, 0, first);
    if (!pi->root)
      status = ICE_ERR_NO_MEMORY;
    else
      LinkSibling(pi, pi->root);
  }
  offset = 0;
  for (uint8_t b = 0; !status && b < branches; b++) {
    uint16_t elems = LoadLe16(buf + offset + 6);
    const uint8_t *e = buf + offset + kBranchHeaderSize;
    // Starts at 1 because element 0 is the root, created above. The index in the branch serves as
    // the node's layer.
    for (uint16_t j = 1; j < elems && !status; j++) {
      const uint8_t *elem = e + j * ICE_SCHED_ELEM_SIZE;
      // Done before the duplicate test, so an entry point shared with an earlier branch is still
      // recorded. If branches differ, the last one decides.
      if (elem[8] == ICE_AQC_ELEM_TYPE_ENTRY_POINT) hw->sw_entry_point_layer = (uint8_t)j;
      // Branches can repeat elements already added from an earlier branch; adding those again
      // would duplicate nodes in the tree.
      if (ice_sched_find_node_by_teid(pi->root, LoadLe32(elem + 4))) continue;
      status = ice_sched_add_node(pi, (uint8_t)j, elem);
    }
    offset += kBranchHeaderSize + (uint32_t)elems * ICE_SCHED_ELEM_SIZE;
  }

  if (!status) {
    ice_sched_node *node = pi->root;
    while (node->num_children) node = node->children[0];
    // ice_free_sched_node sends no delete command for a leaf, so the command is issued here first.
    // The software node goes only if the firmware accepted it, which keeps the two in step.
    if (node != pi->root && ice_sched_node_type(node) == ICE_AQC_ELEM_TYPE_LEAF) {
      uint32_t teid = ice_sched_node_teid(node);
      if (ice_sched_remove_elems(hw, node->parent, 1, &teid) == ICE_SUCCESS) ice_free_sched_node(pi, node);
    }
    // Goes down the first-child path to the first node at or below the entry point that is neither
    // root nor traffic class, and frees it with its whole subtree. The break is essential, because
    // the loop step would read the freed node.
    for (node = pi->root; node; node = node->num_children ? node->children[0] : nullptr) {
      uint8_t type = ice_sched_node_type(node);
      if (node->tx_sched_layer >= hw->sw_entry_point_layer && type != ICE_AQC_ELEM_TYPE_ROOT_PORT &&
          type != ICE_AQC_ELEM_TYPE_TC) {
        ice_free_sched_node(pi, node);
        break;
      }
    }
    pi->sched_ready = 1;
    // Makes each list head point at itself. ice_sched_clear_port takes a null next as a sign that
    // this step was not reached.
    for (int l = 0; l < ICE_MAX_RL_PROFILE_LISTS; l++) ice_list_init(&pi->rl_prof_list[l]);
  } else if (pi->root) {
    // Releases a partly built tree, so a failed build leaves root null.
    ice_free_sched_node(pi, pi->root);
  }
  ice_free(hw, buf);
  return status;
}

void ice_sched_free_port_tree(ice_port_info *pi) {
  if (pi->root) ice_free_sched_node(pi, pi->root);
  pi->root = nullptr;
}

// Tears down what ice_sched_build_port_tree set up and can be called on a port whose tree was not
// built or is already gone. Profiles are removed before the tree.
void ice_sched_clear_port(ice_port_info *pi) {
  if (!pi || !pi->hw) return;
  for (int l = 0; l < ICE_MAX_RL_PROFILE_LISTS; l++) {
    ice_list_entry *head = &pi->rl_prof_list[l];
    if (!head->next) continue;
    while (!ice_list_empty(head)) {
      // The cast from list entry to profile works only while list_entry is the first member of the
      // structure.
      ice_aqc_rl_profile_info *profile = (ice_aqc_rl_profile_info *)head->next;
      // A refused removal is just logged. The entry is unlinked and freed anyway, so the loop
      // always shortens the list and ends.
      if (ice_aq_remove_rl_profile(pi->hw, profile)) ice_debug(pi->hw, ICE_DBG_SCHED, "Remove rl profile failed\n");
      // Unlinking comes before the free because it reads and clears links inside the profile.
      ice_list_del(&profile->list_entry);
      ice_free(pi->hw, profile);
    }
  }
  ice_sched_free_port_tree(pi);
  pi->sched_ready = 0;
}

void ice_sched_release_all(ice_hw *hw) {
  if (hw->layer_info) {
    ice_free(hw, hw->layer_info);
    // Null makes the next ice_sched_read_layer_info query the firmware again.
    hw->layer_info = nullptr;
  }
  if (hw->port_info) {
    // Only the records that were allocated exist, whatever the port count says.
    for (uint8_t i = 0; i < hw->num_port_records_allocated; i++) ice_sched_clear_port(&hw->port_info[i]);
  }
  // Reset along with the cached layer data these counts came from.
  hw->num_tx_sched_layers = 0;
  hw->num_tx_sched_phys_layers = 0;
  hw->flattened_layers = 0;
  hw->max_cgds = 0;
}
