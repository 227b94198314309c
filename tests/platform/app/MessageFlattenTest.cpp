/*
 * Tests the flattened byte form of BMessage, through memory buffers and through streams. EveryType
 * builds a message that ExpectEveryType can recognise after a round trip, so the two must be
 * changed together. Fixture and Field assemble messages byte by byte, which allows malformed input
 * that Flatten would not write. Target and ExpectIsTarget check the rule behind the failure tests:
 * an Unflatten that fails leaves the receiving message as it was.
 */
#include <DataIO.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<char> FlattenToBytes(const BMessage& m) {
  // Allocates exactly the announced size, so the tests depend on FlattenedSize agreeing with what
  // Flatten writes.
  std::vector<char> bytes(size_t(m.FlattenedSize()));
  EXPECT_EQ(m.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
  return bytes;
}

// A message with a value of every type, several values under one name, nesting and specifiers.
BMessage EveryType() {
  BMessage inner('innr');
  inner.AddString("text", "inside");
  inner.AddInt16("Channel", 9);
  BMessage outer('nest');
  outer.AddMessage("inner", &inner);

  BMessage m('prgc');
  entry_ref ref("/home/u/Projects", "song.kvop");
  entry_ref rootRef("/", "x");
  m.AddBool("bool", true);
  m.AddBool("bool", false);
  m.AddInt8("int8", -8);
  m.AddInt16("int16", -16);
  m.AddInt32("int32", -32);
  m.AddInt32("int32", 32);
  // The lowest and highest values of several integer types are used because a lost sign or a
  // narrowed width would change them.
  m.AddInt32("int32", INT32_MIN);
  m.AddInt64("int64", INT64_MIN);
  m.AddUInt8("uint8", 200);
  m.AddUInt16("uint16", 60000);
  m.AddUInt32("uint32", 4000000000u);
  m.AddUInt64("uint64", UINT64_MAX);
  m.AddFloat("float", 1.25f);
  m.AddDouble("double", -2.5e300);
  m.AddString("string", "hello");
  // An empty string between two others checks that a value without text keeps its index.
  m.AddString("string", "");
  m.AddString("string", std::string("wide \xc3\xa9"));
  m.AddRect("rect", BRect(1, 2, 3.5f, 4));
  m.AddPoint("point", BPoint(-1, 7));
  m.AddRef("refs", &ref);
  // With the directory "/" the joined path has to be "/x", without a doubled slash.
  m.AddRef("refs", &rootRef);
  // The address is only a non-null value to carry; it is never dereferenced, and it need not match
  // the message that the caller receives.
  m.AddPointer("pointer", &m);
  m.AddMessage("message", &outer);
  m.AddMessage("message", &inner);
  m.AddData("icon", 'ICON', "\x01\x02\x03\x04", 4);
  // The last argument turns off the fixed size, which lets values of 3 and 0 bytes share one name.
  m.AddData("blob", B_RAW_TYPE, "abc", 3, false);
  m.AddData("blob", B_RAW_TYPE, "", 0, false);
  m.AddSpecifier("Voice");
  // The specifier added last is the current one, so ExpectEveryType finds index 1 with "Channel".
  m.AddSpecifier("Channel", 3);
  return m;
}

