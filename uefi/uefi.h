// Everything of the UEFI ABI the tool uses, in one include.
#pragma once

#include "uefi/efi.h"
#include "uefi/system_table.h"
#include "uefi/acpi.h"
#include "uefi/proto/device_io.h"
#include "uefi/proto/hii_database.h"
#include "uefi/proto/loaded_image.h"
#include "uefi/proto/pci_io.h"
#include "uefi/proto/pci_root_bridge_io.h"
#include "uefi/proto/shell.h"
#include "uefi/proto/shell_parameters.h"
#include "uefi/proto/simple_text_output.h"
