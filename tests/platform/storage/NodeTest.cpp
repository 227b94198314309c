/*
 * Attributes are written and read through BNode and compared with the raw extended attributes that
 * the system calls show, so both the values and their form on disk are checked. A typed value
 * carries an 8-byte header in front of its data, while raw data and the MIME type are stored plain
 * for other programs. BFile tests then cover the open modes, positions and sizes. Tests on
 * attributes skip themselves where the file system has none.
 */
#include "StorageTestUtil.h"

#include <File.h>
#include <Node.h>
#include <NodeInfo.h>

#include <cstring>
#include <set>
#include <sys/xattr.h>
#include <vector>

namespace {

// Goes past BNode, so `name` needs its full form with "user." in front. The buffer has 65536
// bytes, the most Linux allows for one value. A failure gives an empty vector, just like an empty
// attribute.
std::vector<char> raw_xattr(const std::string& path, const char* name) {
  std::vector<char> v(65536);
  ssize_t n = getxattr(path.c_str(), name, v.data(), v.size());
  v.resize(n < 0 ? 0 : size_t(n));
  return v;
}

class AttrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = scratch / "f";
    write_text(path, "contents");
    // A skip in SetUp also skips the test body, so the tests can count on `node` being open.
    if (!user_xattrs_supported(path)) GTEST_SKIP() << "no user attributes on the file system of /tmp";
    ASSERT_EQ(node.SetTo(path.c_str()), B_OK);
  }
  // Members are destroyed in reverse order, so the node is closed before the scratch folder goes
  // away.
  ScratchDir scratch;
  std::string path;
  BNode node;
};

TEST_F(AttrTest, TypedValuesRoundTripWithTheirType) {
  // All four bytes differ, so a swapped or shortened value would show up.
  int32 number = 0x12345678;
  ASSERT_EQ(node.WriteAttr("count", B_INT32_TYPE, 0, &number, sizeof number), ssize_t(sizeof number));
  // The length 3 includes the terminating zero, and the reported size below is 3 as well.
  ASSERT_EQ(node.WriteAttr("label", B_STRING_TYPE, 0, "hi", 3), 3);
  const char raw[] = {1, 2, 3};
  ASSERT_EQ(node.WriteAttr("blob", B_RAW_TYPE, 0, raw, sizeof raw), 3);

  struct Expect { const char* name; type_code type; off_t size; };
  for (const Expect& e : {Expect{"count", B_INT32_TYPE, 4}, Expect{"label", B_STRING_TYPE, 3},
                          Expect{"blob", B_RAW_TYPE, 3}}) {
    SCOPED_TRACE(e.name);
    attr_info info;
    ASSERT_EQ(node.GetAttrInfo(e.name, &info), B_OK);
    EXPECT_EQ(info.type, e.type);
    EXPECT_EQ(info.size, e.size);
  }
  int32 back = 0;
  EXPECT_EQ(node.ReadAttr("count", B_INT32_TYPE, 0, &back, sizeof back), 4);
  EXPECT_EQ(back, number);
  char text[8] = {};
  // Reading starts at byte 1 of the 3 stored, so 2 remain: "i" and its zero. Offsets count from
  // the start of the value, not of the header.
  EXPECT_EQ(node.ReadAttr("label", B_STRING_TYPE, 1, text, sizeof text), 2);
  EXPECT_STREQ(text, "i");

  // Raw data stay plain on disk for other tools; typed values carry the header.
  EXPECT_EQ(raw_xattr(path, "user.blob"), std::vector<char>(raw, raw + 3));
  // 8 bytes of header and 4 of value on disk, while GetAttrInfo above reports only the 4.
  EXPECT_EQ(raw_xattr(path, "user.count").size(), 8u + 4u);

  // Another handle on the file sees the same.
  BNode other(path.c_str());
  attr_info info;
  ASSERT_EQ(other.GetAttrInfo("count", &info), B_OK);
  EXPECT_EQ(info.type, B_INT32_TYPE);
}

