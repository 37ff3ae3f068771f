// Offload defaults the families' set-up stores (TSO setting, a test IPsec
// association), the IPsec rows kept in the adapter record, and the copy of
// the transmit-offload parameters.
#include <string.h>

#include "src/naldevice_generic.h"
#include "src/efi2/nalos.h"
#include "src/base/nalstatus.h"

namespace {

constexpr uint32_t kDefaultTsoSetting = 560;
// The 16-byte key takes the 4-byte pattern 4 times.
constexpr uint32_t kKeyPatternRepeats = sizeof(NAL_IPSEC_SA_ROW::Key) / sizeof(uint32_t);
constexpr uint32_t kNewRowFields[3] = {0xFFFFFFFF, 1, 0};
constexpr uint16_t kDefaultIpSecSetting = 1;
constexpr uint8_t kDefaultIpSecSettings[4] = {1, 1, 0, 0};
// "KEYPATTERN:SALT", two 32-bit numbers.
constexpr char kIpSecTestAssociationSetting[] = "TESSALINE_IPSEC_TEST_ASSOCIATION";

// Turns a handle into the adapter structure, or nullptr for an invalid handle, so callers test one
// pointer.
NAL_ADAPTER_STRUCTURE *Record(NAL_ADAPTER_HANDLE Handle) {
  return NAL_IS_HANDLE_VALID(Handle) ? _NalHandleToStructurePointer(Handle) : nullptr;
}

NAL_IPSEC_SA_ROW *Rows(NAL_ADAPTER_STRUCTURE *Adapter) {
  return static_cast<NAL_IPSEC_SA_ROW *>(Adapter->IpSecConfiguration.Rows);
}

}  // namespace

