// A bench file held as a private image: what the holder changes stays in its
// copy until saved, and the file replaced under it (as every save replaces
// one) leaves the copy as it was opened.
#include <fstream>

#include "sim/saved_file.h"
#include "tests/sim/sim_test_util.h"

namespace simtest {
namespace fileimage {

void PutFile(const std::filesystem::path &file, const std::vector<uint8_t> &bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> FileBytes(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 12));
  return bytes;
}

TEST(FileImage, ChangesStayInTheCopyUntilSavedAndAReplacedFileDoesNotReachIt) {
  ScratchDir dir;
  const std::filesystem::path file = dir.path() / "nvm.bin";
  const std::vector<uint8_t> original = Pattern(3 * 4096 + 100, 7);
  PutFile(file, original);

  sim::FileImage image;
  ASSERT_TRUE(image.Open(file));
  ASSERT_EQ(image.size(), original.size());
  image.data()[5000] ^= 0xFF;
  EXPECT_EQ(FileBytes(file), original) << "a change reached the file before a save";

  // Replaced whole while held, as a save of another holder would do it.
  const std::vector<uint8_t> other = Pattern(original.size(), 99);
  std::string error;
  ASSERT_TRUE(sim::WriteFileAtomically(file, other.data(), other.size(), &error)) << error;
  std::vector<uint8_t> expected = original;
  expected[5000] ^= 0xFF;
  EXPECT_TRUE(std::ranges::equal(image.bytes(), expected)) << "the copy changed with the file";

  ASSERT_TRUE(sim::WriteFileAtomically(file, image.data(), image.size(), &error)) << error;
  EXPECT_EQ(FileBytes(file), expected);
}

TEST(FileImage, EmptyMissingAndNonRegularFiles) {
  ScratchDir dir;
  sim::FileImage image;
  PutFile(dir.path() / "empty.bin", {});
  ASSERT_TRUE(image.Open(dir.path() / "empty.bin"));
  EXPECT_EQ(image.size(), 0u);

  std::string error;
  EXPECT_FALSE(image.Open(dir.path() / "missing.bin", &error));
  EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
  EXPECT_EQ(image.size(), 0u);
  error.clear();
  EXPECT_FALSE(image.Open(dir.path(), &error));
  EXPECT_NE(error.find("a directory"), std::string::npos) << error;

  image.Assign({1, 2, 3});
  EXPECT_TRUE(std::ranges::equal(image.bytes(), std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace fileimage
}  // namespace simtest
