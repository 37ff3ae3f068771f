// HII database protocol: the tool only checks that the firmware publishes it.
#pragma once

#include "uefi/efi.h"

#define EFI_HII_DATABASE_PROTOCOL_GUID                                             \
  {                                                                                \
    0xef9fc172, 0xa1b2, 0x4693, { 0xb3, 0x27, 0x6d, 0x32, 0xfc, 0x41, 0x60, 0x42 } \
  }
// The GUID is all the tool holds of the protocol: its initializer must fill
// an EFI_GUID field by field, the 32-bit word first and the eight bytes last.
static_assert(
    [] {
      constexpr EFI_GUID guid = EFI_HII_DATABASE_PROTOCOL_GUID;
      return guid.Data1 == 0xef9fc172 && guid.Data2 == 0xa1b2 && guid.Data3 == 0x4693 && guid.Data4[0] == 0xb3 &&
             guid.Data4[7] == 0x42;
    }(),
    "EFI_HII_DATABASE_PROTOCOL_GUID layout");
