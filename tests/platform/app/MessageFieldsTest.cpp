/*
 * Tests how BMessage keeps named fields of one type with indexed values, and how its specifier
 * stack behaves. AllFinds wraps the Find methods in one callable shape, and the first two tests
 * run that table through missing names, wrong types, null names and bad indexes to see that a
 * failed lookup writes nothing. The later tests cover adding, replacing, removing, renaming,
 * copying and the specifier cursor. Each test builds its own messages, so they share no state, but
 * the steps inside a test build on each other.
 */
#include <Message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// One Find… of each type, run against a message and a name; reports whether the output moved.
struct FindCase {
  // Also serves as the field name in IndexOutOfRangeLeavesOutputUntouched, so a new entry in
  // AllFinds needs a field with this name and type there, or the lookup ends in B_NAME_NOT_FOUND.
  const char* label;
  // Used to pick a field of a different type when a B_BAD_TYPE answer is wanted.
  type_code type;
  std::function<status_t(const BMessage&, const char*, int32, bool* changed)> find;
};

// T is given explicitly by the callers because FindString is overloaded; it selects the const
// char* or the std::string version. For const char* the sentinel is compared as a pointer, not as
// text.
template <typename T>
FindCase Case(const char* label, type_code type,
              status_t (BMessage::*fn)(const char*, int32, T*) const, T sentinel) {
  // Captures by value, since the callable outlives this function's parameters.
  return {label, type, [fn, sentinel](const BMessage& m, const char* name, int32 index, bool* changed) {
            T out = sentinel;
            status_t status = (m.*fn)(name, index, &out);
            *changed = !(out == sentinel);
            return status;
          }};
}

std::vector<FindCase> AllFinds() {
  using B = BMessage;
  return {
      Case<bool>("bool", B_BOOL_TYPE, &B::FindBool, true),
      Case<int8>("int8", B_INT8_TYPE, &B::FindInt8, int8(-5)),
      Case<int16>("int16", B_INT16_TYPE, &B::FindInt16, int16(-5)),
      Case<int32>("int32", B_INT32_TYPE, &B::FindInt32, -5),
      Case<int64>("int64", B_INT64_TYPE, &B::FindInt64, int64(-5)),
      Case<uint32>("uint32", B_UINT32_TYPE, &B::FindUInt32, 5u),
      Case<float>("float", B_FLOAT_TYPE, &B::FindFloat, 1.5f),
      Case<double>("double", B_DOUBLE_TYPE, &B::FindDouble, 1.5),
      Case<const char*>("cstring", B_STRING_TYPE, &B::FindString, "keep"),
      Case<std::string>("string", B_STRING_TYPE, &B::FindString, std::string("keep")),
      Case<BRect>("rect", B_RECT_TYPE, &B::FindRect, BRect(1, 2, 3, 4)),
      Case<BPoint>("point", B_POINT_TYPE, &B::FindPoint, BPoint(7, 8)),
      Case<entry_ref>("ref", B_REF_TYPE, &B::FindRef, entry_ref("/keep", "me")),
      Case<void*>("pointer", B_POINTER_TYPE, &B::FindPointer, reinterpret_cast<void*>(0x1234)),
      {"message", B_MESSAGE_TYPE,
       [](const BMessage& m, const char* name, int32 index, bool* changed) {
         // Starts with a known code and a single field, so an output that was cleared, replaced or
         // merely added to is noticed by one of the three checks below.
         BMessage out('keep');
         out.AddInt32("k", 1);
         status_t status = m.FindMessage(name, index, &out);
         *changed = out.what != 'keep' || out.GetInt32("k", 0) != 1 || out.CountNames(B_ANY_TYPE) != 1;
         return status;
       }},
      {"data", B_RAW_TYPE,
       [](const BMessage& m, const char* name, int32 index, bool* changed) {
         // The address of a local variable cannot be a pointer into the message, and -7 cannot be
         // a real size, so a write to either output shows.
         const void* data = &changed;
         ssize_t size = -7;
         status_t status = m.FindData(name, B_RAW_TYPE, index, &data, &size);
         *changed = data != &changed || size != -7;
         return status;
       }},
  };
}

}  // namespace

TEST(MessageFields, FailedFindLeavesOutputUntouched) {
  BMessage m;
  m.AddInt32("int", 1);       // every Find of another type on it is B_BAD_TYPE
  m.AddString("text", "x");
  for (const FindCase& c : AllFinds()) {
    SCOPED_TRACE(c.label);
    bool changed = false;
    EXPECT_EQ(c.find(m, "missing", 0, &changed), B_NAME_NOT_FOUND);
    EXPECT_FALSE(changed);
    // The int32 case would succeed on "int", so it looks up "text" instead. The other cases,
    // including both string ones, use "int".
    const char* other = c.type == B_INT32_TYPE ? "text" : "int";
    EXPECT_EQ(c.find(m, other, 0, &changed), B_BAD_TYPE);
    EXPECT_FALSE(changed);
    EXPECT_EQ(c.find(m, nullptr, 0, &changed), B_BAD_VALUE);
    EXPECT_FALSE(changed);
  }
}

