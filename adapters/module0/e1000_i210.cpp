// The I210 and I211: shadow-RAM reads (EERD) and writes (SRWR) under the
// SW/FW semaphore, the checksum update and the flash update that commits the
// shadow RAM, and the iNVM word map of a part without flash.
#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"

namespace {

// Gives the I210 family its NVM operations, choosing between two back ends when the parameters are
// set up: shadow RAM if a flash is detected, otherwise the one-time iNVM records. Shadow-RAM
// access goes through a chunking helper that takes and drops the semaphore around each run, while
// the checksum code takes the semaphore once and calls the raw register routines. A checksum
// update ends by copying the shadow RAM to flash, which is what makes earlier writes permanent.
// Hardware initialisation applies the PLL workaround to a part without flash before it hands over
// to the 82575 code.
constexpr uint32_t kSrwrTries = 100000;
constexpr uint32_t kSrwrStepUs = 5;
constexpr uint32_t kFlashUpdateTries = 20000;
constexpr uint32_t kFlashUpdateStepUs = 5;
constexpr uint16_t ID_LED_DEFAULT_I210 = 0x0819;
constexpr uint16_t ID_LED_DEFAULT_I210_SERDES = 0x0118;

// Write words through SRWR. A word whose done bit never shows ends the
// write with a failure: the shadow RAM cannot be known to hold it.
int32_t e1000_write_nvm_srwr(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("e1000_write_nvm_srwr");
  e1000_nvm_info *nvm = &hw->nvm;
  // The offset is tested first, so the subtraction cannot go negative. With a word_size of 64 and
  // an offset of 60, four words pass and five fail; zero words also count as an error here.
  if (offset >= nvm->word_size || words > (nvm->word_size - offset) || words == 0) {
    DEBUGOUT("nvm parameter(s) out of bounds\n");
    return E1000_ERR_NVM;
  }
  for (uint32_t i = 0; i < words; i++) {
    // One register write carries address, data and start bit together. The data word is widened
    // before the shift because a uint16_t would otherwise be promoted to a signed int.
    const uint32_t eewr = ((offset + i) << E1000_NVM_RW_ADDR_SHIFT) | ((uint32_t)data[i] << E1000_NVM_RW_REG_DATA) |
                          E1000_NVM_RW_REG_START;
    E1000_WRITE_REG(hw, E1000_SRWR, eewr);
    bool done = false;
    // Up to 100000 polls 5 us apart give each word about 500 ms.
    for (uint32_t k = 0; k < kSrwrTries; k++) {
      if (E1000_READ_REG(hw, E1000_SRWR) & E1000_NVM_RW_REG_DONE) {
        done = true;
        break;
      }
      usec_delay(kSrwrStepUs);
    }
    // Words written before this one stay in the shadow RAM; nothing is rolled back.
    if (!done) {
      DEBUGOUT("Shadow RAM write EEWR timed out\n");
      return E1000_ERR_NVM;
    }
  }
  return E1000_SUCCESS;
}

int32_t e1000_init_nvm_params_i210_op(e1000_hw *hw) { return e1000_init_nvm_params_i210(hw); }

// The shadow RAM is read and written in runs of at most
// E1000_EERD_EEWR_MAX_COUNT words, each under the NVM semaphore so that the
// firmware gets its turn between them; the first failure ends the access.
int32_t ChunkedAccess(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data,
                      int32_t (*access)(e1000_hw *, uint16_t, uint16_t, uint16_t *)) {
  int32_t status = E1000_SUCCESS;
  // With a maximum of M, a request for 2M + 3 words runs as M, M and 3. A request for zero words
  // never enters the loop and returns success without taking the semaphore.
  for (uint32_t i = 0; i < words; i += E1000_EERD_EEWR_MAX_COUNT) {
    const uint16_t count =
        static_cast<uint16_t>((words - i) / E1000_EERD_EEWR_MAX_COUNT > 0 ? E1000_EERD_EEWR_MAX_COUNT : (words - i));
    // Whatever code the acquire fails with, the caller sees E1000_ERR_SWFW_SYNC_I210. Runs that
    // finished before the failure keep their effect.
    if (hw->nvm.ops.acquire(hw) == E1000_SUCCESS) {
      status = access(hw, static_cast<uint16_t>(offset + i), count, data + i);
      hw->nvm.ops.release(hw);
    } else {
      status = E1000_ERR_SWFW_SYNC_I210;
    }
    if (status != E1000_SUCCESS) break;
  }
  return status;
}

// The iNVM words that fall back to a default when the iNVM does not hold
// them.
struct InvmDefault {
  uint16_t word;
  uint16_t value;
};
constexpr InvmDefault kInvmDefaults[] = {{NVM_ID_LED_SETTINGS, NVM_RESERVED_WORD},
                                         {NVM_INIT_CTRL_2, NVM_INIT_CTRL_2_DEFAULT_I211},
                                         {NVM_INIT_CTRL_4, NVM_INIT_CTRL_4_DEFAULT_I211},
                                         {NVM_LED_1_CFG, NVM_LED_1_CFG_DEFAULT_I211},
                                         {NVM_LED_0_2_CFG, NVM_LED_0_2_CFG_DEFAULT_I211}};

// Returns an entry of the static table, or nullptr for a word without a default. The iNVM read
// uses that difference to decide whether a missing word is an error.
const InvmDefault *FindInvmDefault(uint16_t word) {
  for (const InvmDefault &d : kInvmDefaults)
    if (d.word == word) return &d;
  return nullptr;
}

}  // namespace