NAL_STATUS _NalSetTsoSetting(NAL_ADAPTER_HANDLE Handle, const uint32_t *Setting) {
  NAL_ADAPTER_STRUCTURE *adapter = Record(Handle);
  if (adapter == nullptr || Setting == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  adapter->TsoSetting = *Setting;
  return NAL_SUCCESS;
}

NAL_STATUS _NalSetDefaultTsoConfiguration(NAL_ADAPTER_HANDLE Handle) {
  const uint32_t setting = kDefaultTsoSetting;
  return _NalSetTsoSetting(Handle, &setting);
}

// The adapter keeps its own table and copies the caller's rows into it, so the caller still owns
// Configuration->Rows. That array must hold as many rows as the adapter's table, since the whole
// table is copied, not just the rows in use.
NAL_STATUS NalSetIpSecConfiguration(NAL_ADAPTER_HANDLE Handle, const NAL_IPSEC_CONFIGURATION *Configuration) {
  NAL_ADAPTER_STRUCTURE *adapter = Record(Handle);
  if (adapter == nullptr || Configuration == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  if (adapter->IpSecConfiguration.Rows == nullptr) {
    const uint32_t count = NalGetMaxIpSecSaCount(Handle);
    // An adapter without associations gets no table; the other settings are still stored, with a
    // null row pointer.
    if (count != 0) {
      const size_t bytes = static_cast<size_t>(count) * sizeof(NAL_IPSEC_SA_ROW);
      void *rows = NAL_ALLOC(bytes);
      if (rows == nullptr) {
        return NAL_RESOURCE_ALLOCATION_FAILED;
      }
      memset(rows, 0, bytes);
      adapter->IpSecConfiguration.Rows = rows;
      adapter->IpSecRowCount = count;
    }
  }
  void *table = adapter->IpSecConfiguration.Rows;
  // The last test covers a caller that passes the adapter's own table back: source and destination
  // would be the same memory, which memcpy does not allow.
  if (Configuration->Rows != nullptr && table != nullptr && Configuration->Rows != table) {
    memcpy(table, Configuration->Rows, static_cast<size_t>(adapter->IpSecRowCount) * sizeof(NAL_IPSEC_SA_ROW));
  }
  // The assignment also overwrites the row pointer with the caller's, so the adapter's own table,
  // saved above, must be put back right after it.
  adapter->IpSecConfiguration = *Configuration;
  adapter->IpSecConfiguration.Rows = table;
  return NAL_SUCCESS;
}

// The product carries no key of its own: the test association's key pattern
// and salt come from the setting, and without it nothing is stored.
NAL_STATUS _NalSetDefaultIpSecConfiguration(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  const uint32_t count = NalGetMaxIpSecSaCount(Handle);
  if (count == 0) {
    return NAL_SUCCESS;
  }
  uint32_t association[2] = {};
  if (!NalGetNumericSetting(kIpSecTestAssociationSetting, association, 2)) {
    NalDebugPrint(NAL_DEBUG_INIT, "IPsec defaults not stored: no test association (%s) given\n",
                  kIpSecTestAssociationSetting);
    return NAL_NOT_IMPLEMENTED;
  }
  const uint32_t key_pattern = association[0], salt = association[1];
  // Room for the full table although only row 0 is filled, because NalSetIpSecConfiguration copies
  // every row of the adapter's table. The others go over as zeros.
  const size_t bytes = static_cast<size_t>(count) * sizeof(NAL_IPSEC_SA_ROW);
  NAL_IPSEC_SA_ROW *rows = static_cast<NAL_IPSEC_SA_ROW *>(NAL_ALLOC(bytes));
  if (rows == nullptr) {
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  memset(rows, 0, bytes);
  for (uint32_t i = 0; i < kKeyPatternRepeats; i++) {
    // The pattern lands at key bytes 0, 4, 8 and 12, in the byte order of the machine.
    memcpy(rows[0].Key + i * sizeof(key_pattern), &key_pattern, sizeof(key_pattern));
  }
  rows[0].Salt = salt;
  memcpy(rows[0].Fields, kNewRowFields, sizeof(kNewRowFields));
  NAL_IPSEC_CONFIGURATION configuration{};
  configuration.Rows = rows;
  configuration.Setting = kDefaultIpSecSetting;
  configuration.CurrentRow = 0;
  memcpy(configuration.Settings, kDefaultIpSecSettings, sizeof(kDefaultIpSecSettings));
  NAL_STATUS status = NalSetIpSecConfiguration(Handle, &configuration);
  // The rows were only a source for the copy, so they are freed whether or not storing succeeded.
  NAL_FREE(rows);
  return status;
}

// An answer of 0 can mean row 0 or that nothing could be read; in the second case Row is not
// written.
uint8_t _NalGetCurrentIpSecRow(NAL_ADAPTER_HANDLE Handle, NAL_IPSEC_SA_ROW *Row) {
  NAL_ADAPTER_STRUCTURE *adapter = Record(Handle);
  if (adapter == nullptr || Row == nullptr || Rows(adapter) == nullptr) {
    return 0;
  }
  const uint8_t index = adapter->IpSecConfiguration.CurrentRow;
  // CurrentRow may come unchecked from a stored configuration. If it lies past the table, Row
  // stays unchanged but the index is still returned.
  if (index < adapter->IpSecRowCount) {
    *Row = Rows(adapter)[index];
  }
  return index;
}

NAL_STATUS _NalSetCurrentIpSecRow(NAL_ADAPTER_HANDLE Handle, uint8_t Index, NAL_IPSEC_SA_ROW *Row) {
  NAL_ADAPTER_STRUCTURE *adapter = Record(Handle);
  if (adapter == nullptr || Row == nullptr) {
    return NAL_SUCCESS;
  }
  // An index past the table would make every later row access read beyond it.
  if (Rows(adapter) == nullptr || Index >= adapter->IpSecRowCount) {
    return NAL_INVALID_PARAMETER;
  }
  // Set only after the range check, so a refused index leaves the earlier row current.
  adapter->IpSecConfiguration.CurrentRow = Index;
  *Row = Rows(adapter)[Index];
  return NAL_SUCCESS;
}

uint32_t _NalGetUsedIpSecSaCount(NAL_ADAPTER_HANDLE Handle) {
  return _NalQuerySlot<&NAL_ADAPTER_FUNCTIONS::_NalGetUsedIpSecSaCount>(uint32_t{0}, Handle);
}

// Adapter must not be null. Pointer and count are cleared together, so the row functions see an
// empty table and the next NalSetIpSecConfiguration allocates a new one.
void _NalFreeIpSecConfiguration(NAL_ADAPTER_STRUCTURE *Adapter) {
  NAL_FREE(Adapter->IpSecConfiguration.Rows);
  Adapter->IpSecConfiguration.Rows = nullptr;
  Adapter->IpSecRowCount = 0;
}

NAL_STATUS _NalGetTxOffloadParameters(NAL_ADAPTER_HANDLE Handle, uint8_t *Parameters) {
  NAL_ADAPTER_STRUCTURE *adapter = Record(Handle);
  if (adapter == nullptr) {
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  if (Parameters == nullptr) {
    return NAL_INVALID_PARAMETER;
  }
  // The size comes from the adapter's field, so Parameters must have room for all 36 bytes.
  memcpy(Parameters, adapter->TransmitOffloadParameters, sizeof(adapter->TransmitOffloadParameters));
  return NAL_SUCCESS;
}
