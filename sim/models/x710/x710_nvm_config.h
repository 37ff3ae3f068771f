// The NVM configuration elements of the simulated X710's firmware: fields
// that software reads and writes by ID (4 bytes each: field ID, value, both
// little-endian u16). They are non-volatile: a power cycle keeps them, and the
// bench keeps them in the file "NVM.config" beside the NVM file (the elements
// in ID order, 4 bytes each as above), present only while they differ from the
// factory configuration; a new NVM file starts from the factory configuration.
//
//   0x0704 read   16 flags (bit 0: every element, else the one of 20-21);
//                 answer 18-19 element count, the elements in the buffer; an
//                 ID that is not there: 2; a buffer too small: 9
//   0x0705 write  16 flags, 18-19 element count; the elements in the buffer
//                 (a count the buffer does not hold: 14)
// The factory configuration: fields 1-4 with values 0x0001, 0x0000,
// 0x0100, 0x0003.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "sim/models/common/aq_firmware_base.h"

namespace sim::x710 {

class Firmware;

class NvmConfig {
 public:
  explicit NvmConfig(Firmware *firmware);
  const std::map<uint16_t, uint16_t> &fields() const { return fields_; }
  // The bench's file: Load takes what an earlier run left (a file that is not
  // a list of elements is an error); Save writes it, or removes it while the
  // elements are the factory's.
  bool Load(const std::filesystem::path &file, std::string *error);
  bool Save(const std::filesystem::path &file, std::string *error) const;

 private:
  using Ctx = aq::FirmwareBase::Ctx;
  void Read(Ctx &c);
  void Write(Ctx &c);
  std::map<uint16_t, uint16_t> fields_;
};

}  // namespace sim::x710