// The 82575 set-up goes first so that the I210 entry replaces the one it leaves. The NVM
// operations themselves are installed only once init_params is called.
void e1000_init_function_pointers_i210(e1000_hw *hw) {
  e1000_init_function_pointers_82575(hw);
  hw->nvm.ops.init_params = e1000_init_nvm_params_i210_op;
}

bool e1000_get_flash_presence_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_flash_presence_i210");
  return (E1000_READ_REG(hw, E1000_EECD) & E1000_EECD_FLASH_DETECTED_I210) != 0;
}

// The 82575 parameters are set first and the I210 pointers laid over them. The status of that
// first step is kept and returned at the end, so the pointers are in place even when it reports a
// failure.
int32_t e1000_init_nvm_params_i210(e1000_hw *hw) {
  e1000_nvm_info *nvm = &hw->nvm;
  DEBUGFUNC("e1000_init_nvm_params_i210");
  const int32_t ret = e1000_init_nvm_params_82575(hw);
  nvm->ops.acquire = e1000_acquire_nvm_i210;
  nvm->ops.release = e1000_release_nvm_i210;
  nvm->ops.valid_led_default = e1000_valid_led_default_i210;
  // This choice is made once, here. Callers then go through nvm->ops and need not know which back
  // end they have.
  if (e1000_get_flash_presence_i210(hw)) {
    nvm->type = e1000_nvm_flash_hw;
    nvm->ops.read = e1000_read_nvm_srrd_i210;
    nvm->ops.write = e1000_write_nvm_srwr_i210;
    nvm->ops.validate = e1000_validate_nvm_checksum_i210;
    nvm->ops.update = e1000_update_nvm_checksum_i210;
  } else {
    nvm->type = e1000_nvm_invm;
    nvm->ops.read = e1000_read_invm_i210;
    // The iNVM is treated as read-only, so write, validate and update become the shared null
    // operations.
    nvm->ops.write = e1000_null_write_nvm;
    nvm->ops.validate = e1000_null_ops_generic;
    nvm->ops.update = e1000_null_ops_generic;
  }
  return ret;
}

int32_t e1000_get_hw_semaphore_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_hw_semaphore_i210");
  return e1000_take_hw_semaphore(hw, true, __func__);
}

// The shared routine receives the I210 way of taking the hardware semaphore as a callback; the
// release below passes the same one.
int32_t e1000_acquire_swfw_sync_i210(e1000_hw *hw, uint16_t mask) {
  DEBUGFUNC("e1000_acquire_swfw_sync_i210");
  return e1000_acquire_swfw_sync_with(hw, mask, e1000_get_hw_semaphore_i210, "e1000_acquire_swfw_sync_i210");
}

