/*
 * Looks up resources linked into the test program and compares them with the data files they were
 * made from. Lookups go by type plus either id or name, and both ways must lead to the same bytes.
 * Failed lookups must leave the caller's variables unchanged.
 */
#include "StorageTestUtil.h"

#include <Resources.h>

#include <cstring>

namespace {

// Without KALVO_SOURCE_DIR the path is relative, so the tests must then run from the source root.
std::string fixture(const char* name) {
  const char* root = getenv("KALVO_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/platform/storage/data/" + name;
}

TEST(ResourcesTest, CompiledFileIsFoundByIdAndName) {
  BResources resources;
  const std::string expected = read_text(fixture("text.llt"));
  ASSERT_FALSE(expected.empty());

  size_t size = 0;
  const void* data = resources.LoadResource(B_STRING_TYPE, 3000, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), expected);
  // Text resources can be read as C strings.
  EXPECT_EQ(static_cast<const char*>(data)[size], '\0');

  size_t byName = 0;
  // Comparing pointers, not contents, shows that name and id reach the same stored copy.
  EXPECT_EQ(resources.LoadResource(B_STRING_TYPE, "BuiltInText", &byName), data);
  EXPECT_EQ(byName, size);

  const char* name = nullptr;
  size_t infoSize = 0;
  ASSERT_TRUE(resources.GetResourceInfo(B_STRING_TYPE, 3000, &name, &infoSize));
  EXPECT_STREQ(name, "BuiltInText");
  EXPECT_EQ(infoSize, size);
  int32 id = 0;
  ASSERT_TRUE(resources.GetResourceInfo(B_STRING_TYPE, "BuiltInText", &id, nullptr));
  EXPECT_EQ(id, 3000);
}

TEST(ResourcesTest, ResourceOfAnUnusedStaticLibraryIsLinked) {
  BResources resources;
  const std::string expected = read_text(fixture("blob.bin"));
  size_t size = 0;
  const void* data = resources.LoadResource(B_RAW_TYPE, "PrefViewRsrc", &size);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(size, expected.size());
  // The sizes are asserted equal first, so memcmp stays within both buffers.
  EXPECT_EQ(memcmp(data, expected.data(), size), 0);
  EXPECT_TRUE(resources.HasResource(B_RAW_TYPE, 4000));
}

TEST(ResourcesTest, MissingResourcesLeaveOutputsAlone) {
  BResources resources;
  // A value no failed lookup should overwrite; it is checked once after all five calls.
  size_t size = 42;
  EXPECT_EQ(resources.LoadResource(B_STRING_TYPE, 3001, &size), nullptr);
  // Id 3000 exists, but as B_STRING_TYPE, so the type must match too.
  EXPECT_EQ(resources.LoadResource(B_RAW_TYPE, 3000, &size), nullptr);
  EXPECT_EQ(resources.LoadResource(B_STRING_TYPE, "Nope", &size), nullptr);
  EXPECT_EQ(resources.LoadResource(B_STRING_TYPE, "", &size), nullptr);
  EXPECT_EQ(resources.LoadResource(B_STRING_TYPE, static_cast<const char*>(nullptr), &size), nullptr);
  EXPECT_EQ(size, 42u);
  EXPECT_FALSE(resources.HasResource(B_STRING_TYPE, "PrefViewRsrc"));
  const char* name = "kept";
  EXPECT_FALSE(resources.GetResourceInfo(B_RAW_TYPE, 1, &name, &size));
  EXPECT_STREQ(name, "kept");
}

}  // namespace
