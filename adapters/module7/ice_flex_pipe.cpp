// Allocation and release of the packet-processing tables.
#include "adapters/module7/ice_flex_pipe.h"

#include <string.h>

#include "adapters/module7/ice_osdep.h"

namespace {

struct BlockSizes {
  uint16_t xlt1, xlt2, prof, prof_redir, es, fv_words;
  uint8_t overwrite, overwrite_b;
  uint32_t sid[5];
};

constexpr BlockSizes kBlocks[ICE_BLK_COUNT] = {
    {1024, 768, 512, 256, 256, 48, 0, 0, {12, 13, 14, 15, 16}},
    {1024, 768, 512, 128, 128, 32, 0, 0, {22, 23, 24, 25, 26}},
    {1024, 768, 512, 128, 128, 24, 0, 1, {32, 33, 34, 35, 36}},
    {1024, 768, 512, 128, 128, 24, 1, 1, {42, 43, 44, 45, 46}},
    {1024, 768, 64, 32, 32, 24, 0, 0, {82, 83, 84, 85, 86}},
};

constexpr uint32_t kXlt1EntrySize = 16;
constexpr uint32_t kXlt1ScratchSize = 4096;
constexpr uint32_t kXlt2EntrySize = 16;
constexpr uint32_t kProfEntrySize = 13;

void FreeList(ice_hw *hw, ice_list_entry *head) {
  if (!head->next) return;
  while (!ice_list_empty(head)) {
    ice_list_entry *e = head->next;
    ice_list_del(e);
    ice_free(hw, e);
  }
}

void FreeBlockAllocations(ice_hw *hw, ice_blk_info *b) {
  void **tables[] = {&b->xlt1_ptypes, &b->xlt1_scratch, &b->xlt1_t,    (void **)&b->xlt2_vsig_tbl,
                     &b->xlt2_vsis,   &b->xlt2_t,       &b->prof_t,    &b->prof_redir_t,
                     &b->es_t,        &b->es_ref_count, &b->es_written};
  for (void **t : tables) {
    if (*t) ice_free(hw, *t);
    *t = nullptr;
  }
}

}  // namespace

ice_status ice_alloc_pipe_tables(ice_hw *hw) {
  ice_list_init(&hw->pipe_list);
  hw->pipe_tables_init = 1;
  for (int i = 0; i < ICE_BLK_COUNT; i++) {
    ice_blk_info *b = &hw->blk[i];
    if (b->is_list_init) continue;
    const BlockSizes &row = kBlocks[i];
    b->is_list_init = 1;
    b->overwrite = row.overwrite;
    b->overwrite_b = row.overwrite_b;
    memcpy(b->sid, row.sid, sizeof(b->sid));
    b->count[0] = row.xlt1;
    b->count[1] = row.xlt2;
    b->count[2] = row.prof;
    b->count[3] = row.prof_redir;
    b->count[4] = row.es;
    b->fv_words = row.fv_words;
    ice_list_init(&b->prof_map_list);
    ice_list_init(&b->prop_list);

    b->xlt1_ptypes = ice_calloc(hw, row.xlt1, kXlt1EntrySize);
    b->xlt1_scratch = ice_malloc(hw, kXlt1ScratchSize);
    b->xlt1_t = ice_calloc(hw, row.xlt1, 1);
    b->xlt2_vsis = ice_calloc(hw, row.xlt2, kXlt2EntrySize);
    b->xlt2_vsig_tbl = (ice_list_entry *)ice_calloc(hw, row.xlt2, sizeof(ice_vsig_entry));
    b->xlt2_t = ice_calloc(hw, row.xlt2, sizeof(uint16_t));
    b->prof_t = ice_calloc(hw, row.prof, kProfEntrySize);
    b->prof_redir_t = ice_calloc(hw, row.prof_redir, 1);
    b->es_t = ice_calloc(hw, (uint32_t)row.es * row.fv_words, sizeof(uint32_t));
    b->es_ref_count = ice_calloc(hw, row.es, sizeof(uint16_t));
    b->es_written = ice_calloc(hw, row.es, 1);
    if (!b->xlt1_ptypes || !b->xlt1_scratch || !b->xlt1_t || !b->xlt2_vsis || !b->xlt2_vsig_tbl || !b->xlt2_t ||
        !b->prof_t || !b->prof_redir_t || !b->es_t || !b->es_ref_count || !b->es_written) {
      ice_free_pipe_tables(hw);
      return ICE_ERR_NO_MEMORY;
    }
    ice_vsig_entry *groups = (ice_vsig_entry *)b->xlt2_vsig_tbl;
    for (uint16_t g = 0; g < row.xlt2; g++) ice_list_init(&groups[g].prop_lst);
  }
  return ICE_SUCCESS;
}

void ice_free_pipe_tables(ice_hw *hw) {
  for (int i = 0; i < ICE_BLK_COUNT; i++) {
    ice_blk_info *b = &hw->blk[i];
    if (b->is_list_init) {
      if (b->prof_map_list.next) {
        while (!ice_list_empty(&b->prof_map_list)) {
          ice_prof_map *map = (ice_prof_map *)b->prof_map_list.next;
          FreeList(hw, &map->flows);
          ice_list_del(&map->list);
          ice_free(hw, map);
        }
      }
      FreeList(hw, &b->prop_list);
      b->is_list_init = 0;
    }
    if (b->xlt2_vsig_tbl) {
      ice_vsig_entry *groups = (ice_vsig_entry *)b->xlt2_vsig_tbl;
      for (uint16_t g = 1; g < ICE_MAX_PTG_IDS && g < b->count[1]; g++) {
        if (!groups[g].in_use) continue;
        FreeList(hw, &groups[g].prop_lst);
        groups[g].in_use = 0;
      }
    }
    FreeBlockAllocations(hw, b);
  }
  FreeList(hw, &hw->pipe_list);
  hw->pipe_tables_init = 0;
  memset(hw->blk, 0, sizeof(hw->blk));
}