void e1000_release_swfw_sync_i210(e1000_hw *hw, uint16_t mask) {
  DEBUGFUNC("e1000_release_swfw_sync_i210");
  e1000_release_swfw_sync_with(hw, mask, e1000_get_hw_semaphore_i210, "e1000_release_swfw_sync_i210");
}

int32_t e1000_acquire_nvm_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_acquire_nvm_i210");
  return e1000_acquire_swfw_sync_i210(hw, E1000_SWFW_EEP_SM);
}

// Must name the same mask as the acquire, or a different resource would be released.
void e1000_release_nvm_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_release_nvm_i210");
  e1000_release_swfw_sync_i210(hw, E1000_SWFW_EEP_SM);
}

// Takes the semaphore itself for each run, so code that already holds it calls e1000_read_nvm_eerd
// instead.
int32_t e1000_read_nvm_srrd_i210(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("e1000_read_nvm_srrd_i210");
  return ChunkedAccess(hw, offset, words, data, e1000_read_nvm_eerd);
}

// Changes the shadow RAM only; the words reach the flash when the update operation runs.
int32_t e1000_write_nvm_srwr_i210(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("e1000_write_nvm_srwr_i210");
  return ChunkedAccess(hw, offset, words, data, e1000_write_nvm_srwr);
}

// Walks the iNVM dword by dword and returns the first word record whose address matches. On
// failure *data is left untouched, which lets callers supply their own default.
int32_t e1000_read_invm_word_i210(e1000_hw *hw, uint8_t address, uint16_t *data) {
  DEBUGFUNC("e1000_read_invm_word_i210");
  for (uint32_t i = 0; i < E1000_INVM_SIZE; i++) {
    const uint32_t invm_dword = E1000_READ_REG(hw, E1000_INVM_DATA + 4 * i);
    const uint32_t record_type = INVM_DWORD_TO_RECORD_TYPE(invm_dword);
    // An uninitialised record marks the end of the used area, so nothing beyond it is searched.
    if (record_type == E1000_INVM_UNINITIALIZED_STRUCTURE) break;
    // Skips the payload so that its dwords are not mistaken for record headers. The loop's own
    // increment then steps past the header: a record at index 4 with N data dwords leads to index
    // 5 + N.
    if (record_type == E1000_INVM_CSR_AUTOLOAD_STRUCTURE) i += E1000_INVM_CSR_AUTOLOAD_DATA_SIZE_IN_DWORDS;
    if (record_type == E1000_INVM_RSA_KEY_SHA256_STRUCTURE) i += E1000_INVM_RSA_KEY_SHA256_DATA_SIZE_IN_DWORDS;
    if (record_type == E1000_INVM_WORD_AUTOLOAD_STRUCTURE && INVM_DWORD_TO_WORD_ADDRESS(invm_dword) == address) {
      *data = static_cast<uint16_t>(INVM_DWORD_TO_WORD_DATA(invm_dword));
      NalDebugPrint(E1000_DEBUG_ERROR, "%s: Read INVM Word 0x%02x = %x", __func__, address, *data);
      return E1000_SUCCESS;
    }
  }
  DEBUGOUT("Requested word 0x%02x not found in OTP\n", address);
  return E1000_ERR_INVM_VALUE_NOT_FOUND;
}

