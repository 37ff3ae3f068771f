/*
 * Builds the adapter list of a pretend machine and answers open and release calls for its records,
 * so that tool code runs against in-memory controllers. AddFunction appends a zeroed list node
 * with a matching bookkeeping entry and makes its bench the current one. The static Open and
 * Release receive no bench, so they find the entry through that shared pointer: the bench that
 * last added a function is the one served. Open publishes the new adapter in
 * NalAdapterHandleTable, and Close withdraws it again. Two helpers capture stdout and answer the
 * shell's type command.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/tool/fake_nic.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tooltest {

Bench *Bench::current_ = nullptr;

Bench::~Bench() {
  // Records are closed before the nodes go, because Close writes the cleared handle into a record
  // that lives inside its node.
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
  // Each controller is allocated on its own, so the pointer handed out stays valid when the vector
  // grows.
  controllers_.push_back(std::make_unique<Controller>(words));
  Controller *c = controllers_.back().get();
  c->subsystem_id = subsystem_id;
  for (uint32_t f = 0; f < functions; f++) AddFunction(c, 0, bus, device, f);
  return c;
}

void Bench::AddFunction(Controller *controller, uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  auto *node = static_cast<CUDL_ADAPTER_NODE *>(std::calloc(1, sizeof(CUDL_ADAPTER_NODE)));
  node->Adapter.DeviceLocation.Address = NalMakeLocationAddress(segment, bus, device, function);
  node->Adapter.DeviceLocation.Signature = NAL_DEVICE_SIGNATURE;
  node->Adapter.PciDevice.Dword[0] = 0x15938086u;
  // Dword 11: subsystem vendor and subsystem ID, as the list's image holds them.
  node->Adapter.PciDevice.Dword[11] = static_cast<uint32_t>(controller->subsystem_id) << 16 | 0x8086u;
  // Appending at the tail keeps the list in step with functions_, so NIC n is entry n - 1 in both.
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
  // The handle leaves the table before its memory is freed, so no entry is left pointing at a
  // freed adapter.
  for (NAL_ADAPTER_HANDLE &entry : NalAdapterHandleTable)
    if (entry == handle) entry = 0;
  std::free(function->adapter);
  function->adapter = nullptr;
  function->record->NalAdapterHandle = 0;
  function->releases++;
}

// Opening an open record first closes it, as the adapter-list layer does.
NAL_ADAPTER_HANDLE Bench::Open(CUDL_ADAPTER *record, NAL_STATUS *status) {
  if (status != nullptr) *status = NAL_SUCCESS;
  Function *function = current_ == nullptr ? nullptr : current_->Find(record);
  if (function == nullptr) return 0;
  if (function->adapter != nullptr) {
    current_->Close(function);
    function->releases--;  // a reopen is not a release the tool asked for
  }
  // A refused open still counts as an open, but it leaves no adapter, so a later release of the
  // record counts nothing.
  if (function->controller->open_result != NAL_SUCCESS) {
    if (status != nullptr) *status = function->controller->open_result;
    function->opens++;
    return 0;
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
  c->Install(adapter);
  function->adapter = adapter;
  function->opens++;
  record->NalAdapterHandle = handle;
  return handle;
}

void Bench::Release(CUDL_ADAPTER *record) {
  Function *function = current_ == nullptr ? nullptr : current_->Find(record);
  if (function != nullptr) current_->Close(function);
}

// NIC numbers start at 1. For 0 the unsigned subtraction wraps, and at() throws as it does for a
// number past the end.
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
  // Text still buffered from before the capture would otherwise turn up in the captured output.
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
  // A match at position 0 is required; the prefix is five characters, so "type a.txt" opens
  // "a.txt".
  if (line.rfind("type ", 0) != 0) return 1;
  std::ifstream in(line.substr(5), std::ios::binary);
  if (!in) return 1;
  std::stringstream contents;
  contents << in.rdbuf();
  std::fputs(contents.str().c_str(), stdout);
  return 0;
}
