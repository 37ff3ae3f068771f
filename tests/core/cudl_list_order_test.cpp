// Ordering of the adapter list: the location comparison and the stable sort.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "src/cudl/cudlapi_i.h"

namespace {

// Checks the order of the adapter list without a simulated machine: rows of plain locations become
// a hand-linked chain of zeroed nodes, the chain is sorted in place, and the tags read back from
// it show which order came out. DefaultLoopbackMode carries the tag, so a node can be recognised
// after it has been relinked. The remaining tests cover lookup by index, null arguments, and what
// a record keeps when it is initialised without being opened.
struct Loc {
  uint32_t segment, bus, device, function;
  int tag;  // discovery position, to see stability
};

// Nodes on the heap of the test (the sort only relinks them).
std::vector<std::unique_ptr<CUDL_ADAPTER_NODE>> MakeList(const std::vector<Loc> &locs, CUDL_ADAPTER_NODE **head) {
  // This vector owns the nodes and the list only borrows them, so a caller has to keep it alive
  // while it uses head. An empty locs never writes head, which is why callers set it to nullptr
  // first.
  std::vector<std::unique_ptr<CUDL_ADAPTER_NODE>> nodes;
  CUDL_ADAPTER_NODE *previous = nullptr;
  for (const Loc &l : locs) {
    auto node = std::make_unique<CUDL_ADAPTER_NODE>();
    // A zeroed Next is what ends the walk in Tags at the last node.
    std::memset(node.get(), 0, sizeof(CUDL_ADAPTER_NODE));
    node->Adapter.DeviceLocation.Address = NalMakeLocationAddress(l.segment, l.bus, l.device, l.function);
    node->Adapter.DefaultLoopbackMode = static_cast<uint32_t>(l.tag);
    if (previous != nullptr) {
      previous->Next = node.get();
    } else {
      *head = node.get();
    }
    previous = node.get();
    // Moving the unique_ptr leaves the node at its address, so previous and the Next links stay
    // valid.
    nodes.push_back(std::move(node));
  }
  return nodes;
}

std::vector<int> Tags(CUDL_ADAPTER_NODE *head) {
  std::vector<int> tags;
  for (CUDL_ADAPTER_NODE *n = head; n != nullptr; n = n->Next) {
    tags.push_back(static_cast<int>(n->Adapter.DefaultLoopbackMode));
  }
  return tags;
}

TEST(CudlListOrder, CompareLocations) {
  struct Case {
    Loc a, b;
    uint32_t expected;
  };
  // clang-format off
  const Case cases[] = {
      {{0, 3, 0, 0, 0}, {0, 3, 0, 1, 0}, 1},
      {{0, 3, 0, 1, 0}, {0, 3, 0, 0, 0}, 2},
      {{0, 3, 0, 1, 0}, {0, 3, 0, 1, 0}, 0},
      {{1, 0, 0, 0, 0}, {0, 0xFF, 31, 7, 0}, 2},  // segment before bus
      {{0, 2, 31, 7, 0}, {0, 3, 0, 0, 0}, 1},     // bus before device
      {{0, 3, 1, 0, 0}, {0, 3, 0, 7, 0}, 2},      // device before function
  };
  // clang-format on
  for (const Case &c : cases) {
    CUDL_ADAPTER a, b;
    std::memset(&a, 0, sizeof(a));
    std::memset(&b, 0, sizeof(b));
    a.DeviceLocation.Address = NalMakeLocationAddress(c.a.segment, c.a.bus, c.a.device, c.a.function);
    b.DeviceLocation.Address = NalMakeLocationAddress(c.b.segment, c.b.bus, c.b.device, c.b.function);
    // The result names the side that sorts first and is not a signed difference: 1 for a, 2 for b,
    // 0 for equal. Function 0 against function 1 of the same device gives 1.
    EXPECT_EQ(_CudlCompareAdapterLocations(&a, &b), c.expected);
  }
}

TEST(CudlListOrder, SortIsAscendingAndStable) {
  struct Case {
    std::vector<Loc> discovered;
    std::vector<int> expected;
  };
  // clang-format off
  const Case cases[] = {
      // Functions 1 and 0 of one device, found in that order.
      {{{0, 3, 0, 1, 0}, {0, 3, 0, 0, 1}}, {1, 0}},
      // Segment 1 goes after every function of segment 0.
      {{{1, 0, 0, 0, 0}, {0, 0x80, 2, 0, 1}, {0, 1, 0, 0, 2}}, {2, 1, 0}},
      // Equal keys keep their discovery order.
      {{{0, 5, 0, 0, 0}, {0, 4, 0, 0, 1}, {0, 5, 0, 0, 2}, {0, 4, 0, 0, 3}}, {1, 3, 0, 2}},
      {{{0, 2, 0, 0, 0}}, {0}},
      {{{0, 9, 1, 3, 0}, {0, 9, 1, 2, 1}, {0, 9, 0, 7, 2}, {0, 1, 31, 0, 3}, {2, 0, 0, 0, 4}, {1, 0, 0, 0, 5}},
       {3, 2, 1, 0, 5, 4}},
  };
  // clang-format on
  for (const Case &c : cases) {
    CUDL_ADAPTER_NODE *head = nullptr;
    auto nodes = MakeList(c.discovered, &head);
    // The head goes in by address because another node may become the first, as in the first row,
    // where tag 1 ends up in front.
    _CudlSortAdapterList(&head, _CudlCompareAdapterLocations);
    EXPECT_EQ(Tags(head), c.expected);
    EXPECT_EQ(CudlGetAdapterCount(head), c.expected.size());
  }
  CUDL_ADAPTER_NODE *empty = nullptr;
  _CudlSortAdapterList(&empty, _CudlCompareAdapterLocations);
  EXPECT_EQ(empty, nullptr);
}

TEST(CudlListOrder, RecordByIndex) {
  CUDL_ADAPTER_NODE *head = nullptr;
  auto nodes = MakeList({{0, 1, 0, 0, 7}, {0, 2, 0, 0, 8}}, &head);
  ASSERT_NE(CudlGetAdapterFromList(head, 1), nullptr);
  // Indexes start at 0, so index 1 is the node tagged 8 and index 2 is already past the end.
  EXPECT_EQ(CudlGetAdapterFromList(head, 1)->DefaultLoopbackMode, 8u);
  EXPECT_EQ(CudlGetAdapterFromList(head, 2), nullptr);
  EXPECT_EQ(CudlGetAdapterFromList(nullptr, 0), nullptr);
  EXPECT_EQ(CudlGetNalAdapterHandle(nullptr), 0u);
  EXPECT_EQ(CudlGetDeviceLocation(nullptr), nullptr);
  EXPECT_EQ(CudlGetPciDevice(nullptr), nullptr);
  // The pointer leads into the record itself, so it is valid only as long as the node is.
  EXPECT_EQ(CudlGetDeviceLocation(&head->Adapter), &head->Adapter.DeviceLocation);
}

TEST(CudlListOrder, NullRecordsAnswerOne) {
  EXPECT_EQ(CudlInitializeAdapter(nullptr, nullptr, false, 0, nullptr), 1u);
  EXPECT_EQ(CudlInitializeListedAdapter(0x20000000, nullptr), 1u);
  EXPECT_EQ(CudlReleaseAdapter(nullptr), 1u);
}

TEST(CudlListOrder, ClosedRecordKeepsWhatDiscoveryGave) {
  CUDL_ADAPTER adapter;
  std::memset(&adapter, 0, sizeof(adapter));
  PCI_DEVICE image;
  std::memset(&image, 0, sizeof(image));
  // The first configuration dword holds the vendor in its low half and the device in its high
  // half: vendor 0x8086, device 0x1591.
  image.Dword[0] = 0x15918086;
  NAL_DEVICE_LOCATION location = {NalMakeLocationAddress(0, 4, 0, 1), 0, nullptr};
  EXPECT_EQ(CudlInitializeAdapter(&location, &image, false, 0x20000000, &adapter), 0u);
  EXPECT_EQ(adapter.DeviceLocation.Address, location.Address);
  EXPECT_EQ(adapter.PciDevice.Dword[0], 0x15918086u);
  EXPECT_EQ(adapter.InitFlags, 0x20000000u);
  EXPECT_EQ(adapter.NalAdapterHandle, 0u);
  // A location whose first eight bytes are zero leaves the stored one.
  NAL_DEVICE_LOCATION zero = {0, 0, nullptr};
  // The image may be null as well, and the call still succeeds.
  EXPECT_EQ(CudlInitializeAdapter(&zero, nullptr, false, 0, &adapter), 0u);
  EXPECT_EQ(adapter.DeviceLocation.Address, location.Address);
}

}  // namespace