// Emulates an NVM word map, resolving each word on its own: iNVM with a default, iNVM without one,
// or a value already held in hw. Only a missing word 0 to 2 makes the read fail.
int32_t e1000_read_invm_i210(e1000_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  DEBUGFUNC("e1000_read_invm_i210");
  for (uint32_t k = 0; k < words; k++) {
    const uint16_t word = static_cast<uint16_t>(offset + k);
    uint16_t *out = &data[k];
    int32_t ret = E1000_SUCCESS;
    if (const InvmDefault *fallback = FindInvmDefault(word)) {
      // Any non-zero status means the word was not found, so the default takes its place and the
      // read goes on.
      if (e1000_read_invm_word_i210(hw, static_cast<uint8_t>(word), out)) *out = fallback->value;
      continue;
    }
    switch (word) {
      case 0x00:
      case 0x01:
      case 0x02:
        ret = e1000_read_invm_word_i210(hw, static_cast<uint8_t>(word), out);
        // The MAC address has no default, so the whole read ends here; words already resolved stay
        // in the caller's buffer.
        if (ret) {
          DEBUGOUT("MAC Addr not found in iNVM\n");
          return ret;
        }
        break;
      case NVM_SUB_DEV_ID:
        *out = hw->subsystem_device_id;
        break;
      case NVM_SUB_VEN_ID:
        *out = hw->subsystem_vendor_id;
        break;
      case NVM_DEV_ID:
        *out = hw->device_id;
        break;
      case NVM_VEN_ID:
        *out = hw->vendor_id;
        break;
      // An unmapped word still counts as success, so the caller can recognise it only by the
      // NVM_RESERVED_WORD value.
      default:
        DEBUGOUT("NVM word 0x%02x is not mapped.\n", word);
        *out = NVM_RESERVED_WORD;
        break;
    }
  }
  return E1000_SUCCESS;
}

int32_t e1000_validate_nvm_checksum_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_validate_nvm_checksum_i210");
  if (hw->nvm.ops.acquire(hw) != E1000_SUCCESS) return E1000_ERR_SWFW_SYNC_I210;
  // The semaphore is held for the whole sum, so the reads go to EERD directly.
  int32_t (*read_op)(e1000_hw *, uint16_t, uint16_t, uint16_t *) = hw->nvm.ops.read;
  // The generic check reads through ops.read, which normally takes the semaphore for each run.
  // Pointing it at the raw routine avoids a second acquire while this function holds the
  // semaphore.
  hw->nvm.ops.read = e1000_read_nvm_eerd;
  const int32_t status = e1000_validate_nvm_checksum_generic(hw);
  // Put back before the release and whatever the result, so later reads take the semaphore again.
  hw->nvm.ops.read = read_op;
  hw->nvm.ops.release(hw);
  return status;
}

int32_t e1000_update_nvm_checksum_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_update_nvm_checksum_i210");
  uint16_t nvm_data = 0;
  // A trial read: if EERD does not answer, the update stops before it takes the semaphore or
  // starts the long loop. The value itself is not used.
  int32_t ret = e1000_read_nvm_eerd(hw, 0, 1, &nvm_data);
  if (ret != E1000_SUCCESS) {
    DEBUGOUT("EEPROM read failed\n");
    return ret;
  }
  if (hw->nvm.ops.acquire(hw) != E1000_SUCCESS) return E1000_ERR_SWFW_SYNC_I210;
  uint16_t checksum = 0;
  // Sums the words below the checksum word, letting the total wrap at 16 bits.
  for (uint16_t i = 0; i < NVM_CHECKSUM_REG; i++) {
    ret = e1000_read_nvm_eerd(hw, i, 1, &nvm_data);
    if (ret) {
      hw->nvm.ops.release(hw);
      DEBUGOUT("NVM Read Error while updating checksum.\n");
      return ret;
    }
    checksum = static_cast<uint16_t>(checksum + nvm_data);
  }
  // Chosen so that the sum including this word equals NVM_SUM modulo 65536. If the words add up to
  // NVM_SUM + 1, the checksum is 0xFFFF.
  checksum = static_cast<uint16_t>(NVM_SUM - checksum);
  ret = e1000_write_nvm_srwr(hw, NVM_CHECKSUM_REG, 1, &checksum);
  // The shadow RAM does not answer a write it refused: the word is read
  // back before the flash update commits the shadow RAM, so that a wrong
  // checksum never reaches the flash.
  uint16_t stored = 0;
  if (ret == E1000_SUCCESS) ret = e1000_read_nvm_eerd(hw, NVM_CHECKSUM_REG, 1, &stored);
  if (ret == E1000_SUCCESS && stored != checksum) ret = E1000_ERR_NVM;
  if (ret != E1000_SUCCESS) {
    hw->nvm.ops.release(hw);
    DEBUGOUT("NVM Write Error while updating checksum.\n");
    return ret;
  }
  // Released before the flash update, which takes no semaphore itself and may wait through two
  // polling periods.
  hw->nvm.ops.release(hw);
  return e1000_update_flash_i210(hw);
}

