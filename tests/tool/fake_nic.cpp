// The C library's headers first: the NAL's strings.h shares a name with one of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/tool/fake_nic.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tooltest {

namespace {

constexpr NAL_STATUS kReadFailure = 0xC86A2029u;   // "Failed to read EEPROM or EEPROM image."
constexpr NAL_STATUS kWriteFailure = 0xC86A200Cu;  // "EEPROM write failure"
constexpr NAL_STATUS kReadOnlyWord = 0xC86A203Eu;  // "Attempt to write RO word failed"

std::map<NAL_ADAPTER_HANDLE, Controller *> &Controllers() {
  static std::map<NAL_ADAPTER_HANDLE, Controller *> map;
  return map;
}

Controller *ControllerOf(NAL_ADAPTER_HANDLE handle) {
  auto it = Controllers().find(handle);
  return it == Controllers().end() ? nullptr : it->second;
}

NAL_STATUS Size(NAL_ADAPTER_HANDLE handle, uint32_t *size) {
  *size = static_cast<uint32_t>(ControllerOf(handle)->nvm.size());
  return NAL_SUCCESS;
}

NAL_STATUS ReadWord(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t *value) {
  Controller *c = ControllerOf(handle);
  if (offset >= c->nvm.size()) return NAL_INVALID_PARAMETER;
  if (c->unreadable.count(offset)) return kReadFailure;
  *value = c->nvm[offset];
  return NAL_SUCCESS;
}

NAL_STATUS ReadBuffer(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, uint16_t *buffer) {
  Controller *c = ControllerOf(handle);
  if (static_cast<uint64_t>(offset) + count > c->nvm.size()) return NAL_INVALID_PARAMETER;
  for (uint32_t i = 0; i < count; i++) {
    if (c->unreadable.count(offset + i)) return kReadFailure;
    buffer[i] = c->nvm[offset + i];
  }
  return NAL_SUCCESS;
}

NAL_STATUS WriteWord(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
  Controller *c = ControllerOf(handle);
  if (offset >= c->nvm.size()) return NAL_INVALID_PARAMETER;
  if (c->read_only.count(offset)) return kReadOnlyWord;
  if (c->writes_before_failure >= 0 && c->writes_done >= c->writes_before_failure) return kWriteFailure;
  c->writes_done++;
  c->nvm[offset] = value;
  c->written.push_back(offset);
  return NAL_SUCCESS;
}

NAL_STATUS WriteBuffer(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, const uint16_t *buffer) {
  for (uint32_t i = 0; i < count; i++) {
    NAL_STATUS status = WriteWord(handle, offset + i, buffer[i]);
    if (status != NAL_SUCCESS) return status;
  }
  return NAL_SUCCESS;
}

NAL_STATUS UpdateChecksum(NAL_ADAPTER_HANDLE handle) {
  Controller *c = ControllerOf(handle);
  c->checksum_updates++;
  if (c->checksum_result == NAL_SUCCESS) c->committed = c->nvm;
  return c->checksum_result;
}

}  // namespace

Bench *Bench::current_ = nullptr;

Bench::~Bench() {
  ReleaseAll();
  CUDL_ADAPTER_NODE *node = head_;
  while (node != nullptr) {
    CUDL_ADAPTER_NODE *next = node->Next;
    std::free(node);
    node = next;
  }
  if (current_ == this) current_ = nullptr;
}

Controller *Bench::AddController(uint32_t bus, uint32_t device, uint32_t functions, size_t words,
                                 uint16_t subsystem_id) {
  controllers_.push_back(std::make_unique<Controller>(words));
  Controller *c = controllers_.back().get();
  c->subsystem_id = subsystem_id;
  c->committed = c->nvm;
  for (uint32_t f = 0; f < functions; f++) AddFunction(c, 0, bus, device, f);
  return c;
}

