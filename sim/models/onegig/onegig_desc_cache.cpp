/*
 * Maps a port's register offsets onto the shared descriptor memory: the page registers pick one of
 * four pages, and an offset inside a window becomes an index in that page. Read and Write return
 * false for any other offset, or when there is no cache.
 */
#include "sim/models/onegig/onegig_desc_cache.h"

namespace sim::onegig {

namespace {

constexpr uint32_t kRxPage = 0x25FC, kTxPage = 0x35FC, kRxWindow = 0x6000, kTxWindow = 0x7000, kWindowBytes = 0x1000,
                   kPageMask = 3, kPageDwords = 1024;

}  // namespace

// With rx_page_ 2, offset 0x6010 is dword 2 * 1024 + 4 = 2052; Write masks the page to 0-3, which
// keeps the index below 4096.
uint32_t *DescriptorCacheWindows::Dword(uint32_t offset) {
  if (offset >= kRxWindow && offset < kRxWindow + kWindowBytes)
    return &cache_->rx[rx_page_ * kPageDwords + (offset - kRxWindow) / 4];
  if (offset >= kTxWindow && offset < kTxWindow + kWindowBytes)
    return &cache_->tx[tx_page_ * kPageDwords + (offset - kTxWindow) / 4];
  return nullptr;
}

bool DescriptorCacheWindows::Read(uint32_t offset, uint32_t *value) {
  if (!cache_) return false;
  if (offset == kRxPage || offset == kTxPage) {
    *value = offset == kRxPage ? rx_page_ : tx_page_;
    return true;
  }
  uint32_t *dword = Dword(offset);
  if (!dword) return false;
  *value = *dword;
  return true;
}

bool DescriptorCacheWindows::Write(uint32_t offset, uint32_t value) {
  if (!cache_) return false;
  if (offset == kRxPage || offset == kTxPage) {
    (offset == kRxPage ? rx_page_ : tx_page_) = value & kPageMask;
    return true;
  }
  uint32_t *dword = Dword(offset);
  if (!dword) return false;
  *dword = value;
  return true;
}

}  // namespace sim::onegig
