// The masked debug print and "DEDAD.LOG": the mask from "QV_DEBUG_LOG", the
// file's exact content with virtual-time stamps, the mask stack.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/os/os_platform.h"

namespace ostest {
namespace {

// The banner as the log holds it: written while start-up opens the log, before
// the time stamp is calibrated, so its prefix carries no milliseconds.
std::string Banner(const std::string &sdk_mask) {
  return "ffffffff: =========== ENVIRONMENTAL INFO ===========\n"
         "ffffffff:      SDK mask            : 0x" +
         sdk_mask +
         "                  \n"
         "ffffffff:      DBG mask            : 0x00000000                  \n"
         "ffffffff:      OS Type             : EFI64E          (CORRECT)                 \n"
         "ffffffff:      QV Driver           : INSTALLED, LOADED, CONNECTED              \n"
         "ffffffff:      QV driver version : Not Implemented (INCORRECT)                   \n"
         "ffffffff:      I40E      Version   : Not Implemented                      \n"
         "ffffffff:      IXGBE     Version   : Not Implemented                      \n"
         "ffffffff:      IGB       Version   : Not Implemented                      \n"
         "ffffffff:      ICE       Version   : Not Implemented                      \n"
         "ffffffff:      Legacy drivers not available\n"
         "ffffffff: ==========================================\n";
}

const std::string kOpening = "-------------Opening debuglog file-------------\n";
const std::string kClosing = "-------------Closing debuglog file-------------\n";

TEST_F(OsLayerTest, LogHoldsOpeningBannerMessagesWithVirtualTimeAndClosing) {
  std::ofstream("DEDAD.LOG") << "line of an earlier run\n";
  setenv("QV_DEBUG_LOG", "0x00040000", 1);
  ASSERT_TRUE(Boot(Machine({})));
  ASSERT_EQ(init_status_, 0u);

  NalDebugPrint(0x40000, "NVM word %d\n", 1);
  NalDelayMilliseconds(1500);
  NalDebugPrint(0x40000, "NVM word %d\n", 2);
  NalDebugPrint(0x00002, "register read, not in the mask\n");
  NalDelayMilliseconds(65536 + 25);  // the milliseconds wrap at 65536
  NalDebugPrint(0xFFFFFFFF, "every mask\n");
  NalDebugPrintFunctionLine(0x40000, "Reader", 42, "value 0x%04X\n", 0xBEEFu);
  NalDebugPrintUnprefixed("never written\n");
  Stop();

  EXPECT_EQ(ReadFile("DEDAD.LOG"), "line of an earlier run\n" + kOpening + Banner("00040000") +
                                       "00040000:00000: NVM word 1\n"
                                       "00040000:01500: NVM word 2\n"
                                       "ffffffff:01525: every mask\n"
                                       "00040000:01525: Reader:42: value 0xBEEF\n" +
                                       kClosing);
}

TEST_F(OsLayerTest, LongMessagesAreCutTo500Characters) {
  setenv("QV_DEBUG_LOG", "0x00000001", 1);
  ASSERT_TRUE(Boot(Machine({})));
  std::string long_text(700, 'x');
  NalDebugPrint(1, "%s\n", long_text.c_str());
  Stop();
  std::string log = ReadFile("DEDAD.LOG");
  std::string expected_line = "00000001:00000: " + std::string(500, 'x') + kClosing;
  ASSERT_GE(log.size(), expected_line.size());
  EXPECT_EQ(log.substr(log.size() - expected_line.size()), expected_line);
}

TEST_F(OsLayerTest, OnlyTheExactMaskFormEnablesLogging) {
  struct Case {
    const char *value;  // nullptr: variable not set
    bool valid;
    NAL_DEBUG_MASK mask;
  };
  // clang-format off
  const Case cases[] = {
      {"0x00040000", true, 0x00040000},
      {"0X0004ABCD", true, 0x0004ABCD},
      {"0xdeadbeef", true, 0xDEADBEEF},
      {" \t\r\n0x00040000", true, 0x00040000},  // leading blanks are skipped
      {"0x00040000 and more", true, 0x00040000}, // the token ends at a blank
      {"0x0004000G", true, 0x00040000},         // a non-digit counts as 0
      {"0x40000", false, 0},                    // not ten characters
      {"0x00000000", false, 0},                 // a mask of 0
      {"0x000400000", false, 0},
      {"000x040000", false, 0},
      {"0y00040000", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {nullptr, false, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    if (c.value != nullptr) {
      setenv("QV_DEBUG_LOG", c.value, 1);
    } else {
      unsetenv("QV_DEBUG_LOG");
    }
    NAL_DEBUG_MASK mask = 0x12345678;
    EXPECT_EQ(_NalGetDebugMaskFromEnvironment(&mask), c.valid) << (c.value ? c.value : "(unset)");
    if (c.valid) {
      EXPECT_EQ(mask, c.mask) << c.value;
    } else {
      EXPECT_EQ(mask, 0x12345678u) << (c.value ? c.value : "(unset)");
    }
  }

  // A refused mask leaves logging off: no file at all.
  setenv("QV_DEBUG_LOG", "0x40000", 1);
  ASSERT_TRUE(Boot(Machine({})));
  NalDebugPrint(0xFFFFFFFF, "nowhere\n");
  Stop();
  EXPECT_FALSE(fs::exists("DEDAD.LOG"));
}

TEST_F(OsLayerTest, LogThatCannotBeOpenedLeavesLoggingOff) {
  fs::create_directory("DEDAD.LOG");
  setenv("QV_DEBUG_LOG", "0xFFFFFFFF", 1);
  ASSERT_TRUE(Boot(Machine({})));
  EXPECT_EQ(init_status_, 0u);
  EXPECT_EQ(NalDebugPrint(0xFFFFFFFF, "nowhere\n"), 0u);
  Stop();
  EXPECT_TRUE(fs::is_directory("DEDAD.LOG"));
}

TEST_F(OsLayerTest, OpeningTheLogTwiceIsRefused) {
  setenv("QV_DEBUG_LOG", "0x00000001", 1);
  ASSERT_TRUE(Boot(Machine({})));
  EXPECT_EQ(_NalOpenDebugLog(), NAL_RESOURCE_UNAVAILABLE);
  Stop();
  EXPECT_EQ(_NalCloseDebugLog(), 0u);  // nothing open any more
}

TEST_F(OsLayerTest, MaskStackHoldsTwoHundredFiftyFiveMasksAndAddsThemToTheLog) {
  setenv("QV_DEBUG_LOG", "0x00040000", 1);
  ASSERT_TRUE(Boot(Machine({})));

  // Popping at level 0 changes nothing.
  EXPECT_EQ(_NalPopDebugMask(), 0u);
  NalDebugPrint(0x2, "before push\n");

  for (uint32_t level = 1; level <= 255; ++level) ASSERT_EQ(_NalPushDebugMask(0x2), 0u) << level;
  EXPECT_EQ(_NalPushDebugMask(0x4), NAL_DEBUG_STACK_FULL);  // the 256th
  NalDebugPrint(0x2, "stack mask hit\n");
  for (uint32_t level = 255; level >= 1; --level) ASSERT_EQ(_NalPopDebugMask(), 0x2u);
  EXPECT_EQ(_NalPopDebugMask(), 0u);
  NalDebugPrint(0x2, "after pop\n");

  // The conditional forms: a NULL level is refused; the trigger must be held.
  EXPECT_EQ(NalPushDebugMaskIfEnabled(0, 0x8, nullptr, 0), 1u);
  uint32_t level = 99;
  EXPECT_EQ(NalPushDebugMaskIfEnabled(0x1, 0x8, &level, 0), 0u);
  EXPECT_EQ(level, 99u);  // stack mask 0 lacks the trigger: nothing pushed
  EXPECT_EQ(NalPushDebugMaskIfEnabled(0, 0x8, &level, 0), 0u);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(NalPushDebugMaskIfEnabled(0x8, 0x10, &level, 1), 0u);  // combined with 0x8
  EXPECT_EQ(level, 2u);
  NalDebugPrint(0x8, "combined mask hit\n");
  EXPECT_EQ(NalPopDebugMaskIfEnabled(0x20, 2), 0u);  // trigger not held: no pop
  NalDebugPrint(0x10, "still level 2\n");
  EXPECT_EQ(NalPopDebugMaskIfEnabled(0x10, 3), 0u);  // above the current level: no pop
  EXPECT_EQ(NalPopDebugMaskIfEnabled(0x18, 2), 0u);
  EXPECT_EQ(NalPopDebugMaskIfEnabled(0x8, 1), 0u);
  EXPECT_EQ(_NalPopDebugMask(), 0u);  // back at level 0
  Stop();

  EXPECT_EQ(ReadFile("DEDAD.LOG"), kOpening + Banner("00040000") +
                                       "00000002:00000: stack mask hit\n"
                                       "00000008:00000: combined mask hit\n"
                                       "00000010:00000: still level 2\n" +
                                       kClosing);
}

TEST_F(OsLayerTest, BaseDriverOperationsSayTheyAreNotImplemented) {
  setenv("QV_DEBUG_LOG", "0x00004000", 1);
  ASSERT_TRUE(Boot(Machine({})));
  uint16_t word = 0;
  uint8_t byte = 0;
  char text[8];
  EXPECT_EQ(_NalBaseDriverReadEeprom16(0, 0, &word), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(_NalBaseDriverWriteEeprom16(0, 0, 0), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(_NalBaseDriverReadFlash(0, 0, &byte), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(_NalBaseDriverWriteFlash(0, 0, 0), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(_NalBaseDriverReadFlashEx(0, 0, 0, nullptr), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(_NalBaseDriverSendCommand(0, nullptr, 0), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(_NalBaseDriverReceiveDescriptor(0, 0, nullptr), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalGetBaseDriverVersionById(1, text, sizeof(text)), NAL_NOT_IMPLEMENTED);
  EXPECT_FALSE(_NalIsQvDriverVersionCorrect());
  Stop();

  std::string log = ReadFile("DEDAD.LOG");
  // The banner's four version queries and four legacy queries, before calibration.
  size_t banner_queries = 0;
  for (size_t at = log.find("00004000: NalGetBaseDriverVersionById: Function not implemented\n");
       at != std::string::npos; at = log.find("00004000: NalGetBaseDriverVersionById", at + 1)) {
    ++banner_queries;
  }
  EXPECT_EQ(banner_queries, 8u);
  const std::string calls =
      "00004000:00000: _NalBaseDriverReadEeprom16: Function not implemented\n"
      "00004000:00000: _NalBaseDriverWriteEeprom16: Function not implemented\n"
      "00004000:00000: _NalBaseDriverReadFlash: Function not implemented\n"
      "00004000:00000: _NalBaseDriverWriteFlash: Function not implemented\n"
      "00004000:00000: _NalBaseDriverReadFlashEx: Function not implemented\n"
      "00004000:00000: _NalBaseDriverSendCommand: Function not implemented\n"
      "00004000:00000: _NalBaseDriverReceiveDescriptor: Function not implemented\n"
      "00004000:00000: NalGetBaseDriverVersionById: Function not implemented\n" +
      kClosing;
  ASSERT_GE(log.size(), calls.size());
  EXPECT_EQ(log.substr(log.size() - calls.size()), calls);
}

TEST_F(OsLayerTest, OpenFileRefusesWhatIsNotARegularFileAndCreatesMissingFiles) {
  // A FIFO would wait for a writer (or reader) for ever, /dev/zero never end.
  // Both ends of the FIFO are held here, so that an open which does not
  // refuse it returns at once (and fails the test) instead of waiting.
  fs::create_directory("folder");
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  const int held = ::open("pipe", O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  fs::create_symlink("/dev/zero", "zeros");
  for (const char *name : {"folder", "pipe", "zeros"}) {
    for (const char *mode : {"r", "rt", "a", "w", "wt", "wb"})
      EXPECT_EQ(NalOpenFile(name, mode), nullptr) << name << " " << mode;
  }
  ::close(held);
  EXPECT_TRUE(fs::is_fifo("pipe"));
  EXPECT_EQ(NalOpenFile("missing.txt", "r"), nullptr);
  FILE *created = NalOpenFile("new.txt", "w");
  ASSERT_NE(created, nullptr);
  fputs("x", created);
  fclose(created);
  EXPECT_EQ(ReadFile("new.txt"), "x");
  // A path through a file (not a directory) cannot even be examined.
  EXPECT_EQ(NalOpenFile("new.txt/inside", "w"), nullptr);
}

}  // namespace
}  // namespace ostest