void Bench::AddFunction(Controller *controller, uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  auto *node = static_cast<CUDL_ADAPTER_NODE *>(std::calloc(1, sizeof(CUDL_ADAPTER_NODE)));
  node->Adapter.DeviceLocation.Address = NalMakeLocationAddress(segment, bus, device, function);
  node->Adapter.DeviceLocation.Signature = NAL_DEVICE_SIGNATURE;
  node->Adapter.PciDevice.Dword[0] = 0x15938086u;
  CUDL_ADAPTER_NODE **tail = &head_;
  while (*tail != nullptr) tail = &(*tail)->Next;
  *tail = node;
  functions_.push_back(Function{controller, &node->Adapter});
  current_ = this;
}

Bench::Function *Bench::Find(CUDL_ADAPTER *record) {
  for (Function &f : functions_)
    if (f.record == record) return &f;
  return nullptr;
}

void Bench::Close(Function *function) {
  if (function->adapter == nullptr) return;
  NAL_ADAPTER_HANDLE handle = reinterpret_cast<NAL_ADAPTER_HANDLE>(function->adapter);
  for (NAL_ADAPTER_HANDLE &entry : NalAdapterHandleTable)
    if (entry == handle) entry = 0;
  Controllers().erase(handle);
  std::free(function->adapter);
  function->adapter = nullptr;
  function->record->NalAdapterHandle = 0;
  function->releases++;
}

// Opening an open record first closes it, as the adapter-list layer does.
NAL_ADAPTER_HANDLE Bench::Open(CUDL_ADAPTER *record) {
  Function *function = current_ == nullptr ? nullptr : current_->Find(record);
  if (function == nullptr) return 0;
  if (function->adapter != nullptr) {
    current_->Close(function);
    function->releases--;  // a reopen is not a release the tool asked for
  }
  auto *adapter = static_cast<NAL_ADAPTER_STRUCTURE *>(std::calloc(1, sizeof(NAL_ADAPTER_STRUCTURE)));
  NAL_ADAPTER_HANDLE handle = reinterpret_cast<NAL_ADAPTER_HANDLE>(adapter);
  bool listed = false;
  for (NAL_ADAPTER_HANDLE &entry : NalAdapterHandleTable) {
    if (entry == 0) {
      entry = handle;
      listed = true;
      break;
    }
  }
  if (!listed) {
    std::free(adapter);
    return 0;
  }
  Controller *c = function->controller;
  adapter->Location = record->DeviceLocation;
  adapter->SubsystemId = c->subsystem_id;
  adapter->VendorId = 0x8086;
  adapter->InitFlags = VPD_TOOL_INIT_FLAGS;
  NAL_ADAPTER_FUNCTIONS &slots = adapter->Functions;
  if (c->size_slot) slots.NalGetEepromSize = Size;
  slots.NalReadEeprom16 = ReadWord;
  if (c->buffer_read) slots.NalReadEepromBuffer16 = ReadBuffer;
  slots.NalWriteEeprom16 = WriteWord;
  if (c->buffer_write) slots.NalWriteEepromBuffer16 = WriteBuffer;
  slots.NalUpdateEepromChecksum = UpdateChecksum;
  Controllers()[handle] = c;
  function->adapter = adapter;
  function->opens++;
  record->NalAdapterHandle = handle;
  return handle;
}

void Bench::Release(CUDL_ADAPTER *record) {
  Function *function = current_ == nullptr ? nullptr : current_->Find(record);
  if (function != nullptr) current_->Close(function);
}

int Bench::OpenCount(uint32_t nic) const { return functions_.at(nic - 1).opens; }
int Bench::ReleaseCount(uint32_t nic) const { return functions_.at(nic - 1).releases; }

int Bench::StillOpen() const {
  int open = 0;
  for (const Function &f : functions_) open += f.adapter != nullptr;
  return open;
}

void Bench::ReleaseAll() {
  for (Function &f : functions_) Close(&f);
}

std::string CaptureOutput(const std::function<void()> &body) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace tooltest

// The shell command the tool runs after a dump, served as the firmware's
// shell serves it: "type FILE" shows the file on the console.
extern "C" int system(const char *command) {
  if (command == nullptr) return 1;
  std::string line(command);
  if (line.rfind("type ", 0) != 0) return 1;
  std::ifstream in(line.substr(5), std::ios::binary);
  if (!in) return 1;
  std::stringstream contents;
  contents << in.rdbuf();
  std::fputs(contents.str().c_str(), stdout);
  return 0;
}