void ExpectEveryType(const BMessage& m) {
  EXPECT_EQ(m.what, 'prgc');
  // Each starts as the opposite of the expected value, so a find that writes nothing cannot pass.
  bool b0 = false, b1 = true;
  EXPECT_EQ(m.FindBool("bool", 0, &b0), B_OK);
  EXPECT_EQ(m.FindBool("bool", 1, &b1), B_OK);
  EXPECT_TRUE(b0);
  EXPECT_FALSE(b1);
  EXPECT_EQ(m.GetInt8("int8", 0), -8);
  EXPECT_EQ(m.GetInt16("int16", 0), -16);
  int32 i2 = 0;
  m.FindInt32("int32", 2, &i2);
  EXPECT_EQ(i2, INT32_MIN);
  EXPECT_EQ(m.GetInt64("int64", 0), INT64_MIN);
  uint8 u8 = 0;
  uint16 u16 = 0;
  uint64 u64 = 0;
  m.FindUInt8("uint8", &u8);
  m.FindUInt16("uint16", &u16);
  m.FindUInt64("uint64", &u64);
  EXPECT_EQ(u8, 200);
  EXPECT_EQ(u16, 60000);
  EXPECT_EQ(m.GetUInt32("uint32", 0), 4000000000u);
  EXPECT_EQ(u64, UINT64_MAX);
  EXPECT_EQ(m.GetFloat("float", 0), 1.25f);
  EXPECT_EQ(m.GetDouble("double", 0), -2.5e300);
  // s1 starts non-empty because the expected value is the empty string.
  std::string s1 = "x", s2;
  m.FindString("string", 1, &s1);
  m.FindString("string", 2, &s2);
  EXPECT_STREQ(m.GetString("string"), "hello");
  EXPECT_EQ(s1, "");
  EXPECT_EQ(s2, "wide \xc3\xa9");
  EXPECT_EQ(m.GetRect("rect", BRect()), BRect(1, 2, 3.5f, 4));
  EXPECT_EQ(m.GetPoint("point", BPoint()), BPoint(-1, 7));
  entry_ref r0, r1;
  m.FindRef("refs", 0, &r0);
  m.FindRef("refs", 1, &r1);
  EXPECT_EQ(r0.Path(), "/home/u/Projects/song.kvop");
  EXPECT_EQ(r1.Path(), "/x");
  EXPECT_NE(m.GetPointer("pointer"), nullptr);
  BMessage outer, inner, deep;
  ASSERT_EQ(m.FindMessage("message", 0, &outer), B_OK);
  ASSERT_EQ(m.FindMessage("message", 1, &inner), B_OK);
  ASSERT_EQ(outer.FindMessage("inner", &deep), B_OK);
  EXPECT_EQ(outer.what, 'nest');
  // The same message was added once directly and once inside outer, so both copies must read alike
  // at either depth.
  for (const BMessage* x : {&inner, &deep}) {
    EXPECT_EQ(x->what, 'innr');
    EXPECT_STREQ(x->GetString("text"), "inside");
    EXPECT_EQ(x->GetInt16("Channel", 0), 9);
  }
  const void* data = nullptr;
  ssize_t size = 0;
  ASSERT_EQ(m.FindData("icon", 'ICON', &data, &size), B_OK);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(std::memcmp(data, "\x01\x02\x03\x04", 4), 0);
  ASSERT_EQ(m.FindData("blob", B_RAW_TYPE, 1, &data, &size), B_OK);
  // A value of no bytes is still found with B_OK; only its size is zero.
  EXPECT_EQ(size, 0);
  int32 index = -1;
  const char* property = nullptr;
  ASSERT_EQ(m.GetCurrentSpecifier(&index, nullptr, nullptr, &property), B_OK);
  EXPECT_EQ(index, 1);
  EXPECT_STREQ(property, "Channel");
}

// Header of a hand-made flattened message with the given field bytes.
std::vector<char> Fixture(const std::vector<char>& fields, uint32 fieldCount, uint16 version = 1,
                          int64 totalOverride = -1) {
  // The header is 20 bytes: 4 of magic, 2 of version, 2 zero bytes, then 4 each for the total
  // size, the message code and the field count.
  std::vector<char> out = {'K', 'V', 'M', 'F'};
  // Copies the value in the machine's own byte order and with the width of its type, so the casts
  // at the calls decide how many bytes are written.
  auto put = [&out](auto v) {
    const char* p = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  };
  put(uint16(version));
  put(uint16(0));
  // A negative override means the true size: 20 plus the field bytes, so 20 for a message without
  // fields. Any other override is written as given, even if it is wrong.
  put(uint32(totalOverride >= 0 ? uint32(totalOverride) : uint32(20 + fields.size())));
  put(uint32('fixt'));
  put(fieldCount);
  out.insert(out.end(), fields.begin(), fields.end());
  return out;
}

