/*
 * Tests reading, writing, seeking and resizing on BMemoryIO, which works in a fixed buffer of the
 * caller, and on BMallocIO, which grows its own. Transfers that cross the end of the fixed buffer
 * are cut short, while negative positions are errors.
 */
#include <DataIO.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(MemoryIOTest, ReadsAndWritesStayInsideTheBuffer) {
  char guard[16];
  std::memset(guard, '#', sizeof(guard));
  char* data = guard + 4;  // 8 usable bytes with guard bytes on both sides
  std::memcpy(data, "abcdefgh", 8);
  BMemoryIO io(data, 8);
  char out[16] = {};

  struct Case {
    const char* what;
    off_t position;
    size_t size;
    ssize_t expected;
  } reads[] = {
      {"whole", 0, 8, 8}, {"cut at the end", 6, 8, 2}, {"at the end", 8, 4, 0},
      {"past the end", 100, 4, 0}, {"negative", -1, 4, B_BAD_VALUE},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(io.ReadAt(c.position, out, c.size), c.expected);
  }
  // The rows run in order on one buffer: "XYZ" at 2 gives "abXYZfgh", then only "XY" fits at 6,
  // giving "abXYZfXY". The last two change nothing.
  const Case writes[] = {
      {"inside", 2, 3, 3}, {"cut at capacity", 6, 5, 2}, {"at capacity", 8, 1, 0},
      {"negative", -3, 1, B_BAD_VALUE},
  };
  for (const Case& c : writes) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(io.WriteAt(c.position, "XYZWV", c.size), c.expected);
  }
  EXPECT_EQ(std::string(data, 8), "abXYZfXY");
  EXPECT_EQ(std::string(guard, 4), "####");
  EXPECT_EQ(std::string(guard + 12, 4), "####");

  EXPECT_EQ(io.SetSize(9), B_BAD_VALUE);
  // Shrinking also limits reads, so asking for 8 bytes now returns 3.
  EXPECT_EQ(io.SetSize(3), B_OK);
  EXPECT_EQ(io.ReadAt(0, out, 8), 3);
  EXPECT_EQ(io.Seek(-1, SEEK_SET), B_BAD_VALUE);
  EXPECT_EQ(io.Position(), 0);
  EXPECT_EQ(io.Seek(-1, 99), B_BAD_VALUE);
  // A short read is a failure here: 4 bytes are wanted and 3 are left.
  EXPECT_EQ(io.ReadExactly(out, 4), B_IO_ERROR);
}

TEST(MemoryIOTest, ReadOnlyBufferRefusesWrites) {
  const char data[] = "const";
  // The pointer to const picks the read-only constructor.
  BMemoryIO io(static_cast<const void*>(data), 5);
  EXPECT_EQ(io.WriteAt(0, "x", 1), B_NOT_ALLOWED);
  EXPECT_EQ(io.Write("x", 1), B_NOT_ALLOWED);
  EXPECT_EQ(io.SetSize(1), B_NOT_ALLOWED);
  char out[5];
  ASSERT_EQ(io.ReadExactly(out, 5), B_OK);
  EXPECT_EQ(std::string(out, 5), "const");
  EXPECT_EQ(io.Position(), 5);
}

TEST(MallocIOTest, GrowsOnWriteAndFillsGapsWithZeros) {
  BMallocIO io;
  EXPECT_EQ(io.Write("", 0), 0);  // nothing to copy into yet
  ASSERT_EQ(io.WriteExactly("ab", 2), B_OK);
  // Position 4 lies past the 2 bytes held, so bytes 2 and 3 become zeros and the length is 5.
  EXPECT_EQ(io.WriteAt(4, "z", 1), 1);
  ASSERT_EQ(io.BufferLength(), 5u);
  EXPECT_EQ(std::memcmp(io.Buffer(), "ab\0\0z", 5), 0);
  EXPECT_EQ(io.Seek(0, SEEK_END), 5);
  // From position 5 this would land on -1.
  EXPECT_EQ(io.Seek(-6, SEEK_CUR), B_BAD_VALUE);
  char out[8];
  EXPECT_EQ(io.ReadAt(5, out, 8), 0);
  off_t size = 0;
  ASSERT_EQ(io.SetSize(1), B_OK);
  ASSERT_EQ(io.GetSize(&size), B_OK);
  EXPECT_EQ(size, 1);
}

// A position or size that cannot be held is an error value, never an exception.
TEST(MallocIOTest, ImpossibleSizesAreErrors) {
  BMallocIO io;
  // One below the maximum, so that adding the single byte written does not itself overflow off_t.
  constexpr off_t kHuge = std::numeric_limits<off_t>::max() - 1;
  EXPECT_LT(io.WriteAt(kHuge, "x", 1), 0);
  EXPECT_LT(io.SetSize(kHuge), 0);
  EXPECT_EQ(io.BufferLength(), 0u);
  EXPECT_EQ(io.WriteAt(0, "ok", 2), 2);
}

}  // namespace
