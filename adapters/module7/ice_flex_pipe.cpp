// Allocation and release of the packet-processing tables.
#include "adapters/module7/ice_flex_pipe.h"

#include <string.h>

#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"

namespace {

struct BlockSizes {
  uint16_t xlt1, xlt2, prof, prof_redir, es, fv_words;
  uint8_t overwrite, overwrite_b;
  uint32_t sid[5];
};

// clang-format off
constexpr BlockSizes kBlocks[ICE_BLK_COUNT] = {
    {1024, 768, 512, 256, 256, 48, 0, 0, {12, 13, 14, 15, 16}},
    {1024, 768, 512, 128, 128, 32, 0, 0, {22, 23, 24, 25, 26}},
    {1024, 768, 512, 128, 128, 24, 0, 1, {32, 33, 34, 35, 36}},
    {1024, 768, 512, 128, 128, 24, 1, 1, {42, 43, 44, 45, 46}},
    {1024, 768, 64, 32, 32, 24, 0, 0, {82, 83, 84, 85, 86}},
};
// clang-format on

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

// ---- DDP package --------------------------------------------------------------------------

namespace {

uint32_t PkgLe32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t PkgLe16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

constexpr uint32_t kMaxSections = (ICE_PKG_BUF_SIZE - ICE_PKG_BUF_HDR_SIZE) / ICE_PKG_SECTION_ENTRY_SIZE;
constexpr uint8_t kDownloadLastBuffer = 0x01;

}  // namespace

ice_status ice_verify_pkg(const uint8_t *pkg, uint32_t size, ice_pkg_bufs *bufs) {
  if (!pkg || !bufs) return ICE_ERR_PARAM;
  if (size < ICE_PKG_HDR_SIZE) return ICE_ERR_BUF_TOO_SHORT;
  // The segment offsets follow the 8 bytes before them; all inside the image.
  uint32_t segments = PkgLe32(pkg + 4);
  if (segments == 0 || segments > (size - 8) / 4) return ICE_ERR_BUF_TOO_SHORT;
  for (uint32_t i = 0; i < segments; i++) {
    uint64_t at = PkgLe32(pkg + 8 + 4 * i);
    if (at + ICE_PKG_SEG_HDR_SIZE > size) return ICE_ERR_BUF_TOO_SHORT;
    uint32_t seg_size = PkgLe32(pkg + at + 8);
    if (seg_size < ICE_PKG_SEG_HDR_SIZE || at + seg_size > size) return ICE_ERR_BUF_TOO_SHORT;
    if (PkgLe32(pkg + at) != ICE_SEG_TYPE_ICE) continue;
    // The ICE segment: a buffer count and whole buffers inside the segment.
    if (seg_size < ICE_PKG_SEG_HDR_SIZE + 4) return ICE_ERR_BUF_TOO_SHORT;
    uint32_t count = PkgLe32(pkg + at + ICE_PKG_SEG_HDR_SIZE);
    if (count > (seg_size - ICE_PKG_SEG_HDR_SIZE - 4) / ICE_PKG_BUF_SIZE) return ICE_ERR_BUF_TOO_SHORT;
    bufs->offset = (uint32_t)at + ICE_PKG_SEG_HDR_SIZE + 4;
    bufs->first = pkg + bufs->offset;
    bufs->count = count;
    return ICE_SUCCESS;
  }
  return ICE_ERR_DOES_NOT_EXIST;
}

bool ice_pkg_buf_valid(const uint8_t *buf) {
  uint32_t sections = PkgLe16(buf);
  if (sections == 0 || sections > kMaxSections) return false;
  uint32_t data_start = ICE_PKG_BUF_HDR_SIZE + sections * ICE_PKG_SECTION_ENTRY_SIZE;
  for (uint32_t s = 0; s < sections; s++) {
    const uint8_t *entry = buf + ICE_PKG_BUF_HDR_SIZE + s * ICE_PKG_SECTION_ENTRY_SIZE;
    uint32_t offset = PkgLe16(entry + 4), length = PkgLe16(entry + 6);
    if (offset < data_start || offset + length > ICE_PKG_BUF_SIZE) return false;
  }
  return true;
}

uint32_t ice_pkg_buf_first_type(const uint8_t *buf) { return PkgLe16(buf) ? PkgLe32(buf + ICE_PKG_BUF_HDR_SIZE) : 0; }

ice_status ice_pkg_find_metadata(const ice_pkg_bufs *bufs, const char *who, const uint8_t **metadata) {
  if (!bufs || !metadata) return ICE_ERR_PARAM;
  for (uint32_t b = 0; b < bufs->count; b++) {
    const uint8_t *buf = bufs->first + b * ICE_PKG_BUF_SIZE;
    const uint32_t at = bufs->offset + b * ICE_PKG_BUF_SIZE;
    uint16_t sections = PkgLe16(buf);
    ice_debug(nullptr, ICE_DBG_PKG, "%s: Buffer %d, num sections %d (at 0x%X)\n", who, b, sections, at);
    if (sections > kMaxSections) return ICE_ERR_BUF_TOO_SHORT;
    for (uint32_t s = 0; s < sections; s++) {
      const uint8_t *entry = buf + ICE_PKG_BUF_HDR_SIZE + s * ICE_PKG_SECTION_ENTRY_SIZE;
      uint32_t type = PkgLe32(entry), offset = PkgLe16(entry + 4), length = PkgLe16(entry + 6);
      ice_debug(nullptr, ICE_DBG_PKG, "%s: Section %d, Type: 0x%X, (at 0x%X)\n", who, s, type, offset);
      if (type != ICE_SID_METADATA) continue;
      if (length < ICE_PKG_METADATA_SIZE || offset + ICE_PKG_METADATA_SIZE > ICE_PKG_BUF_SIZE)
        return ICE_ERR_BUF_TOO_SHORT;
      ice_debug(nullptr, ICE_DBG_PKG, "Found metadata section at offset: 0x%x\n", at + offset);
      *metadata = buf + offset;
      return ICE_SUCCESS;
    }
  }
  return ICE_ERR_DOES_NOT_EXIST;
}

ice_status ice_download_pkg(ice_hw *hw, const uint8_t *pkg, uint32_t size) {
  ice_pkg_bufs bufs;
  ice_status status = ice_verify_pkg(pkg, size, &bufs);
  if (status) return status;
  // Everything up to the first signing buffer goes to the device; each of
  // those buffers must hold a section table that fits it.
  uint32_t count = 0;
  while (count < bufs.count) {
    const uint8_t *buf = bufs.first + count * ICE_PKG_BUF_SIZE;
    if (!ice_pkg_buf_valid(buf)) return ICE_ERR_BUF_TOO_SHORT;
    if (ice_pkg_buf_first_type(buf) & ICE_METADATA_BUF) break;
    count++;
  }
  if (count == 0) return ICE_ERR_PARAM;

  status = ice_acquire_res(hw, ICE_GLOBAL_CFG_LOCK_RES_ID, ICE_RES_WRITE, ICE_GLOBAL_CFG_LOCK_TIMEOUT);
  if (status) return status;
  uint8_t *dma = (uint8_t *)ice_malloc(hw, ICE_PKG_BUF_SIZE);
  if (!dma) {
    ice_release_res(hw, ICE_GLOBAL_CFG_LOCK_RES_ID);
    return ICE_ERR_NO_MEMORY;
  }
  for (uint32_t b = 0; b < count && !status; b++) {
    memcpy(dma, bufs.first + b * ICE_PKG_BUF_SIZE, ICE_PKG_BUF_SIZE);
    ice_aq_desc desc;
    ice_fill_default_direct_desc(&desc, ice_aqc_opc_download_pkg);
    desc.flags |= ICE_AQ_FLAG_RD;
    if (b + 1 == count) ice_desc_set_u8(&desc, 16, kDownloadLastBuffer);
    status = ice_aq_submit(hw, &desc, dma, ICE_PKG_BUF_SIZE, nullptr);
    if (status)
      ice_debug(hw, ICE_DBG_PKG, "Pkg download failed: buffer %d, err %d, offset 0x%x\n", b, hw->adminq.sq_last_status,
                ice_desc_u32(&desc, 24));
  }
  ice_free(hw, dma);
  // The caller reads the firmware's answer to the failed buffer, not to the
  // lock's release.
  uint32_t last = hw->adminq.sq_last_status;
  ice_release_res(hw, ICE_GLOBAL_CFG_LOCK_RES_ID);
  if (status) hw->adminq.sq_last_status = last;
  return status;
}

ice_status ice_aq_upload_section(ice_hw *hw, uint8_t *buf, uint16_t size, ice_sq_cd *cd) {
  if (!buf || size != ICE_PKG_BUF_SIZE) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_upload_section);
  desc.flags |= ICE_AQ_FLAG_RD;
  return ice_aq_submit(hw, &desc, buf, size, cd);
}

ice_status ice_aq_get_pkg_info_list(ice_hw *hw, uint8_t *buf, uint16_t size, ice_sq_cd *cd) {
  if (!buf || size < 4) return ICE_ERR_PARAM;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_get_pkg_info_list);
  return ice_aq_submit(hw, &desc, buf, size, cd);
}