// Every field holds exactly one value, chosen to differ from the sentinel of its case in AllFinds:
// false against true, 0 against -5, a null pointer against 0x1234.
TEST(MessageFields, IndexOutOfRangeLeavesOutputUntouched) {
  BMessage m;
  BMessage nested('nest');
  entry_ref ref("/d", "f");
  m.AddBool("bool", false);
  m.AddInt8("int8", 0);
  m.AddInt16("int16", 0);
  m.AddInt32("int32", 0);
  m.AddInt64("int64", 0);
  m.AddUInt32("uint32", 0);
  m.AddFloat("float", 0);
  m.AddDouble("double", 0);
  m.AddString("cstring", "");
  m.AddString("string", "");
  m.AddRect("rect", BRect());
  m.AddPoint("point", BPoint());
  m.AddRef("ref", &ref);
  m.AddPointer("pointer", nullptr);
  m.AddMessage("message", &nested);
  m.AddData("data", B_RAW_TYPE, "ab", 2);
  for (const FindCase& c : AllFinds()) {
    SCOPED_TRACE(c.label);
    bool changed = false;
    // With one value per field, 1 is the first index past the end and -1 covers the negative side.
    for (int32 index : {1, -1}) {
      EXPECT_EQ(c.find(m, c.label, index, &changed), B_BAD_INDEX);
      EXPECT_FALSE(changed);
    }
    // The control for the loop above: it proves that the field exists with the right type and that
    // a successful find is seen as a change. Otherwise a case that could never report a change
    // would pass.
    EXPECT_EQ(c.find(m, c.label, 0, &changed), B_OK);
    EXPECT_TRUE(changed) << "the fixture's value differs from every sentinel";
  }
}

TEST(MessageFields, SeveralValuesUnderOneNameByIndex) {
  BMessage m;
  for (int32 i = 0; i < 5; i++) ASSERT_EQ(m.AddInt32("n", i * 10), B_OK);
  type_code type = 0;
  int32 count = 0;
  ASSERT_EQ(m.GetInfo("n", &type, &count), B_OK);
  EXPECT_EQ(type, B_INT32_TYPE);
  EXPECT_EQ(count, 5);
  for (int32 i = 0; i < 5; i++) {
    int32 v = -1;
    ASSERT_EQ(m.FindInt32("n", i, &v), B_OK);
    EXPECT_EQ(v, i * 10);
  }
  EXPECT_FALSE(m.HasInt32("n", 5));

  // A string pointer stays valid while more strings are added under its name.
  m.AddString("s", "first");
  const char* first = nullptr;
  ASSERT_EQ(m.FindString("s", &first), B_OK);
  // Enough additions to make a growing array reallocate. If that moved the stored strings, the
  // pointer would dangle, above all for a short text that common std::string implementations keep
  // inside the object itself.
  for (int i = 0; i < 100; i++) m.AddString("s", std::string(40, 'x'));
  EXPECT_STREQ(first, "first");
}

TEST(MessageFields, AnotherTypeUnderAnExistingNameIsRefused) {
  BMessage m;
  ASSERT_EQ(m.AddInt32("v", 1), B_OK);
  EXPECT_EQ(m.AddInt16("v", 2), B_BAD_TYPE);
  EXPECT_EQ(m.AddString("v", "x"), B_BAD_TYPE);
  // Four bytes is also the size of an int32, so the refusal must come from the type code and not
  // from the length.
  EXPECT_EQ(m.AddData("v", B_RAW_TYPE, "abcd", 4), B_BAD_TYPE);
  EXPECT_EQ(m.ReplaceFloat("v", 1.0f), B_BAD_TYPE);
  int32 count = 0;
  type_code type = 0;
  m.GetInfo("v", &type, &count);
  EXPECT_EQ(type, B_INT32_TYPE);
  // The refused calls must not have added a value beside the original one.
  EXPECT_EQ(count, 1);
}