// Polls for at most 20000 x 5 us, about 100 ms. The bit is tested before each delay, so a finished
// update returns at once.
int32_t e1000_pool_flash_update_done_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_pool_flash_update_done_i210");
  for (uint32_t i = 0; i < kFlashUpdateTries; i++) {
    if (E1000_READ_REG(hw, E1000_EECD) & E1000_EECD_FLUDONE_I210) return E1000_SUCCESS;
    usec_delay(kFlashUpdateStepUs);
  }
  return E1000_ERR_NVM;
}

int32_t e1000_update_flash_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_update_flash_i210");
  // Waits for an earlier update to finish before a new one is requested.
  int32_t ret = e1000_pool_flash_update_done_i210(hw);
  if (ret == E1000_ERR_NVM) {
    DEBUGOUT("Flash update time out\n");
    return ret;
  }
  // Read-modify-write, so the other EECD bits keep their values while the update is requested.
  E1000_WRITE_REG(hw, E1000_EECD, E1000_READ_REG(hw, E1000_EECD) | E1000_EECD_FLUPD_I210);
  ret = e1000_pool_flash_update_done_i210(hw);
  if (ret == E1000_SUCCESS)
    DEBUGOUT("Flash update complete\n");
  else
    DEBUGOUT("Flash update time out\n");
  return ret;
}

int32_t e1000_valid_led_default_i210(e1000_hw *hw, uint16_t *data) {
  DEBUGFUNC("e1000_valid_led_default_i210");
  // A failed read is turned into 0xFFFF, which the next test treats as unset, so the caller gets a
  // usable default and a success status.
  if (hw->nvm.ops.read(hw, NVM_ID_LED_SETTINGS, 1, data)) *data = 0xFFFF;
  if (*data == 0 || *data == 0xFFFF) {
    *data = hw->phy.media_type == e1000_media_type_internal_serdes ? ID_LED_DEFAULT_I210_SERDES : ID_LED_DEFAULT_I210;
  }
  return E1000_SUCCESS;
}

// The version fields fill from dword 61 downwards, the low field of a dword before its high one,
// so the last one filled is the current version. The image type is found by a similar walk.
int32_t e1000_read_invm_version(e1000_hw *hw, e1000_fw_version *invm_ver) {
  DEBUGFUNC("e1000_read_invm_version");
  constexpr uint32_t kLast = 61;
  uint32_t d[E1000_INVM_SIZE];
  for (uint32_t i = 0; i < E1000_INVM_SIZE; i++) d[i] = E1000_READ_REG(hw, E1000_INVM_DATA + 4 * i);
  auto low = [](uint32_t v) { return (v >> 3) & 0x3FF; };    // bits 12:3
  auto high = [](uint32_t v) { return (v >> 13) & 0x3FF; };  // bits 22:13
  auto image = [](uint32_t v) { return (v >> 23) & 0x3F; };  // bits 28:23
  auto kind = [](uint32_t v) { return v & 0x3; };            // bits 1:0

  bool found = false;
  uint32_t version = 0;
  // An empty low field in the top dword means no version was ever stored, which is reported as
  // version 0.
  if (low(d[kLast]) == 0) {
    found = true;
  } else if (high(d[kLast]) == 0) {
    version = low(d[kLast]);
    found = true;
  } else {
    // Dword i + 1 is known to have both fields filled. If dword i is empty or of another kind, the
    // answer is the high field above it; if only its low field is filled, that is the answer.
    for (uint32_t i = kLast - 1; i >= 1 && !found; i--) {
      if ((low(d[i]) == 0 && kind(d[i]) == 0) || kind(d[i]) != 0) {
        version = high(d[i + 1]);
        found = true;
      } else if (high(d[i]) == 0 && kind(d[i]) == 0) {
        version = low(d[i]);
        found = true;
      }
    }
  }
  // The low four bits are the minor number: 0x25 gives major 2, minor 5. Without a match the
  // caller's fields stay unchanged.
  if (found) {
    invm_ver->invm_major = static_cast<uint8_t>(version >> 4);
    invm_ver->invm_minor = static_cast<uint8_t>(version & 0xF);
  }
  if (image(d[kLast]) == 0) {
    invm_ver->invm_img_type = 0;
    return E1000_SUCCESS;
  }
  // The lowest filled image field wins: with types 1 in dword 61, 2 in dword 60 and 0 in dword 59,
  // the result is 2.
  for (uint32_t i = kLast - 1; i >= 1; i--) {
    if ((kind(d[i]) == 0 && image(d[i]) == 0) || kind(d[i]) != 0) {
      invm_ver->invm_img_type = static_cast<uint8_t>(image(d[i + 1]));
      return E1000_SUCCESS;
    }
  }
  return found ? E1000_SUCCESS : E1000_ERR_INVM_VALUE_NOT_FOUND;
}

