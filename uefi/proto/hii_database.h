// HII database protocol: the tool only checks that the firmware publishes it.
#pragma once

#include "uefi/efi.h"

#define EFI_HII_DATABASE_PROTOCOL_GUID \
  {0xef9fc172, 0xa1b2, 0x4693, {0xb3, 0x27, 0x6d, 0x32, 0xfc, 0x41, 0x60, 0x42}}