// Bytes of one field: type, name, flags, count, then the rest as given.
std::vector<char> Field(type_code type, const std::string& name, uint8 flags, uint32 count,
                        const std::vector<char>& rest) {
  // The name is written without a terminator, as its length comes before it. In the fixtures
  // below, flags 1 goes with one item size followed by the values, and flags 0 with a length in
  // front of the value. Nothing is checked here, so count and rest may contradict each other on
  // purpose.
  std::vector<char> out;
  auto put = [&out](auto v) {
    const char* p = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  };
  put(type);
  put(uint16(name.size()));
  put(flags);
  put(uint8(0));
  out.insert(out.end(), name.begin(), name.end());
  put(count);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

std::vector<char> U32(uint32 v) {
  std::vector<char> out(4);
  // Uses the machine's byte order, like put in the builders above.
  std::memcpy(out.data(), &v, 4);
  return out;
}

std::vector<char> Cat(std::vector<char> a, const std::vector<char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The message a failed Unflatten must leave alone.
BMessage Target() {
  BMessage t('trgt');
  t.AddString("keep", "me");
  return t;
}

void ExpectIsTarget(const BMessage& m) {
  EXPECT_EQ(m.what, 'trgt');
  EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
  EXPECT_STREQ(m.GetString("keep"), "me");
}

}  // namespace

TEST(MessageFlatten, RoundTripOfEveryType) {
  BMessage m = EveryType();
  // Checks the source first, so that a later failure points to flattening and not to the way the
  // message was built.
  ExpectEveryType(m);
  std::vector<char> bytes = FlattenToBytes(m);
  BMessage back;
  ASSERT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
  ExpectEveryType(back);
  // Comparing bytes also covers what ExpectEveryType does not read, such as the exact pointer
  // value and the order of the fields.
  EXPECT_EQ(FlattenToBytes(back), bytes);  // nothing lost or reordered
}

TEST(MessageFlatten, StreamsCarryOneMessageEach) {
  BMessage a = EveryType();
  BMessage b('two');
  b.AddInt32("n", 2);
  BMallocIO io;
  ssize_t size = 0;
  ASSERT_EQ(a.Flatten(&io, &size), B_OK);
  EXPECT_EQ(size, a.FlattenedSize());
  ASSERT_EQ(b.Flatten(&io), B_OK);
  io.Seek(0, SEEK_SET);
  BMessage first, second, third = Target();
  // The first read must stop exactly at the end of its message; one byte more or less and the
  // second would not begin at its header.
  ASSERT_EQ(first.Unflatten(&io), B_OK);
  ASSERT_EQ(second.Unflatten(&io), B_OK);
  ExpectEveryType(first);
  EXPECT_EQ(second.what, 'two');
  EXPECT_EQ(second.GetInt32("n", 0), 2);
  EXPECT_NE(third.Unflatten(&io), B_OK);  // end of stream
  ExpectIsTarget(third);
}

TEST(MessageFlatten, FlattenIntoTooSmallBufferFails) {
  BMessage m = EveryType();
  // One byte short is the closest miss, which a wrong comparison at the boundary would let
  // through.
  std::vector<char> buffer(size_t(m.FlattenedSize()) - 1);
  EXPECT_EQ(m.Flatten(buffer.data(), ssize_t(buffer.size())), B_BAD_VALUE);
}

TEST(MessageFlatten, EveryTruncationIsRejectedAndLeavesTargetUnchanged) {
  std::vector<char> bytes = FlattenToBytes(EveryType());
  // Runs from no bytes at all to one byte short of the whole message, so a cut falls inside every
  // header, name, length and value.
  for (size_t length = 0; length < bytes.size(); length++) {
    // A copy of exactly that length, so ASan sees any read past it.
    std::vector<char> cut(bytes.begin(), bytes.begin() + ptrdiff_t(length));
    BMessage t = Target();
    ASSERT_NE(t.Unflatten(cut.data(), cut.size()), B_OK) << "length " << length;
    ExpectIsTarget(t);
    BMemoryIO io(cut.data(), cut.size());
    // The same target is used again, which is fine because the check above has just shown it
    // unchanged.
    ASSERT_NE(t.Unflatten(&io), B_OK) << "stream length " << length;
    ExpectIsTarget(t);
  }
}

TEST(MessageFlatten, CorruptedBytesNeverCrash) {
  std::vector<char> bytes = FlattenToBytes(EveryType());
  int accepted = 0;
  for (size_t i = 0; i < bytes.size(); i++) {
    // Changes the lowest bit, the highest bit and then all bits of the byte, which turns sizes and
    // counts into both near misses and huge numbers.
    for (uint8 flip : {0x01, 0x80, 0xFF}) {
      std::vector<char> bad = bytes;
      bad[i] = char(bad[i] ^ flip);
      BMessage t = Target();
      if (t.Unflatten(bad.data(), bad.size()) == B_OK) {
        // What was accepted must flatten back to the same bytes.
        accepted++;
        // Compares only as many bytes as the accepted message covers, since a changed total may
        // end it before the buffer does.
        EXPECT_EQ(FlattenToBytes(t), std::vector<char>(bad.begin(), bad.begin() + t.FlattenedSize()));
      } else {
        ExpectIsTarget(t);
      }
    }
  }
  // Flips inside values (numbers, text) are legal data; flips in the structure are not.
  EXPECT_GT(accepted, 0);
  // Three attempts are made per byte, so this bound says that at least one of them was rejected.
  EXPECT_LT(accepted, int(bytes.size() * 3));
}

TEST(MessageFlatten, MalformedFixturesAreRejected) {
  const std::vector<char> int32One = U32(1);
  std::vector<char> good = Fixture(Field(B_INT32_TYPE, "n", 1, 1, Cat(U32(4), int32One)), 1);
  {
    BMessage ok;
    // If the builder itself were wrong, the malformed cases could be rejected for the wrong
    // reason.
    ASSERT_EQ(ok.Unflatten(good.data(), good.size()), B_OK) << "the fixture builder is sound";
    EXPECT_EQ(ok.GetInt32("n", 0), 1);
  }
  std::vector<char> deep = good;
  // Wraps good kMaxNestingDepth times, which makes one message more than is allowed. With a limit
  // of 3 it would be four messages, counting the innermost.
  for (int level = 0; level < BMessage::kMaxNestingDepth; level++)
    deep = Fixture(Field(B_MESSAGE_TYPE, "m", 0, 1, Cat(U32(uint32(deep.size())), deep)), 1);

  // Each case breaks one rule of the format. A wrong magic and a newer version have their own
  // codes; everything else is B_BAD_DATA. The huge numbers also probe the size arithmetic:
  // 0xFFFFFFFF items of 0xFFFFFFFF bytes, multiplied in 32 bits, wrap to 1, which would seem to
  // fit in the 4 bytes present.
  struct {
    const char* label;
    std::vector<char> bytes;
    status_t expected;
  } cases[] = {
      {"bad magic", Cat({'X'}, std::vector<char>(good.begin() + 1, good.end())), B_NOT_A_MESSAGE},
      {"newer version", Fixture(Field(B_INT32_TYPE, "n", 1, 1, Cat(U32(4), int32One)), 1, 2),
       B_UNSUPPORTED},
      {"version zero", Fixture({}, 0, 0), B_BAD_DATA},
      {"total beyond the limit", Fixture({}, 0, 1, int64(BMessage::kMaxFlattenedSize) + 1),
       B_BAD_DATA},
      {"total beyond the data", Fixture({}, 0, 1, 400), B_BAD_DATA},
      {"total below the header", Fixture({}, 0, 1, 8), B_BAD_DATA},
      {"more fields announced than present", Fixture({}, 0xFFFFFFFF), B_BAD_DATA},
      {"huge fixed count", Fixture(Field(B_INT32_TYPE, "n", 1, 0xFFFFFFFF, Cat(U32(4), int32One)), 1),
       B_BAD_DATA},
      {"huge item size", Fixture(Field('RAWX', "n", 1, 0xFFFFFFFF, Cat(U32(0xFFFFFFFF), int32One)), 1),
       B_BAD_DATA},
      {"huge variable count", Fixture(Field(B_STRING_TYPE, "s", 0, 0xFFFFFFFF, Cat(U32(2), {'a', 0})), 1),
       B_BAD_DATA},
      {"value longer than the data", Fixture(Field(B_STRING_TYPE, "s", 0, 1, Cat(U32(0x7FFFFFFF), {'a', 0})), 1),
       B_BAD_DATA},
      {"zero count", Fixture(Field(B_INT32_TYPE, "n", 1, 0, U32(4)), 1), B_BAD_DATA},
      {"zero item size", Fixture(Field('RAWX', "n", 1, 1, U32(0)), 1), B_BAD_DATA},
      {"wrong size for int32", Fixture(Field(B_INT32_TYPE, "n", 1, 1, Cat(U32(2), {1, 0})), 1), B_BAD_DATA},
      {"int32 marked variable", Fixture(Field(B_INT32_TYPE, "n", 0, 1, Cat(U32(4), int32One)), 1), B_BAD_DATA},
      {"bool of 2", Fixture(Field(B_BOOL_TYPE, "b", 1, 1, Cat(U32(1), {2})), 1), B_BAD_DATA},
      {"wildcard type", Fixture(Field(B_ANY_TYPE, "a", 1, 1, Cat(U32(4), int32One)), 1), B_BAD_DATA},
      {"string without terminator", Fixture(Field(B_STRING_TYPE, "s", 0, 1, Cat(U32(2), {'a', 'b'})), 1), B_BAD_DATA},
      {"ref without a name", Fixture(Field(B_REF_TYPE, "r", 0, 1, Cat(U32(3), {'/', 'd', 0})), 1), B_BAD_DATA},
      {"ref with three parts", Fixture(Field(B_REF_TYPE, "r", 0, 1, Cat(U32(5), {'/', 0, 'a', 0, 0})), 1), B_BAD_DATA},
      {"nested message that is junk", Fixture(Field(B_MESSAGE_TYPE, "m", 0, 1, Cat(U32(4), {'j', 'u', 'n', 'k'})), 1), B_BAD_DATA},
      {"nested message shorter than its value",
       Fixture(Field(B_MESSAGE_TYPE, "m", 0, 1, Cat(U32(uint32(good.size() + 1)), Cat(good, {0}))), 1), B_BAD_DATA},
      {"nesting too deep", deep, B_BAD_DATA},
      {"empty name", Fixture(Field(B_INT32_TYPE, "", 1, 1, Cat(U32(4), int32One)), 1), B_BAD_DATA},
      {"NUL in a name", Fixture(Field(B_INT32_TYPE, std::string("a\0b", 3), 1, 1, Cat(U32(4), int32One)), 1), B_BAD_DATA},
      {"unknown field flag", Fixture(Field(B_INT32_TYPE, "n", 3, 1, Cat(U32(4), int32One)), 1), B_BAD_DATA},
      {"duplicate name, other type",
       Fixture(Cat(Field(B_INT32_TYPE, "n", 1, 1, Cat(U32(4), int32One)), Field(B_STRING_TYPE, "n", 0, 1, Cat(U32(2), {'a', 0}))), 2),
       B_BAD_DATA},
      {"duplicate name, same type",
       Fixture(Cat(Field(B_INT32_TYPE, "n", 1, 1, Cat(U32(4), int32One)), Field(B_INT32_TYPE, "n", 1, 1, Cat(U32(4), int32One))), 2),
       B_BAD_DATA},
      {"bytes left over inside the total", Cat(Fixture({}, 0, 1, 21), {0}), B_BAD_DATA},
  };
  for (auto& c : cases) {
    BMessage t = Target();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(t.Unflatten(c.bytes.data(), c.bytes.size()), c.expected) << c.label;
    ExpectIsTarget(t);
    // A reader that loops over or allocates for an announced count of 0xFFFFFFFF before comparing
    // it with the data would run past this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << c.label;
  }

  // One level less than the limit is accepted, and AddMessage refuses to go past it.
  BMessage nest;
  std::vector<char> limit = good;
  // Starts at 1, so there is one wrapping less than for deep and the total is exactly
  // kMaxNestingDepth messages.
  for (int level = 1; level < BMessage::kMaxNestingDepth; level++)
    limit = Fixture(Field(B_MESSAGE_TYPE, "m", 0, 1, Cat(U32(uint32(limit.size())), limit)), 1);
  ASSERT_EQ(nest.Unflatten(limit.data(), limit.size()), B_OK);
  BMessage holder;
  // The holder would be one more level around a message already at the limit, so it is refused
  // when added and not first when flattened.
  EXPECT_EQ(holder.AddMessage("m", &nest), B_BAD_VALUE);
}

TEST(MessageFlatten, StreamHeaderThatLiesAboutItsSizeFailsFast) {
  // Announces the largest accepted size but brings 40 bytes.
  std::vector<char> bytes = Fixture({}, 0, 1, int64(BMessage::kMaxFlattenedSize));
  // The header takes 20 of the 60 bytes. The announced total is itself within the limit, so the
  // failure has to come from the stream running out of data.
  bytes.resize(60, 0);
  BMemoryIO io(bytes.data(), bytes.size());
  BMessage t = Target();
  EXPECT_NE(t.Unflatten(&io), B_OK);
  ExpectIsTarget(t);
}

TEST(MessageFlatten, DataAfterTheMessageIsNotPartOfIt) {
  BMessage m('one');
  m.AddInt32("n", 1);
  std::vector<char> bytes = FlattenToBytes(m);
  // The total in the header marks the end of the message, so a longer buffer is accepted. This
  // differs from the leftover byte in the malformed cases, which lies inside the announced total.
  bytes.insert(bytes.end(), {'t', 'r', 'a', 'i', 'l'});
  BMessage back;
  ASSERT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
  EXPECT_EQ(back.GetInt32("n", 0), 1);
}