TEST_F(AttrTest, RawDataThatLooksLikeAHeaderStaysRaw) {
  // Nine bytes that begin like the header of a typed value. If they were stored unchanged, reading
  // could take the first 8 for a header and return just the "x"; type, size and contents must all
  // come back as written.
  const char tricky[] = {'\0', 'K', 'A', '1', 'L', 'O', 'N', 'G', 'x'};
  ASSERT_EQ(node.WriteAttr("t", B_RAW_TYPE, 0, tricky, sizeof tricky), ssize_t(sizeof tricky));
  attr_info info;
  ASSERT_EQ(node.GetAttrInfo("t", &info), B_OK);
  EXPECT_EQ(info.type, B_RAW_TYPE);
  EXPECT_EQ(info.size, off_t(sizeof tricky));
  char back[sizeof tricky];
  ASSERT_EQ(node.ReadAttr("t", B_RAW_TYPE, 0, back, sizeof back), ssize_t(sizeof back));
  EXPECT_EQ(memcmp(back, tricky, sizeof back), 0);
}

TEST_F(AttrTest, OffsetWritesKeepTheRest) {
  ASSERT_EQ(node.WriteAttr("s", B_STRING_TYPE, 0, "abc", 3), 3);
  // The value has 3 bytes, so writing at 5 leaves a gap at 3 and 4 that is filled with zeros, and
  // the length becomes 5 + 1 = 6.
  ASSERT_EQ(node.WriteAttr("s", B_STRING_TYPE, 5, "z", 1), 1);
  char back[8];
  ASSERT_EQ(node.ReadAttr("s", B_STRING_TYPE, 0, back, sizeof back), 6);
  // The length is given on both sides because the text contains zeros; without it the comparison
  // string would end after "abc".
  EXPECT_EQ(std::string(back, 6), std::string("abc\0\0z", 6));
  // Offset 0 starts the value over: one byte remains, not "q" followed by the old rest.
  ASSERT_EQ(node.WriteAttr("s", B_STRING_TYPE, 0, "q", 1), 1);
  EXPECT_EQ(node.ReadAttr("s", B_STRING_TYPE, 0, back, sizeof back), 1);
}