TEST(MessageFields, MalformedValuesAreRefused) {
  BMessage m;
  uint8 two = 2;
  // The Add calls run while this array is initialised, in the order listed and all on the same
  // message; the loop afterwards only looks at the collected results.
  struct {
    const char* label;
    status_t status;
  } cases[] = {
      {"null name", m.AddInt32(nullptr, 1)},
      {"empty name", m.AddInt32("", 1)},
      {"null string", m.AddString("s", static_cast<const char*>(nullptr))},
      {"string without NUL", m.AddData("s", B_STRING_TYPE, "abc", 3)},
      {"int32 of 3 bytes", m.AddData("i", B_INT32_TYPE, "abc", 3)},
      {"bool of value 2", m.AddData("b", B_BOOL_TYPE, &two, 1)},
      {"message that is no message", m.AddData("m", B_MESSAGE_TYPE, "junkjunkjunkjunkjunk", 20)},
      {"wildcard type", m.AddData("w", B_ANY_TYPE, "a", 1)},
      {"negative size", m.AddData("r", B_RAW_TYPE, "a", -1)},
  };
  for (const auto& c : cases) EXPECT_NE(c.status, B_OK) << c.label;
  // A refused value must not leave an empty field behind under its name.
  EXPECT_TRUE(m.IsEmpty());

  // Fixed-size raw data keeps its size.
  ASSERT_EQ(m.AddData("raw", 'ICON', "abcd", 4), B_OK);
  // The first value sets the item size to 4 bytes, so both a shorter addition and a longer
  // replacement are refused.
  EXPECT_EQ(m.AddData("raw", 'ICON', "abc", 3), B_BAD_VALUE);
  EXPECT_EQ(m.ReplaceData("raw", 'ICON', "abcde", 5), B_BAD_VALUE);
}

TEST(MessageFields, ReplaceRemoveRenameAndInfo) {
  BMessage m('what');
  m.AddInt32("a", 1);
  m.AddInt32("a", 2);
  m.AddString("b", "old");
  m.AddString("b", "keep");
  m.AddBool("c", false);

  EXPECT_EQ(m.ReplaceInt32("a", 1, 20), B_OK);
  // "a" holds indexes 0 and 1. Replacing at 2 does not append, just as replacing an unknown name
  // does not create it.
  EXPECT_EQ(m.ReplaceInt32("a", 2, 30), B_BAD_INDEX);
  EXPECT_EQ(m.ReplaceInt32("zz", 0), B_NAME_NOT_FOUND);
  EXPECT_EQ(m.ReplaceString("b", "new, and longer than before"), B_OK);
  EXPECT_EQ(m.ReplaceBool("c", true), B_OK);
  int32 a1 = 0;
  m.FindInt32("a", 1, &a1);
  EXPECT_EQ(a1, 20);
  EXPECT_STREQ(m.GetString("b"), "new, and longer than before");
  std::string b1;
  m.FindString("b", 1, &b1);
  EXPECT_EQ(b1, "keep");
  EXPECT_TRUE(m.GetBool("c"));

  // Counts names, not values: the five values sit under "a", "b" and "c".
  EXPECT_EQ(m.CountNames(B_ANY_TYPE), 3);
  EXPECT_EQ(m.CountNames(B_STRING_TYPE), 1);
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &name, &type, &count), B_OK);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(type, B_STRING_TYPE);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(m.GetInfo(B_ANY_TYPE, 3, &name, &type, &count), B_BAD_INDEX);
  // A type that no field has gives B_BAD_TYPE, while an index past the matching names gives
  // B_BAD_INDEX.
  EXPECT_EQ(m.GetInfo(B_RECT_TYPE, 0, &name, &type, &count), B_BAD_TYPE);
  bool fixed = false;
  ASSERT_EQ(m.GetInfo("a", &type, &fixed), B_OK);
  EXPECT_TRUE(fixed);

  EXPECT_EQ(m.RemoveData("a", 0), B_OK);
  // Removing index 0 moves the later values down, so the 20 that was at index 1 is now the first.
  EXPECT_EQ(m.GetInt32("a", 0), 20);
  EXPECT_EQ(m.RemoveData("a", 0), B_OK);  // the last value takes the name with it
  EXPECT_FALSE(m.HasData("a", B_ANY_TYPE));
  EXPECT_EQ(m.RemoveData("a", 0), B_NAME_NOT_FOUND);

  EXPECT_EQ(m.Rename("b", "c"), B_NAME_IN_USE);
  // Works only because the refused rename above left "b" in place. Both values must move along,
  // which the check for index 1 of "d" confirms.
  EXPECT_EQ(m.Rename("b", "d"), B_OK);
  EXPECT_EQ(m.Rename("b", "e"), B_NAME_NOT_FOUND);
  EXPECT_TRUE(m.HasString("d", 1));
  EXPECT_EQ(m.RemoveName("d"), B_OK);
  EXPECT_EQ(m.RemoveName("d"), B_NAME_NOT_FOUND);

  m.MakeEmpty();
  EXPECT_TRUE(m.IsEmpty());
  // MakeEmpty drops the fields but keeps the message code.
  EXPECT_EQ(m.what, 'what');
}

