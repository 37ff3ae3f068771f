// The status text table as its readers rely on it: every code the system
// names has a text, no two codes share one, the texts the system's own
// operations return, and the look-up's edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/nalstatus.h"

namespace {

struct TextCase {
  NAL_STATUS code;
  const char *text;
};

// Texts the system's operations print; a row's first text wins.
// clang-format off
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
    {0xC86A2060u, "Both Shadow RAM banks in the flash are marked valid"},
    {0xC86A2061u, "No Shadow RAM bank in the flash is marked valid"},
    {0xC86A2068u, "EEPROM's 8-bit addresses cannot reach all of its words"},
    {0xC86A2069u, "EEPROM's 6-bit addresses cannot reach all of its words"},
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
// clang-format on

// The status codes the headers name, by name, wherever they are declared.
std::map<std::string, NAL_STATUS> NamedStatusCodes() {
  std::map<std::string, NAL_STATUS> named;
  const std::regex declaration(R"(constexpr\s+NAL_STATUS\s+(\w+)\s*=\s*(0x[0-9A-Fa-f]+)u?\s*;)");
  for (const char *header : {"src/base/naltypes.h", "src/base/nalstatus.h"}) {
    std::ifstream in(std::string(TESSALINE_SOURCE_DIR) + "/" + header);
    EXPECT_TRUE(in.good()) << header;
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator it(source.begin(), source.end(), declaration), end; it != end; ++it)
      named[(*it)[1].str()] = static_cast<NAL_STATUS>(std::stoul((*it)[2].str(), nullptr, 16));
  }
  return named;
}

// Rows of the table with this code, in table order.
std::vector<const NAL_STATUS_MESSAGE *> StatusRowsOf(NAL_STATUS code) {
  std::vector<const NAL_STATUS_MESSAGE *> rows;
  for (uint32_t i = 0; i < NAL_STATUS_MESSAGE_ROWS; i++)
    if (NalStatusMessageTable[i].Code == code) rows.push_back(&NalStatusMessageTable[i]);
  return rows;
}

TEST(StatusTable, EveryRowIsAComposedCodeWithATextThenTheEndRow) {
  for (uint32_t i = 0; i < NAL_STATUS_MESSAGE_ROWS; i++) {
    const NAL_STATUS_MESSAGE &row = NalStatusMessageTable[i];
    EXPECT_EQ(row.Valid, 1u) << "row " << i;
    ASSERT_NE(row.Text, nullptr) << "row " << i;
    EXPECT_GT(std::strlen(row.Text), 0u) << "row " << i;
    // Severity in bits 31-30, bits 29-28 zero, a facility of the system.
    EXPECT_EQ(row.Code & 0x30000000u, 0u) << std::hex << row.Code;
    const uint32_t facility = (row.Code >> 16) & 0xFFFu;
    EXPECT_TRUE(facility == 0x86A || facility == 0x86B || facility == 0x86C) << std::hex << row.Code;
  }
  EXPECT_EQ(NalStatusMessageTable[NAL_STATUS_MESSAGE_ROWS].Valid, 0u);
}

// Every status the system names has a text (success and the parameter error
// have theirs without a row); only the firmware-result base, which is never
// returned by itself, and the open's "no slot" result have none. Every row's
// code is a named one.
TEST(StatusTable, EveryNamedCodeHasARowAndEveryRowANamedCode) {
  const std::map<std::string, NAL_STATUS> named = NamedStatusCodes();
  // The headers were read: codes of both are there, with their values.
  ASSERT_EQ(named.count("NAL_SUCCESS"), 1u);
  EXPECT_EQ(named.at("NAL_SUCCESS"), 0u);
  ASSERT_EQ(named.count("NAL_NOT_IMPLEMENTED"), 1u);
  EXPECT_EQ(named.at("NAL_NOT_IMPLEMENTED"), 0xC86A0003u);
  ASSERT_EQ(named.count("NAL_EEPROM_WRITE_FAILED"), 1u);
  EXPECT_EQ(named.at("NAL_EEPROM_WRITE_FAILED"), 0xC86A200Cu);
  const std::set<std::string> kWithoutRow = {"NAL_SUCCESS", "NAL_INVALID_PARAMETER", "NAL_FIRMWARE_RESULT_BASE",
                                             "NAL_NO_SLOT_AVAILABLE"};
  std::set<NAL_STATUS> values;
  for (const auto &[name, code] : named) {
    values.insert(code);
    if (kWithoutRow.count(name) != 0) {
      EXPECT_TRUE(StatusRowsOf(code).empty()) << name;
      continue;
    }
    EXPECT_FALSE(StatusRowsOf(code).empty()) << name << " has no text";
  }
  EXPECT_EQ(values.size(), named.size()) << "two names for one code";
  for (uint32_t i = 0; i < NAL_STATUS_MESSAGE_ROWS; i++)
    EXPECT_EQ(values.count(NalStatusMessageTable[i].Code), 1u) << std::hex << NalStatusMessageTable[i].Code;
}