// ---- configuration done, hardware initialisation, PLL workaround --------------------------

namespace {

constexpr uint32_t kCfgDoneI210Polls = 100;  // 1 ms apart
constexpr uint32_t E1000_WUC = 0x05800;
constexpr uint32_t E1000_INVM_AUTOLOAD = 0x12024;  // the autoload word the next power-up takes
constexpr uint32_t kAutoloadAddress = 0xA0;
constexpr uint8_t kInvmAutoloadWord = 0x0A;
// Used when the iNVM holds no autoload word; with the PLL bit added it becomes 0x203F.
constexpr uint16_t kInvmAutoloadDefault = 0x202F;
constexpr uint16_t kAutoloadPllBit = 1u << 4;
constexpr uint32_t kPllTries = 5;
constexpr uint32_t kPllPageRegister = 22;
constexpr uint16_t kPllPage = 0xFC;
constexpr uint32_t kPllStateRegister = 14;
constexpr uint16_t kPllUnconfigured = 0xFF;
constexpr uint32_t kPllStepUs = 20;
constexpr uint32_t E1000_CTRL_EXT_PHYPDEN = 1u << 20;
constexpr uint32_t E1000_CTRL_EXT_SDLPE = 1u << 18;
constexpr uint32_t kPciPmcsr = 0x44;
constexpr uint16_t kPciPmcsrStateMask = 0x3;  // 3 = D3hot
constexpr uint32_t kD3Ms = 1;

}  // namespace

// Waits up to 100 ms. A timeout is only logged and success is still returned, so initialisation
// carries on without the done bit.
int32_t e1000_get_cfg_done_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_get_cfg_done_i210");
  uint32_t i = 0;
  for (; i < kCfgDoneI210Polls; i++) {
    if (E1000_READ_REG(hw, E1000_EEMNGCTL) & E1000_NVM_CFG_DONE_PORT_0) break;
    msec_delay(1);
  }
  if (i == kCfgDoneI210Polls) DEBUGOUT("MNG configuration cycle has not completed.\n");
  return E1000_SUCCESS;
}