TEST(MessageFields, CopiesAreIndependent) {
  BMessage inner('innr');
  inner.AddString("s", "inside");
  BMessage a('a');
  a.AddMessage("m", &inner);
  a.AddInt32("i", 1);
  BMessage b(a);
  b.ReplaceInt32("i", 2);
  BMessage fromB;
  ASSERT_EQ(b.FindMessage("m", &fromB), B_OK);
  EXPECT_STREQ(fromB.GetString("s"), "inside");
  EXPECT_EQ(a.GetInt32("i", 0), 1);
  BMessage c;
  // Takes over the changed copy, so the 2 read below also shows that the assignment carried b's
  // value and not a's. b is not read again after the move.
  c = std::move(b);
  EXPECT_EQ(c.GetInt32("i", 0), 2);
  EXPECT_EQ(c.what, 'a');
}

TEST(MessageSpecifiers, PushCurrentPop) {
  BMessage m(B_SET_PROPERTY);
  int32 index = 99;
  BMessage spec('keep');
  int32 what = 99;
  const char* property = "keep";
  EXPECT_FALSE(m.HasSpecifiers());
  EXPECT_EQ(m.GetCurrentSpecifier(&index, &spec, &what, &property), B_BAD_SCRIPT_SYNTAX);
  EXPECT_EQ(index, 99);
  EXPECT_EQ(spec.what, 'keep');
  EXPECT_STREQ(property, "keep");

  ASSERT_EQ(m.AddSpecifier("Voice"), B_OK);
  ASSERT_EQ(m.AddSpecifier("Channel", 3), B_OK);
  ASSERT_EQ(m.AddSpecifier("Range", 2, 5), B_OK);
  ASSERT_EQ(m.AddSpecifier("ConnectedMidiIn", "Keyboard"), B_OK);
  EXPECT_TRUE(m.HasSpecifiers());

  // Listed from the last specifier added to the first, the order in which popping uncovers them.
  // The AddSpecifier overload decides the kind: name only is direct, one number is an index, two
  // are index and range, a string is a name.
  struct Expect {
    int32 index;
    int32 what;
    const char* property;
    const char* field;
    int32 value;
  } expected[] = {
      {3, B_NAME_SPECIFIER, "ConnectedMidiIn", nullptr, 0},
      {2, B_RANGE_SPECIFIER, "Range", "range", 5},
      {1, B_INDEX_SPECIFIER, "Channel", "index", 3},
      {0, B_DIRECT_SPECIFIER, "Voice", nullptr, 0},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.property);
    ASSERT_EQ(m.GetCurrentSpecifier(&index, &spec, &what, &property), B_OK);
    EXPECT_EQ(index, e.index);
    EXPECT_EQ(what, e.what);
    EXPECT_STREQ(property, e.property);
    EXPECT_EQ(spec.what, uint32(e.what));
    // A null field means there is no number to check for that kind. For "Range" the value 5 is the
    // second number passed, not the starting index 2.
    if (e.field) { EXPECT_EQ(spec.GetInt32(e.field, -1), e.value); }
    EXPECT_EQ(m.PopSpecifier(), B_OK);
  }
  EXPECT_STREQ(spec.GetString("property"), "Voice");
  EXPECT_EQ(m.GetCurrentSpecifier(&index), B_BAD_SCRIPT_SYNTAX);
  // The cursor is now below index 0, so there is nothing left to pop.
  EXPECT_EQ(m.PopSpecifier(), B_BAD_VALUE);
  EXPECT_TRUE(m.HasSpecifiers());  // popping moves the cursor, the specifiers stay

  // Puts the cursor back on a popped specifier. With four specifiers 3 is the highest valid index,
  // so 4 is refused below.
  EXPECT_EQ(m.SetCurrentSpecifier(1), B_OK);
  ASSERT_EQ(m.GetCurrentSpecifier(&index, nullptr, &what), B_OK);
  EXPECT_EQ(what, B_INDEX_SPECIFIER);
  EXPECT_EQ(m.SetCurrentSpecifier(4), B_BAD_INDEX);

  // A specifier without "property" answers a null property.
  BMessage bare(B_DIRECT_SPECIFIER);
  BMessage n;
  n.AddSpecifier(&bare);
  property = "keep";
  ASSERT_EQ(n.GetCurrentSpecifier(&index, nullptr, nullptr, &property), B_OK);
  EXPECT_EQ(property, nullptr);
}
