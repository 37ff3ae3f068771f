// The PCI configuration space of each simulated 10-gigabit function: its
// BARs (by default 0 registers followed by the flash window, 2 I/O, 4 the
// MSI-X table; a function entry's "bars" key lays them out instead),
// the header reads and writes, and the register window that configuration
// dwords 38/39 open onto the register file.
#include "sim/models/tengig/tengig_controller.h"

namespace sim::tengig {

namespace {

constexpr uint64_t kMsixBytes = 16 * 1024;
constexpr int kMsixVectors = 64;
constexpr uint32_t kIoBarBytes = 32;

uint64_t NextPowerOfTwo(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

std::vector<BarRequest> Controller::FamilyBars() const {
  std::vector<BarRequest> bars;
  bars.push_back(FixedBar(0, BarType::kMem64, NextPowerOfTwo(personality().register_space + flash_window_bytes())));
  if (io_bar()) bars.push_back(FixedBar(2, BarType::kIo, kIoBarBytes));
  bars.push_back(FixedBar(4, BarType::kMem64, kMsixBytes));
  return bars;
}

void Function::InitConfigSpace(const FunctionConfig &config, const std::vector<BarRequest> &bars, uint32_t index,
                               size_t count) {
  config_ = std::make_unique<PciConfigSpace>(config, bars, kMsixVectors, index, count, AddToMac(config.mac, index), 4);
  msix_.assign(kMsixBytes, 0);
}

uint32_t Function::ConfigRead(uint32_t offset, int width) {
  const uint32_t value = ConfigLoad(offset, width);
  c_->Trace(index_, 'c', offset, value);
  return value;
}

// The window wraps within the register space, as the BAR decoder does.
uint32_t Function::WindowOffset(uint32_t at) const { return at & (c_->personality().register_space - 4); }

uint32_t Function::ConfigLoad(uint32_t offset, int width) {
  if (!CsrConfigWindow::Claims(offset, width)) {
    uint32_t value = config_->Read(offset, width);
    mac_.PatchConfigRead(offset, width, &value);
    return value;
  }
  return csr_.Read(offset, [this](uint32_t at) { return ReadRegister(WindowOffset(at)); });
}

void Function::ConfigWrite(uint32_t offset, int width, uint32_t value) {
  c_->Trace(index_, 'C', offset, value);
  if (!CsrConfigWindow::Claims(offset, width)) {
    mac_.ConfigWrite(offset, width, value);
    config_->Write(offset, width, value);
    return;
  }
  csr_.Write(offset, value, [this](uint32_t at, uint32_t data) { WriteRegister(WindowOffset(at), data); });
}

}  // namespace sim::tengig
