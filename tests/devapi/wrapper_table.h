// A table of device-API wrappers, each checked the same four ways against a
// real adapter record of the handle table:
//   - an empty slot gives the operation's own answer, without a call;
//   - a filled slot is called once, with the handle first and the caller's
//     arguments unchanged, and its answer comes back;
//   - a NULL output (where the operation has one) is refused without a call;
//   - a released handle is refused without a call.
// The slot under test is a recorder that writes down its arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "src/adapter_i.h"
#include "tests/common/nal_test_adapter.h"

namespace devapi_test {

using F = NAL_ADAPTER_FUNCTIONS;
using nal_test::TestAdapter;
using nal_test::TestFirmware;

// The answers the tables expect most often.
constexpr uint64_t kBadHandle = NAL_INVALID_ADAPTER_HANDLE;
constexpr uint64_t kEmpty = NAL_NOT_IMPLEMENTED;
constexpr uint64_t kInvalid = NAL_INVALID_PARAMETER;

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

struct WrapperCase {
  std::string name;
  void (*install)(NAL_ADAPTER_FUNCTIONS &);
  // Calls the wrapper; with `null_output` the output it takes is NULL.
  std::function<uint64_t(NAL_ADAPTER_HANDLE handle, bool null_output)> call;
  uint64_t bad_handle;                 // answer for a released handle
  std::optional<uint64_t> null_output; // answer for a NULL output
  uint64_t empty_slot;                 // answer without the slot
  std::string arguments;               // what the slot must receive after the handle
  uint64_t answer = 0x5A5A;            // what the slot answers
  std::optional<uint64_t> returned;    // what the wrapper gives back; the answer when unset
  std::function<void(NAL_ADAPTER_STRUCTURE *)> prepare = nullptr;
};

inline void RunWrapperCase(const WrapperCase &c) {
  SCOPED_TRACE(c.name);
  nal_test::TestAdapter adapter;
  ASSERT_TRUE(adapter.ok());
  NAL_ADAPTER_HANDLE handle = adapter.handle();
  if (c.prepare) c.prepare(adapter.record());
  g_calls.clear();

  EXPECT_EQ(c.call(handle, false), c.empty_slot) << "empty slot";
  EXPECT_TRUE(g_calls.empty());

  c.install(adapter.slots());
  g_answer = c.answer;
  EXPECT_EQ(c.call(handle, false), c.returned.value_or(c.answer)) << "the slot's answer comes back";
  ASSERT_EQ(g_calls.size(), 1u) << "the slot is called once";
  EXPECT_EQ(g_calls[0].handle, handle);
  EXPECT_EQ(g_calls[0].arguments, c.arguments);

  if (c.null_output) {
    g_calls.clear();
    EXPECT_EQ(c.call(handle, true), *c.null_output) << "NULL output";
    EXPECT_TRUE(g_calls.empty()) << "a NULL output never reaches the family";
  }

  adapter.Close();
  g_calls.clear();
  EXPECT_EQ(c.call(handle, false), c.bad_handle) << "released handle";
  EXPECT_TRUE(g_calls.empty()) << "a released handle never reaches the family";
}

// Outputs the table's calls write to; their addresses appear in the
// expected argument lists.
inline uint8_t g_u8;
inline uint16_t g_u16;
inline uint32_t g_u32;
inline uint32_t g_u32b;
inline uint64_t g_u64;
inline uint8_t g_bytes[64];

template <typename T>
T *Out(T *output, bool null_output) {
  return null_output ? nullptr : output;
}

}  // namespace devapi_test
