// The status text table: its rows in their fixed order, the texts that the
// system's own operations return, and the look-up's edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/nalstatus.h"

namespace {

// Every code of the table, in table order (two codes occur twice).
const std::vector<NAL_STATUS> kTableOrder = {
    0xC86A0002u, 0xC86A0003u, 0xC86A0004u, 0xC86A0005u, 0xC86A0006u, 0xC86A0007u,
    0xC86A0008u, 0xC86A0009u, 0xC86A0A00u, 0xC86A0A01u, 0xC86A0A02u, 0xC86A0A03u,
    0xC86A0A04u, 0xC86A0A05u, 0xC86A0A06u, 0xC86A0AB0u, 0xC86A0AD0u, 0xC86A8001u,
    0xC86A8002u, 0xC86A8003u, 0xC86A8004u, 0xC86A8005u, 0xC86A8006u, 0xC86A8007u,
    0xC86A8008u, 0xC86A8009u, 0xC86A800Au, 0xC86A800Bu, 0xC86A800Cu, 0xC86A800Eu,
    0xC86A800Fu, 0xC86A8010u, 0xC86A8011u, 0xC86A8012u, 0xC86A8013u, 0xC86A8014u,
    0xC86A8015u, 0xC86A8016u, 0xC86A8017u, 0xC86A8018u, 0xC86A8019u, 0xC86A8020u,
    0xC86A8021u, 0xC86A8022u, 0xC86A8023u, 0xC86A8024u, 0xC86A8025u, 0xC86A8026u,
    0xC86A8027u, 0xC86A8028u, 0xC86A8029u, 0xC86A4002u, 0xC86A4003u, 0xC86A4006u,
    0xC86A4007u, 0xC86A4008u, 0xC86A4009u, 0xC86A4010u, 0xC86A4011u, 0xC86A4012u,
    0xC86A4013u, 0xC86A2001u, 0xC86A2002u, 0xC86A2003u, 0xC86A2004u, 0xC86A2005u,
    0xC86A2006u, 0xC86A2007u, 0xC86A2008u, 0xC86A2009u, 0xC86A200Au, 0xC86A200Bu,
    0xC86A200Cu, 0xC86A200Du, 0x086A200Eu, 0xC86A200Fu, 0xC86A2010u, 0xC86A2012u,
    0xC86A2013u, 0xC86A2014u, 0xC86A2015u, 0xC86A2016u, 0xC86A2017u, 0xC86A2018u,
    0xC86A2019u, 0xC86A201Au, 0xC86A201Bu, 0xC86A201Cu, 0xC86A201Du, 0xC86A201Eu,
    0xC86A201Fu, 0xC86A2020u, 0xC86A2021u, 0xC86A2022u, 0xC86A2023u, 0xC86A2024u,
    0xC86A2025u, 0xC86A2026u, 0xC86A2027u, 0xC86A2028u, 0xC86A2029u, 0xC86A202Au,
    0xC86A202Bu, 0xC86A202Cu, 0xC86A202Du, 0xC86A202Eu, 0xC86A202Fu, 0xC86A2030u,
    0xC86A2031u, 0xC86A2032u, 0xC86A2033u, 0xC86A2034u, 0xC86A2035u, 0xC86A2036u,
    0xC86A2037u, 0xC86A2038u, 0xC86A2039u, 0xC86A203Au, 0xC86A203Bu, 0xC86A203Cu,
    0xC86A203Du, 0xC86A203Eu, 0xC86A203Fu, 0xC86A2040u, 0xC86A2041u, 0xC86A2042u,
    0xC86A2043u, 0xC86A2044u, 0xC86A2045u, 0x086A2046u, 0x086A2047u, 0xC86A2048u,
    0xC86A2049u, 0xC86A2050u, 0xC86A2051u, 0xC86A2052u, 0xC86A2053u, 0xC86A2054u,
    0xC86A2055u, 0xC86A2056u, 0x086A2057u, 0x086A2058u, 0xC86A2059u, 0xC86A205Au,
    0xC86A205Bu, 0x886A205Cu, 0xC86A205Du, 0xC86A205Eu, 0xC86A205Fu, 0xC86A2FFDu, 0xC86A2FFEu, 0xC86A2FFFu,
    0xC86A1001u, 0xC86A1002u, 0xC86A1003u, 0xC86A1004u, 0xC86A1005u, 0xC86A1007u,
    0xC86A1008u, 0xC86A1009u, 0xC86A100Au, 0xC86A100Bu, 0xC86A100Cu, 0xC86A100Du,
    0xC86A1010u, 0xC86A1011u, 0xC86A1012u, 0xC86A1020u, 0x086A1021u, 0xC86A1022u,
    0xC86A1023u, 0xC86A1024u, 0xC86A1025u, 0xC86A1026u, 0x886A1027u, 0x886A1028u,
    0x886A1029u, 0x886A1030u, 0xC86A1031u, 0xC86A1031u, 0xC86B8001u, 0xC86B8002u,
    0xC86B8003u, 0xC86B8004u, 0xC86B8005u, 0xC86B8006u, 0xC86B8007u, 0xC86B8008u,
    0xC86B8009u, 0xC86B800Au, 0xC86B800Bu, 0xC86B800Cu, 0xC86B800Du, 0xC86B800Eu,
    0xC86B800Fu, 0xC86B8010u, 0xC86B8011u, 0xC86B8012u, 0xC86B8013u, 0xC86B8014u,
    0xC86B8015u, 0xC86B8016u, 0xC86B8017u, 0xC86B8018u, 0xC86B8019u, 0xC86B8020u,
    0xC86B8021u, 0xC86B8022u, 0xC86B8023u, 0xC86B8024u, 0xC86B8025u, 0xC86B8026u,
    0xC86B8027u, 0xC86B8028u, 0xC86B8029u, 0xC86B8030u, 0xC86B8031u, 0xC86B8032u,
    0x486B7001u, 0xC86B7002u, 0x486B7003u, 0xC86B7004u, 0xC86B7005u, 0xC86B7006u,
    0xC86B7007u, 0x886B7008u, 0x886B7009u, 0x886B700Bu, 0xC86B700Cu, 0xC86B700Du,
    0x486B700Eu, 0x486B700Fu, 0xC86B7010u, 0xC86B7011u, 0xC86B7012u, 0xC86B7013u,
    0xC86B7014u, 0xC86B7015u, 0xC86B7016u, 0xC86B7017u, 0x486B7018u, 0x486B7019u,
    0x486B701Au, 0xC86B701Bu, 0xC86B701Cu, 0xC86B701Du, 0xC86B701Eu, 0xC86B701Fu,
    0x486B7020u, 0xC86B7021u, 0xC86B7022u, 0xC86B7023u, 0xC86B7024u, 0x486B6002u,
    0x486B6004u, 0xC86B6005u, 0xC86B6006u, 0xC86B6009u, 0xC86B600Bu, 0xC86B600Cu,
    0xC86B600Du, 0xC86B600Eu, 0xC86B6010u, 0xC86B6011u, 0xC86B6012u, 0xC86B6012u,
    0xC86B6013u, 0xC86C0002u, 0x486C0003u, 0xC86C0004u, 0xC86C0005u, 0xC86C0006u,
    0xC86C0007u, 0xC86C0008u, 0xC86C0009u, 0xC86C000Au, 0xC86C1001u, 0xC86C1002u,
    0xC86C1003u, 0xC86C1004u, 0xC86C1005u, 0xC86C1006u, 0xC86C1007u, 0x486C2000u,
};

struct TextCase {
  NAL_STATUS code;
  const char *text;
};

// Texts the system's operations print; a row's first text wins.
const TextCase kTexts[] = {
    {0xC86A0002u, "Not enough space"},
    {0xC86A0003u, "Not Implemented"},
    {0xC86A0004u, "Timeout Error"},
    {0xC86A0005u, "Feature not enabled in HW"},
    {0xC86A0006u, "Configuration failed"},
    {0xC86A0007u, "Feature is not supported in current mode"},
    {0xC86A0008u, "Status not set"},
    {0xC86A0009u, "Resource is busy"},
    {0xC86A0A00u, "Admin Queue initialization failed"},
    {0xC86A0A01u, "Admin Queue is already initialized"},
    {0xC86A0A02u, "Admin Queue command failed"},
    {0xC86A0A03u, "Send Admin Queue command failed"},
    {0xC86A0A04u, "Admin Queue command timeout"},
    {0xC86A0A05u, "Admin Queue API version is not supported by this software"},
    {0xC86A0A06u, "Admin Queue critical error"},
    {0xC86A0AB0u, "Control Queue not initialized"},
    {0xC86A0AD0u, "Tools Admin Queue initialization failed. Queue may be in use"},
    {0xC86A1002u, "ACPI BIOS Table was not found"},
    {0xC86A1008u, "OTP can't be updated"},
    {0xC86A1009u, "OTP access failed."},
    {0xC86A100Au, "SFP EEPROM access failed."},
    {0xC86A100Du, "Current PHY mode is not supported."},
    {0xC86A1010u, "Host interface send command failed"},
    {0xC86A1020u, "DDP package wasn't loaded properly"},
    {0xC86A1022u, "DDP package security error"},
    {0xC86A1023u, "Could not get inforamtion from device"},
    {0xC86A1024u, "DDP Package is bad"},
    {0xC86A1025u, "Could not read DDP Package"},
    {0xC86A1026u, "Could not get global config lock"},
    {0xC86A1031u, "Could not determine link topology"},
    {0xC86A2001u, "Adapter handle is invalid"},
    {0xC86A2002u, "Adapter initialization failed"},
    {0xC86A2003u, "Adapter start required for this operation"},
    {0xC86A2005u, "Adapter reset failed"},
    {0xC86A2006u, "Invalid MAC register"},
    {0xC86A2007u, "Invalid PHY register"},
    {0xC86A2008u, "Adapter has no link"},
    {0xC86A200Au, "EEPROM index is bad or out of range"},
    {0xC86A200Bu, "EEPROM image is bad"},
    {0xC86A200Cu, "EEPROM write failure"},
    {0xC86A200Du, "Flash does not exist"},
    {0xC86A200Fu, "Flash index is bad or out of range"},
    {0xC86A2010u, "Flash image is bad"},
    {0xC86A2013u, "Resource allocation failed"},
    {0xC86A2014u, "Resource is unavailable"},
    {0xC86A2015u, "Connection to driver failed"},
    {0xC86A2019u, "Hardware Failure"},
    {0xC86A201Bu, "EEPROM size is incorrect"},
    {0xC86A201Eu, "Module does not contain validity signature"},
    {0xC86A201Fu, "This module does not support this device"},
    {0xC86A2023u, "No receive is pending"},
    {0xC86A2025u, "Flash could not be erased"},
    {0xC86A2026u, "The adapter does not support this feature"},
    {0xC86A2029u, "Failed to read EEPROM or EEPROM image."},
    {0xC86A202Au, "Failed to calculate Manageability CRC/Checksum."},
    {0xC86A202Bu, "ASF1 CRC validation failed."},
    {0xC86A202Cu, "ASF2 Checksum validation failed."},
    {0xC86A202Du, "Failed to calculate Manageability CRC/Checksum."},
    {0xC86A202Eu, "Resource allocation succeeded but allocated less than requested."},
    {0xC86A202Fu, "The register test for some value failed."},
    {0xC86A2030u, "No timestamp found"},
    {0xC86A2031u, "Flash is not mapped in the memory BAR"},
    {0xC86A2036u, "Flash region empty"},
    {0xC86A2037u, "Cannot merge EEPROM images"},
    {0xC86A2038u, "Pointers in Shadow RAM are corrupted"},
    {0xC86A203Cu, "mPHY reading failed"},
    {0xC86A203Du, "mPHY writing failed"},
    {0xC86A203Eu, "Attempt to write RO word failed"},
    {0xC86A203Fu, "Flash device is too small for this image"},
    {0xC86A2040u, "AltRAM read failed"},
    {0xC86A2041u, "AltRAM write failed"},
    {0xC86A2042u, "Failed to calculate Firmware CRC/Checksum."},
    {0xC86A2043u, "Firmware Checksum validation failed."},
    {0xC86A2045u, "Flash is busy."},
    {0xC86A2051u, "Flash write failed"},
    {0xC86A2052u, "Flash read failed"},
    {0xC86A2053u, "Flash chip is not supported with this function"},
    {0xC86A2054u, "Cannot access to registers"},
    {0xC86A2056u, "EEPROM preservation failed."},
    {0xC86A2059u, "Adapter in Recovery Mode"},
    {0xC86A205Au, "Lower Security Revision in image"},
    {0xC86A205Du, "Initialized adapter is in recovery mode, PF context is not equal to zero"},
    {0xC86A205Eu, "NVM read back differs from what was written"},
    {0xC86A205Fu, "NVM is one-time programmable (iNVM): its words cannot be written"},
    {0xC86A2FFDu, "NVM Image/Module could not be updated because FW lockdown is in place"},
    {0xC86A2FFEu, "MinSecRev won't be updated for any module."},
    {0xC86A2FFFu, "NVM Image/Module update failed."},
    {0xC86A4003u, "PCI Config is not available"},
    {0xC86A4006u, "Not a valid PCI slot"},
    {0xC86A4011u, "PCI Device in D3 state"},
    {0xC86A4012u, "IOSF access failed"},
    {0xC86A8001u, "Initialization Failed"},
    {0xC86A8002u, "IO Failure"},
    {0xC86A8010u, "Debug Stack Space Is Full"},
    {0xC86A8027u, "PCI memory resources are exclusive"},
    {0xC86B6006u, "Function table init failure"},
    {0xC86B600Bu, "Callback could not be registered"},
    {0xC86B7016u, "Adapter list was not generated"},
    // Texts that the operations returning them give.
    {0xC86A4002u, "Invalid PCI Slot"},
    {0x086A200Eu, "Flash ID is unknown"},
    {0xC86A201Cu, "Host interface command failure"},
    {0x086A2057u, "Power cycle needed after update."},
    {0x086A2058u, "Reboot needed after update."},
    {0x086A1021u, "DDP package previously loaded - no work"},
    {0x886A205Cu, "Mac address read from alternate RAM is invalid"},
    // The two codes that occur twice answer with their first row.
    {0xC86B6012u, "Correlation analysis invalid speed or duplex"},
    // Success and the generic parameter error have no row.
    {0u, "Success"},
    {1u, "A parameter was invalid"},
};

TEST(StatusTable, RowsAreInTableOrderThenTheEndRow) {
  ASSERT_EQ(kTableOrder.size(), NAL_STATUS_MESSAGE_ROWS);
  for (size_t i = 0; i < kTableOrder.size(); i++) {
    EXPECT_EQ(NalStatusMessageTable[i].Valid, 1u) << "row " << i;
    EXPECT_EQ(NalStatusMessageTable[i].Code, kTableOrder[i]) << "row " << i;
    ASSERT_NE(NalStatusMessageTable[i].Text, nullptr) << "row " << i;
    EXPECT_GT(std::strlen(NalStatusMessageTable[i].Text), 0u) << "row " << i;
  }
  EXPECT_EQ(NalStatusMessageTable[NAL_STATUS_MESSAGE_ROWS].Valid, 0u);
}

TEST(StatusTable, TextsOfTheSystemsCodes) {
  for (const TextCase &c : kTexts) {
    const char *text = NalGetStatusCodeDescription(c.code);
    ASSERT_NE(text, nullptr) << std::hex << c.code;
    EXPECT_STREQ(text, c.text) << std::hex << c.code;
  }
}

TEST(StatusTable, SecondRowsOfDoubledCodesAreNeverAnswered) {
  // The later rows exist in the table but the look-up stops at the first.
  int linkTopologyRows = 0;
  for (uint32_t i = 0; i < NAL_STATUS_MESSAGE_ROWS; i++) {
    if (NalStatusMessageTable[i].Code == 0xC86A1031u) {
      linkTopologyRows++;
      if (linkTopologyRows == 2) {
        EXPECT_STREQ(NalStatusMessageTable[i].Text, "RDA transaction has failed");
      }
    }
  }
  EXPECT_EQ(linkTopologyRows, 2);
  EXPECT_STREQ(NalGetStatusCodeDescription(0xC86A1031u), "Could not determine link topology");
  EXPECT_STREQ(NalGetStatusCodeDescription(0xC86A202Au), NalGetStatusCodeDescription(0xC86A202Du));
}

TEST(StatusTable, CodesWithoutARowAnswerNull) {
  const NAL_STATUS kMissing[] = {
      0xC86A2F05u,  // a firmware result below 0xFD
      0xC86A2F00u, 0xC86A2FFCu, 0xFFFFFFFFu, 0xC86A0001u, 0x086A0003u,  // the right code, wrong severity
      0xC86D0003u, 2u,
  };
  for (NAL_STATUS code : kMissing) {
    EXPECT_EQ(NalGetStatusCodeDescription(code), nullptr) << std::hex << code;
  }
}

TEST(StatusTable, PrintableTextNeverNull) {
  NAL_STATUS_TEXT_BUFFER buffer;
  EXPECT_STREQ(NalGetStatusText(0xC86A2F05u, &buffer), "Unknown status 0xC86A2F05");
  EXPECT_STREQ(NalGetStatusText(0xFFFFFFFFu, &buffer), "Unknown status 0xFFFFFFFF");
  EXPECT_STREQ(NalGetStatusText(0xC86A0003u, &buffer), "Not Implemented");
  EXPECT_STREQ(NalGetStatusText(0x886A1027u, nullptr), NalGetStatusCodeDescription(0x886A1027u));
  EXPECT_NE(NalGetStatusText(0x12345678u, nullptr), nullptr);
}

}  // namespace