TEST_F(AttrTest, MissingAndBadNames) {
  // The buffer and info start with known contents, so the checks below can show that a failed call
  // has not written to them.
  char buffer[4] = {'u', 'n', 't', 0};
  attr_info info{B_BOOL_TYPE, 99};
  EXPECT_EQ(node.ReadAttr("none", B_ANY_TYPE, 0, buffer, sizeof buffer), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(node.GetAttrInfo("none", &info), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(node.RemoveAttr("none"), B_ENTRY_NOT_FOUND);
  EXPECT_STREQ(buffer, "unt");
  EXPECT_EQ(info.type, B_BOOL_TYPE);
  EXPECT_EQ(node.WriteAttr("", B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
  // A name of exactly B_ATTR_NAME_LENGTH characters is already too long, since the constant has to
  // leave room for the terminating zero.
  EXPECT_EQ(node.WriteAttr(std::string(B_ATTR_NAME_LENGTH, 'n').c_str(), B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
  // 70000 bytes are more than the 65536 that Linux accepts for one value.
  EXPECT_EQ(node.WriteAttr("big", B_RAW_TYPE, 0, std::vector<char>(70000).data(), 70000), B_BAD_VALUE);
  BNode unset;
  EXPECT_EQ(unset.ReadAttr("x", B_ANY_TYPE, 0, buffer, 1), B_NO_INIT);
}

TEST_F(AttrTest, ListsOnlyUserAttributesAndRemoves) {
  ASSERT_EQ(node.WriteAttr("one", B_RAW_TYPE, 0, "1", 1), 1);
  ASSERT_EQ(node.WriteAttr("two", B_INT8_TYPE, 0, "2", 1), 1);
  // A name in another namespace is not ours to list (root may set trusted.*).
  setxattr(path.c_str(), "trusted.hidden", "x", 1, 0);
  auto list = [&] {
    std::set<std::string> names;
    char name[B_ATTR_NAME_LENGTH];
    // Each listing has to start over, because GetNextAttrName continues from where the last call
    // stopped. The set makes the order irrelevant.
    node.RewindAttrs();
    while (node.GetNextAttrName(name) == B_OK) names.insert(name);
    return names;
  };
  EXPECT_EQ(list(), (std::set<std::string>{"one", "two"}));
  ASSERT_EQ(node.RemoveAttr("one"), B_OK);
  EXPECT_EQ(list(), (std::set<std::string>{"two"}));
}

TEST_F(AttrTest, FileTypeIsPlainFreedesktopText) {
  BNodeInfo info(&node);
  ASSERT_EQ(info.SetType("text/x-vnd.KORVAL-VintaroKalivox-Project"), B_OK);
  // Compared in full, so a header or a terminating zero on disk would fail the test.
  std::vector<char> stored = raw_xattr(path, "user.mime_type");
  EXPECT_EQ(std::string(stored.begin(), stored.end()), "text/x-vnd.KORVAL-VintaroKalivox-Project");

  // Set by another desktop tool.
  ASSERT_EQ(setxattr(path.c_str(), "user.mime_type", "text/plain", 10, 0), 0);
  char type[B_MIME_TYPE_LENGTH];
  // The value on disk is 10 bytes without a terminating zero, so GetType has to add one for the
  // comparison to work.
  ASSERT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "text/plain");
  attr_info ai;
  ASSERT_EQ(node.GetAttrInfo("mime_type", &ai), B_OK);
  // The type follows from the attribute's name here, as the plain text written above carries no
  // header.
  EXPECT_EQ(ai.type, B_MIME_TYPE);

  EXPECT_EQ(info.SetType("bad\ntype"), B_BAD_VALUE);
  EXPECT_EQ(info.SetType(std::string(B_MIME_TYPE_LENGTH, 'a').c_str()), B_BAD_VALUE);
  // Both refused types must leave the earlier one in place.
  ASSERT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "text/plain");

  // Null removes the type. GetType then fails and leaves the caller's buffer alone, which the
  // preset "kept" shows.
  ASSERT_EQ(info.SetType(nullptr), B_OK);
  strcpy(type, "kept");
  EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
  EXPECT_STREQ(type, "kept");
}

TEST(AttrNoXattrTest, FileSystemWithoutAttributesChangesNothing) {
  ScratchDir scratch;
  if (!scratch.Mount("ramfs", nullptr)) GTEST_SKIP() << "cannot mount a ramfs here (needs root)";
  std::string path = scratch / "f";
  write_text(path, "contents");
  BNode node(path.c_str());
  // The file itself opens normally; only the attribute calls report that they are unsupported, and
  // that differs from B_ENTRY_NOT_FOUND for a missing attribute.
  ASSERT_EQ(node.InitCheck(), B_OK);
  int32 v = 1;
  char buffer[8];
  attr_info info;
  EXPECT_EQ(node.WriteAttr("x", B_INT32_TYPE, 0, &v, sizeof v), B_UNSUPPORTED_ATTRIBUTES);
  EXPECT_EQ(node.ReadAttr("x", B_INT32_TYPE, 0, buffer, sizeof buffer), B_UNSUPPORTED_ATTRIBUTES);
  EXPECT_EQ(node.GetAttrInfo("x", &info), B_UNSUPPORTED_ATTRIBUTES);
  EXPECT_EQ(node.RemoveAttr("x"), B_UNSUPPORTED_ATTRIBUTES);
  EXPECT_EQ(BNodeInfo(&node).SetType("text/plain"), B_UNSUPPORTED_ATTRIBUTES);
  EXPECT_EQ(read_text(path), "contents");
}

// Each open mode on a file holding "old-data", then a write of "N".
struct ModeCase {
  // Names the row in failure messages.
  const char* label;
  uint32 mode;
  bool existing;
  status_t status;
  bool readable, writable;
  const char* after;  // contents after writing "N" (null: file must not exist)
};

TEST(FileTest, OpenModes) {
  const ModeCase cases[] = {
      {"read only", B_READ_ONLY, true, B_OK, true, false, "old-data"},
      {"write only", B_WRITE_ONLY, true, B_OK, false, true, "Nld-data"},
      {"erase", B_WRITE_ONLY | B_ERASE_FILE, true, B_OK, false, true, "N"},
      {"at end", B_READ_WRITE | B_OPEN_AT_END, true, B_OK, true, true, "old-dataN"},
      {"fail if exists", B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, true, B_FILE_EXISTS, false, false, "old-data"},
      {"missing", B_READ_ONLY, false, B_ENTRY_NOT_FOUND, false, false, nullptr},
      {"create", B_WRITE_ONLY | B_CREATE_FILE, false, B_OK, false, true, "N"},
      {"bad mode", 0x40000000, true, B_BAD_VALUE, false, false, "old-data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each row, so a file created or changed by one mode does not reach the next.
    ScratchDir scratch;
    std::string path = scratch / "f";
    if (c.existing) write_text(path, "old-data");
    BFile file(path.c_str(), c.mode);
    EXPECT_EQ(file.InitCheck(), c.status);
    EXPECT_EQ(file.IsReadable(), c.readable);
    EXPECT_EQ(file.IsWritable(), c.writable);
    // Tried in every row, even when the open failed or was read-only; the write must then not
    // return 1. Without B_ERASE_FILE or B_OPEN_AT_END it starts at 0, which turns "old-data" into
    // "Nld-data".
    ssize_t written = file.Write("N", 1);
    EXPECT_EQ(written == 1, c.writable);
    file.Unset();
    if (c.after == nullptr) {
      EXPECT_NE(access(path.c_str(), F_OK), 0);
    } else {
      EXPECT_EQ(read_text(path), c.after);
    }
  }
}

TEST(FileTest, PositionedIoAndSize) {
  ScratchDir scratch;
  BFile file((scratch / "f").c_str(), B_READ_WRITE | B_CREATE_FILE);
  ASSERT_EQ(file.InitCheck(), B_OK);
  ASSERT_EQ(file.Write("hello world", 11), 11);
  EXPECT_EQ(file.Position(), 11);
  char buffer[16] = {};
  // Only 11 - 6 = 5 bytes are left, so the read is short and not an error. The zeroed buffer ends
  // the text for the next comparison.
  EXPECT_EQ(file.ReadAt(6, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "world");
  // ReadAt works at its own offset and does not move the position that Read and Write use.
  EXPECT_EQ(file.Position(), 11);
  // 11 - 5 = 6, counted from the end.
  EXPECT_EQ(file.Seek(-5, SEEK_END), 6);
  EXPECT_EQ(file.Read(buffer, 2), 2);
  EXPECT_EQ(file.Seek(-100, SEEK_SET), B_BAD_VALUE);
  // Cuts the file to 5 bytes while the position is at 8, behind the new end; this must still
  // succeed.
  EXPECT_EQ(file.SetSize(5), B_OK);
  off_t size = 0;
  ASSERT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(file.ReadAt(-1, buffer, 1), B_BAD_VALUE);

  // Linux lets a folder be opened for reading, so BFile has to make this check itself.
  BFile folder(scratch.Path().c_str(), B_READ_ONLY);
  EXPECT_EQ(folder.InitCheck(), B_IS_A_DIRECTORY);
  EXPECT_LT(folder.Read(buffer, 1), 0);
}

}  // namespace
