// The PCI configuration space of each simulated 10-gigabit function: its
// BARs (0 registers followed by the flash window, 2 I/O, 4 the MSI-X table),
// the header reads and writes, and the register window that configuration
// dwords 38/39 open onto the register file.
#include "sim/models/tengig_controller.h"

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

void Function::InitConfigSpace(const FunctionConfig &config, uint32_t index, size_t count) {
  std::vector<BarRequest> bars;
  BarRequest bar0;
  bar0.index = 0;
  bar0.info.present = true;
  bar0.info.is64 = true;
  bar0.info.size = NextPowerOfTwo(c_->personality().register_space + c_->flash_window_bytes());
  bars.push_back(bar0);
  if (c_->io_bar()) {
    BarRequest io;
    io.index = 2;
    io.info.present = true;
    io.info.io = true;
    io.info.size = kIoBarBytes;
    bars.push_back(io);
  }
  BarRequest msix;
  msix.index = 4;
  msix.info.present = true;
  msix.info.is64 = true;
  msix.info.size = kMsixBytes;
  bars.push_back(msix);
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