// A text names one condition: no two codes answer the same text, except the
// two manageability-checksum codes, which say the same, and the CUDL's own
// code for an adapter that is not initialized, which says what the NAL's
// says. A code has one row, except the two codes whose second row is never
// answered.
TEST(StatusTable, NoTwoCodesShareAText) {
  const std::vector<std::set<NAL_STATUS>> kSharing = {{0xC86A202Au, 0xC86A202Du}, {0xC86A2018u, 0x486B7019u}};
  const std::set<NAL_STATUS> kDoubled = {0xC86A1031u, 0xC86B6012u};
  std::map<std::string, NAL_STATUS> code_of_text;
  std::set<NAL_STATUS> seen;
  for (uint32_t i = 0; i < NAL_STATUS_MESSAGE_ROWS; i++) {
    const NAL_STATUS code = NalStatusMessageTable[i].Code;
    ASSERT_NE(NalStatusMessageTable[i].Text, nullptr) << "row " << i;
    if (!seen.insert(code).second) {
      EXPECT_EQ(kDoubled.count(code), 1u) << std::hex << code << " has a second row";
      continue;
    }
    const std::string text = NalStatusMessageTable[i].Text;
    const auto [at, fresh] = code_of_text.emplace(text, code);
    if (!fresh) {
      bool listed = false;
      for (const std::set<NAL_STATUS> &pair : kSharing) listed |= pair.count(code) != 0 && pair.count(at->second) != 0;
      EXPECT_TRUE(listed) << std::hex << code << " and " << at->second << " share \"" << text << "\"";
    }
  }
  for (NAL_STATUS code : kDoubled) EXPECT_EQ(StatusRowsOf(code).size(), 2u) << std::hex << code;
  for (const std::set<NAL_STATUS> &pair : kSharing) {
    std::set<std::string> texts;
    for (NAL_STATUS code : pair) {
      ASSERT_EQ(StatusRowsOf(code).size(), 1u) << std::hex << code;
      texts.insert(StatusRowsOf(code)[0]->Text);
    }
    EXPECT_EQ(texts.size(), 1u) << "a listed pair says two things";
  }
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
  struct Doubled {
    NAL_STATUS code;
    const char *first;
    const char *second;
  };
  // clang-format off
  const Doubled kDoubledRows[] = {
      {0xC86A1031u, "Could not determine link topology", "RDA transaction has failed"},
      {0xC86B6012u, "Correlation analysis invalid speed or duplex", "PHY configuration failed: link is still up"},
  };
  // clang-format on
  for (const Doubled &d : kDoubledRows) {
    const std::vector<const NAL_STATUS_MESSAGE *> rows = StatusRowsOf(d.code);
    ASSERT_EQ(rows.size(), 2u) << std::hex << d.code;
    EXPECT_STREQ(rows[0]->Text, d.first);
    EXPECT_STREQ(rows[1]->Text, d.second);
    EXPECT_STREQ(NalGetStatusCodeDescription(d.code), d.first);
  }
}

TEST(StatusTable, CodesWithoutARowAnswerNull) {
  // clang-format off
  const NAL_STATUS kMissing[] = {
      0xC86A2F05u,  // a firmware result below 0xFD
      0xC86A2F00u, 0xC86A2FFCu, 0xFFFFFFFFu, 0xC86A0001u, 0x086A0003u,  // the right code, wrong severity
      0xC86D0003u, 2u,
  };
  // clang-format on
  for (NAL_STATUS code : kMissing) {
    EXPECT_EQ(NalGetStatusCodeDescription(code), nullptr) << std::hex << code;
  }
}

TEST(StatusTable, PrintableTextNeverNull) {
  NAL_STATUS_TEXT_BUFFER buffer;
  EXPECT_STREQ(NalGetStatusText(0xC86A2F05u, &buffer), "Unknown status 0xC86A2F05");
  EXPECT_STREQ(NalGetStatusText(0xFFFFFFFFu, &buffer), "Unknown status 0xFFFFFFFF");
  EXPECT_STREQ(NalGetStatusText(0xC86A0003u, &buffer), "Not Implemented");
  EXPECT_STREQ(NalGetStatusText(0xC86A2001u, nullptr), "Adapter handle is invalid");
  EXPECT_NE(NalGetStatusText(0x12345678u, nullptr), nullptr);
}

}  // namespace
