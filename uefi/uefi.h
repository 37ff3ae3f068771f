// Everything of the UEFI ABI the tool uses, in one include.
#pragma once

#include "efi.h"
#include "system_table.h"
#include "acpi.h"
#include "proto/device_io.h"
#include "proto/hii_database.h"
#include "proto/loaded_image.h"
#include "proto/pci_io.h"
#include "proto/pci_root_bridge_io.h"
#include "proto/shell.h"
#include "proto/shell_parameters.h"
#include "proto/simple_text_output.h"
