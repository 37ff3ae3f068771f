// A recorder for an adapter record's operation slots: installed in a slot of
// a real record of the handle table, it writes down the handle and the
// arguments of every call and answers what the test set, so a test sees what
// the device API hands the family.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "src/adapter_i.h"
#include "tests/support/test_adapter.h"

namespace devapi_test {

using F = NAL_ADAPTER_FUNCTIONS;
using testsupport::TestAdapter;
using testsupport::TestFirmware;

struct RecordedCall {
  NAL_ADAPTER_HANDLE handle;
  std::string arguments;
};

inline std::vector<RecordedCall> g_calls;
inline uint64_t g_answer = 0;

// Arguments as the recorder writes them: numbers in hex, pointers as "p"
// and their address, truth values as 0 or 1.
template <typename T>
std::string FormatArgument(T value) {
  char text[32];
  if constexpr (std::is_pointer_v<T>) {
    snprintf(text, sizeof(text), "p%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
  } else {
    snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
  }
  return text;
}

// The expected argument list, written the recorder's way.
template <typename... T>
std::string Arguments(T... values) {
  std::string text;
  ((text += (text.empty() ? "" : ",") + FormatArgument(values)), ...);
  return text;
}

template <typename Slot>
struct Recorder;

template <typename Result, typename... Args>
struct Recorder<Result (*)(NAL_ADAPTER_HANDLE, Args...)> {
  static Result Call(NAL_ADAPTER_HANDLE handle, Args... arguments) {
    g_calls.push_back({handle, Arguments(arguments...)});
    return static_cast<Result>(g_answer);
  }
};

// Fills one slot with its recorder.
template <auto Member>
void Install(NAL_ADAPTER_FUNCTIONS &slots) {
  using Slot = std::remove_reference_t<decltype(slots.*Member)>;
  slots.*Member = &Recorder<Slot>::Call;
}

// A device-API test's bench: the firmware with the debug log on under the
// test's mask, and an open adapter whose slots the test fills; the recorder
// starts empty.
class DeviceApiTest : public ::testing::Test {
 protected:
  explicit DeviceApiTest(uint32_t log_mask, uint32_t nvm_words = 0x800) : firmware_(log_mask), adapter_(nvm_words) {}
  void SetUp() override {
    ASSERT_TRUE(firmware_.ok()) << firmware_.error();
    ASSERT_TRUE(adapter_.ok());
    g_calls.clear();
    g_answer = 0;
  }
  // The log's messages (releasing the OS layer closes the log).
  std::vector<std::string> Messages() {
    firmware_.Stop();
    return firmware_.LogMessages();
  }
  NAL_ADAPTER_HANDLE h() const { return adapter_.handle(); }

  TestFirmware firmware_;
  TestAdapter adapter_;
};

}  // namespace devapi_test