// A flash-less part whose PHY PLL came up unconfigured: each try resets the
// PHY and cycles the function through D3 with the PLL bit in the autoload
// word, then restores the word.
int32_t e1000_pll_workaround_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_pll_workaround_i210");
  if (hw->phy.ops.acquire) {
    const int32_t acquired = hw->phy.ops.acquire(hw);
    if (acquired != E1000_SUCCESS) return acquired;
  }
  // WUC and MDICNFG are saved because the workaround changes both; MDICNFG is restored after the
  // loop on either outcome, WUC at the end of each cycle.
  const uint32_t wuc = E1000_READ_REG(hw, E1000_WUC);
  const uint32_t mdicnfg = E1000_READ_REG(hw, E1000_MDICNFG);
  E1000_WRITE_REG(hw, E1000_MDICNFG, mdicnfg & ~E1000_MDICNFG_EXT_MDIO);
  uint16_t autoload = 0;
  if (e1000_read_invm_word_i210(hw, kInvmAutoloadWord, &autoload) != E1000_SUCCESS) autoload = kInvmAutoloadDefault;
  const uint16_t withPll = static_cast<uint16_t>(autoload | kAutoloadPllBit);
  // Stays a failure unless a try finds the PLL configured.
  int32_t ret = E1000_ERR_PHY;
  for (uint32_t i = 0; i < kPllTries; i++) {
    uint16_t state = kPllUnconfigured;
    e1000_write_phy_reg_mdic(hw, kPllPageRegister, kPllPage);
    usec_delay(kPllStepUs);
    // A PHY that does not answer counts as unconfigured.
    if (e1000_read_phy_reg_mdic(hw, kPllStateRegister, &state) != E1000_SUCCESS) state = kPllUnconfigured;
    usec_delay(kPllStepUs);
    // Page 0 is selected again before the result is tested, so both ways out leave the PHY on its
    // normal page.
    e1000_write_phy_reg_mdic(hw, kPllPageRegister, 0);
    // Only the low byte counts: 0x12FF is still unconfigured. The test comes before the reset, so
    // a PHY that is already up is left alone.
    if ((state & 0xFF) != kPllUnconfigured) {
      ret = E1000_SUCCESS;
      break;
    }
    E1000_WRITE_REG(hw, E1000_CTRL, E1000_READ_REG(hw, E1000_CTRL) | E1000_CTRL_PHY_RST);
    E1000_WRITE_REG(hw, E1000_CTRL_EXT,
                    E1000_READ_REG(hw, E1000_CTRL_EXT) | E1000_CTRL_EXT_PHYPDEN | E1000_CTRL_EXT_SDLPE);
    E1000_WRITE_REG(hw, E1000_WUC, 0);
    // The word sits in the upper half and its address in the lower: 0x203F gives 0x203F00A0. It
    // must be in place before the D3 cycle, since the power-up is what loads it.
    E1000_WRITE_REG(hw, E1000_INVM_AUTOLOAD, ((uint32_t)withPll << 16) | kAutoloadAddress);
    uint16_t pm = 0;
    e1000_read_pci_cfg(hw, kPciPmcsr, &pm);
    uint16_t d3 = static_cast<uint16_t>(pm | kPciPmcsrStateMask);
    e1000_write_pci_cfg(hw, kPciPmcsr, &d3);
    msec_delay(kD3Ms);
    // Clearing the state bits selects D0. With pm at 0x0100, the function is sent to 0x0103 and
    // back to 0x0100.
    uint16_t d0 = static_cast<uint16_t>(pm & ~kPciPmcsrStateMask);
    e1000_write_pci_cfg(hw, kPciPmcsr, &d0);
    // The original word goes back only after the return to D0, so later power-ups do not carry the
    // PLL bit.
    E1000_WRITE_REG(hw, E1000_INVM_AUTOLOAD, ((uint32_t)autoload << 16) | kAutoloadAddress);
    E1000_WRITE_REG(hw, E1000_WUC, wuc);
  }
  if (ret != E1000_SUCCESS) DEBUGOUT("PLL not configured after the workaround\n");
  E1000_WRITE_REG(hw, E1000_MDICNFG, mdicnfg);
  if (hw->phy.ops.release) hw->phy.ops.release(hw);
  return ret;
}

int32_t e1000_init_hw_i210(e1000_hw *hw) {
  DEBUGFUNC("e1000_init_hw_i210");
  // The workaround runs before the 82575 initialisation, and its failure ends the whole
  // initialisation.
  if (hw->mac.type >= e1000_i210 && !e1000_get_flash_presence_i210(hw)) {
    const int32_t ret = e1000_pll_workaround_i210(hw);
    if (ret != E1000_SUCCESS) return ret;
  }
  // Installed before the call below so that the I210 wait is already in place during that
  // initialisation.
  hw->phy.ops.get_cfg_done = e1000_get_cfg_done_i210;
  return e1000_init_hw_82575(hw);
}
