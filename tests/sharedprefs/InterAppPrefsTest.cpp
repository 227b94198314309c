// The shared store and its items: values, defaults, item files and messages of the window.
#include <InterAppPrefs.h>

#include "PrivateHome.h"

#include <File.h>

#include <unistd.h>

namespace {

// The signature of the store under test. A message naming it as IAP_SRC_APP counts as the store's
// own contribution, one naming kOther as another application's; for the format item this decides
// who writes the file.
constexpr const char* kSelf = "application/x-vnd.KORVAL-VintaroKalivox";
constexpr const char* kOther = "application/x-vnd.KORVAL-Other";

// Tests stores and items without a window: value messages are built by hand and given to SetValue,
// and results are read back from the store or from the item files in the private home.
class SharedPrefs : public PrivateHome {
 protected:
  std::filesystem::path ItemFile(const char* name) const {
    return Shared() / (std::string(name) + ".arc");
  }
  // Failures here are not fatal; the caller gets an empty message, so its own look-up of the value
  // fails as well.
  BMessage ReadItemFile(const char* name) const {
    BMessage message;
    BFile file(ItemFile(name).c_str(), B_READ_ONLY);
    EXPECT_EQ(file.InitCheck(), B_OK) << name;
    EXPECT_EQ(message.Unflatten(&file), B_OK) << name;
    return message;
  }
  // The directory is made first because a test may call this before any store has written. Erasing
  // the old file keeps the tail of a longer one from staying behind the new message.
  void WriteItemFile(const char* name, const BMessage& message) const {
    std::filesystem::create_directories(Shared());
    BFile file(ItemFile(name).c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    ASSERT_EQ(message.Flatten(&file), B_OK);
  }
  // Only the envelope: kind, source and item name. The value is left out so that each test can add
  // a good one, a bad one or none.
  static BMessage ValueMessage(const char* item, const char* source) {
    BMessage message(IAP_VALUE_MSG);
    message.AddString(IAP_SRC_APP, source);
    message.AddString(IAP_SRC_ITEM, item);
    return message;
  }
};

TEST_F(SharedPrefs, FreshSystemGivesDefaults) {
  TInterAppPrefs store;
  store.SetAppSignatureRef(kSelf);
  store.AddItem(new TIAPItemAccKeyFormat);
  store.AddItem(new TIAPItemFlatToolBar);
  // The starting values differ from the defaults "a) " and true, so both must really have been
  // filled in.
  std::string format = "unchanged";
  ASSERT_EQ(store.GetString("AccKeyFormat", &format), B_OK);
  EXPECT_EQ(format, "a) ");
  bool flat = false;
  ASSERT_EQ(store.GetBool("FlatToolBar", &flat), B_OK);
  EXPECT_TRUE(flat);
  // Reading writes nothing.
  EXPECT_FALSE(std::filesystem::exists(ItemFile("AccKeyFormat")));
}

// The two variables go through all the calls and are compared once at the end, so a single call
// that writes to them despite its error is noticed.
TEST_F(SharedPrefs, UnknownNamesAndWrongKindsLeaveTheCallersValue) {
  TInterAppPrefs store;
  store.AddItem(new TIAPItemAccKeyFormat);
  std::string text = "mine";
  bool flag = false;
  EXPECT_EQ(store.GetString("NoSuchItem", &text), B_ERROR);
  EXPECT_EQ(store.SetString("NoSuchItem", "x"), B_ERROR);
  EXPECT_EQ(store.GetBool("NoSuchItem", &flag), B_ERROR);
  EXPECT_EQ(store.SetBool("NoSuchItem", true), B_ERROR);
  EXPECT_EQ(store.GetBool("AccKeyFormat", &flag), B_ERROR);  // a string item has no bool
  EXPECT_EQ(store.GetString(nullptr, &text), B_ERROR);
  EXPECT_EQ(text, "mine");
  EXPECT_FALSE(flag);
}

TEST_F(SharedPrefs, SetStringSurvivesARestart) {
  // The second round overwrites "a - " with "". An empty format is a value of its own and must not
  // come back as the default "a) ".
  for (const char* format : {"a - ", ""}) {
    {
      // The inner scope destroys this store before the file is read, so the value can only have
      // lasted on disk.
      TInterAppPrefs store;
      store.SetAppSignatureRef(kSelf);
      store.AddItem(new TIAPItemAccKeyFormat);
      ASSERT_EQ(store.SetString("AccKeyFormat", format), B_OK);
    }
    BMessage file = ReadItemFile("AccKeyFormat");
    // The file holds a plain message with no command, unlike the value messages that are
    // broadcast.
    EXPECT_EQ(file.what, 0u);
    std::string stored, source;
    EXPECT_EQ(file.FindString("AccKeyFormat", &stored), B_OK);
    EXPECT_EQ(stored, format);
    EXPECT_EQ(file.FindString(IAP_SRC_APP, &source), B_OK);
    EXPECT_EQ(source, kSelf);

    TInterAppPrefs next;
    next.AddItem(new TIAPItemAccKeyFormat);
    std::string read = "unset";
    ASSERT_EQ(next.GetString("AccKeyFormat", &read), B_OK);
    EXPECT_EQ(read, format);
  }
}

TEST_F(SharedPrefs, DamagedOrWronglyTypedFilesGiveTheDefault) {
  // One well-formed message that is wrong for both items: a number where the format should be a
  // string, and a string where the tool bar should be a bool.
  BMessage wrongType;
  wrongType.AddInt32("AccKeyFormat", 7);
  wrongType.AddString("FlatToolBar", "yes");
  WriteItemFile("FlatToolBar", wrongType);
  struct Case { const char* what; std::string data; };
  const Case cases[] = {
      {"empty", ""},
      {"not a message", std::string(64, '\x5a')},
      {"truncated header", "1BOF\x01"},
  };
  for (const Case& c : cases) {
    Write(ItemFile("AccKeyFormat"), c.data);
    // Made anew in each round, after the damaged file is in place, because an item that existed
    // before might not look at the file again.
    TIAPItemAccKeyFormat format;
    std::string value;
    format.GetString(&value, false);
    EXPECT_EQ(value, "a) ") << c.what;
  }
  WriteItemFile("AccKeyFormat", wrongType);
  TIAPItemAccKeyFormat format;
  std::string value;
  format.GetString(&value, false);
  EXPECT_EQ(value, "a) ");
  TIAPItemFlatToolBar flat;
  bool on = false;
  flat.GetBool(&on, false);
  EXPECT_TRUE(on);
}

TEST_F(SharedPrefs, ValueMessagesOfTheWindow) {
  TInterAppPrefs store;
  store.SetAppSignatureRef(kSelf);
  store.AddItem(new TIAPItemAccKeyFormat);
  store.AddItem(new TIAPItemFlatToolBar);

  // From another application's contribution: taken, but only its owner writes the file.
  BMessage foreign = ValueMessage("AccKeyFormat", kOther);
  foreign.AddString("AccKeyFormat", "a・");
  ASSERT_EQ(store.SetValue(foreign), B_OK);
  std::string format;
  store.GetString("AccKeyFormat", &format);
  EXPECT_EQ(format, "a・");
  // The value was taken into the running store, but no file may appear, since kOther contributed
  // it.
  EXPECT_FALSE(std::filesystem::exists(ItemFile("AccKeyFormat")));

  BMessage own = ValueMessage("AccKeyFormat", kSelf);
  own.AddString("AccKeyFormat", "a - ");
  ASSERT_EQ(store.SetValue(own), B_OK);
  std::string stored;
  ReadItemFile("AccKeyFormat").FindString("AccKeyFormat", &stored);
  EXPECT_EQ(stored, "a - ");

  // Refused: no value, no item name, an item this application does not have.
  BMessage noValue = ValueMessage("AccKeyFormat", kSelf);
  BMessage noName(IAP_VALUE_MSG);
  noName.AddString("AccKeyFormat", "x");
  BMessage unknown = ValueMessage("Elsewhere", kSelf);
  unknown.AddString("Elsewhere", "x");
  EXPECT_EQ(store.SetValue(noValue), B_ERROR);
  EXPECT_EQ(store.SetValue(noName), B_ERROR);
  EXPECT_EQ(store.SetValue(unknown), B_ERROR);
  // None of the three refusals may have disturbed the last accepted value.
  store.GetString("AccKeyFormat", &format);
  EXPECT_EQ(format, "a - ");
}

// Copies of one program share its signature: only the copy named as the source writes.
TEST_F(SharedPrefs, OnlyTheContributingCopyWritesTheFormatFile) {
  TInterAppPrefs store;
  store.SetAppSignatureRef(kSelf);
  store.AddItem(new TIAPItemAccKeyFormat);
  struct Case { const char* what; bool hasTeam; int32 team; bool writes; };
  // `team` counts only where `hasTeam` is set. The process id plus 1 stands for another running
  // copy with the same signature; a message that names no copy is judged by the signature alone.
  const Case cases[] = {
      {"this copy", true, int32(getpid()), true},
      {"another copy", true, int32(getpid()) + 1, false},
      {"a contributor that names no copy", false, 0, true},
  };
  for (const Case& c : cases) {
    // Removed in every round, so the file's existence afterwards tells about this message only.
    std::filesystem::remove(ItemFile("AccKeyFormat"));
    BMessage message = ValueMessage("AccKeyFormat", kSelf);
    message.AddString("AccKeyFormat", "a - ");
    if (c.hasTeam) message.AddInt32(IAP_SRC_TEAM, c.team);
    // A copy that does not write still takes the value, so the status is B_OK in all three cases.
    EXPECT_EQ(store.SetValue(message), B_OK) << c.what;
    EXPECT_EQ(std::filesystem::exists(ItemFile("AccKeyFormat")), c.writes) << c.what;
  }
}

// '_ipc' comes from any program of the user: what is not a value of ours changes nothing.
TEST_F(SharedPrefs, MalformedValueMessagesChangeNothing) {
  TInterAppPrefs store;
  store.SetAppSignatureRef(kSelf);
  store.AddItem(new TIAPItemAccKeyFormat);
  store.AddItem(new TIAPItemFlatToolBar);
  auto format = [](const BMessage& base, const std::string& value) {
    BMessage message = base;
    message.AddString("AccKeyFormat", value);
    return message;
  };
  const BMessage base = ValueMessage("AccKeyFormat", kSelf);
  BMessage wrongType = base;
  wrongType.AddInt32("AccKeyFormat", 3);
  BMessage nameNotAString(IAP_VALUE_MSG);
  nameNotAString.AddInt32(IAP_SRC_ITEM, 1);
  nameNotAString.AddString("AccKeyFormat", "a - ");
  // The value in it is good. Only the 100 KiB of padding can cause the refusal, which shows that
  // the size of the whole message is checked.
  BMessage oversized = format(base, "a - ");
  oversized.AddData("Padding", B_RAW_TYPE, std::string(100 * 1024, 'p').data(), 100 * 1024);
  BMessage flatWrongType = ValueMessage("FlatToolBar", kSelf);
  flatWrongType.AddString("FlatToolBar", "no");
  const std::pair<const char*, BMessage> cases[] = {
      {"value of the wrong type", wrongType},
      {"item name of the wrong type", nameNotAString},
      {"a format far too long", format(base, std::string(TIAPItemAccKeyFormat::MAX_LENGTH + 1, 'a'))},
      {"a message far larger than any value", oversized},
      {"a bool item given a string and no archive", flatWrongType},
  };
  // Both items are checked after each message, so one that is refused for its own item but changes
  // the other would be caught.
  for (const auto& [what, message] : cases) {
    EXPECT_EQ(store.SetValue(message), B_ERROR) << what;
    std::string value;
    store.GetString("AccKeyFormat", &value);
    EXPECT_EQ(value, "a) ") << what;
    bool flat = false;
    store.GetBool("FlatToolBar", &flat);
    EXPECT_TRUE(flat) << what;
  }
  EXPECT_FALSE(std::filesystem::exists(ItemFile("AccKeyFormat")));
  // The longest format that is allowed. With the case of MAX_LENGTH + 1 above, this fixes the
  // limit from both sides.
  EXPECT_EQ(store.SetValue(format(base, std::string(TIAPItemAccKeyFormat::MAX_LENGTH, 'a'))), B_OK);
}

// The value may come as a bool, or as the state "_val" in the archive of the check box. An archive
// without "_val" counts as off; with neither bool nor archive the message is refused.
TEST_F(SharedPrefs, FlatToolBarTakesTheCheckBoxArchive) {
  struct Case { const char* what; bool hasBool; bool boolValue; bool hasView; bool hasVal;
                int32 val; status_t status; bool expected; };
  const Case cases[] = {
      {"bool field", true, false, false, false, 0, B_OK, false},
      {"check box on", false, false, true, true, 1, B_OK, true},
      {"check box off", false, false, true, true, 0, B_OK, false},
      {"archive without _val", false, false, true, false, 0, B_OK, false},
      {"neither", false, false, false, false, 0, B_ERROR, true},
  };
  for (const Case& c : cases) {
    TInterAppPrefs store;
    store.SetAppSignatureRef(kSelf);
    store.AddItem(new TIAPItemFlatToolBar);
    // Set to true first, so the cases expecting false show a real change and the refused one shows
    // that the old value stayed.
    store.SetBool("FlatToolBar", true);
    BMessage message = ValueMessage("FlatToolBar", kOther);
    if (c.hasBool) message.AddBool("FlatToolBar", c.boolValue);
    if (c.hasView) {
      BMessage view;
      if (c.hasVal) view.AddInt32("_val", c.val);
      message.AddMessage("_views", &view);
    }
    EXPECT_EQ(store.SetValue(message), c.status) << c.what;
    // Starts as the opposite of what is expected, so a failed read cannot pass for a right answer.
    bool value = !c.expected;
    store.GetBool("FlatToolBar", &value);
    EXPECT_EQ(value, c.expected) << c.what;
    if (c.status == B_OK) {
      // Every receiver writes this item's file.
      bool stored = !c.expected;
      EXPECT_EQ(ReadItemFile("FlatToolBar").FindBool("FlatToolBar", &stored), B_OK) << c.what;
      EXPECT_EQ(stored, c.expected) << c.what;
    }
  }
}

TEST_F(SharedPrefs, GetValueCarriesSourceNameAndValue) {
  TIAPItemAccKeyFormat format;
  format.SetAppSignatureRef(kSelf);
  format.SetString("a - ");
  // The item's current value is "a - " and its default "a) ", so each round shows which of the two
  // was put into the message.
  for (bool useDefault : {false, true}) {
    BMessage message;
    ASSERT_EQ(format.GetValue(&message, useDefault), B_OK);
    EXPECT_EQ(message.what, uint32(IAP_VALUE_MSG));
    std::string source, item, value;
    message.FindString(IAP_SRC_APP, &source);
    message.FindString(IAP_SRC_ITEM, &item);
    message.FindString("AccKeyFormat", &value);
    EXPECT_EQ(source, kSelf);
    EXPECT_EQ(item, "AccKeyFormat");
    EXPECT_EQ(value, useDefault ? "a) " : "a - ");
  }
}

TEST_F(SharedPrefs, AddItemGivesSignatureAndReplacesByName) {
  TInterAppPrefs store;
  auto* first = new TIAPItemAccKeyFormat;
  // Added before the store has a signature, while `second` below comes after. Both must end up
  // with it: SetAppSignatureRef passes it to the items already there, AddItem to each new one.
  store.AddItem(first);
  store.SetAppSignatureRef(kSelf);
  EXPECT_STREQ(first->AppSignatureRef(), kSelf);
  auto* second = new TIAPItemAccKeyFormat;
  second->SetString("a - ");
  store.AddItem(second);
  EXPECT_STREQ(second->AppSignatureRef(), kSelf);
  // Both items have the same name, so the later one takes the place of the earlier instead of
  // standing beside it.
  EXPECT_EQ(store.ItemAt("AccKeyFormat"), second);
  EXPECT_EQ(store.AddItem(nullptr), B_BAD_VALUE);
}

TEST_F(SharedPrefs, AFailedWriteIsNotSuccess) {
  // Must come before any write, so that no item file can be created at all.
  MakeUnwritable(Shared());
  TInterAppPrefs store;
  store.SetAppSignatureRef(kSelf);
  store.AddItem(new TIAPItemAccKeyFormat);
  store.AddItem(new TIAPItemFlatToolBar);
  EXPECT_NE(store.SetString("AccKeyFormat", "a - "), B_OK);
  // The running value changes all the same; only the file could not follow.
  std::string format;
  store.GetString("AccKeyFormat", &format);
  EXPECT_EQ(format, "a - ");
  BMessage toolBar = ValueMessage("FlatToolBar", kSelf);
  toolBar.AddBool("FlatToolBar", false);
  // Both ways of changing a value have to report the failed write: the setter above and a message
  // from the window here.
  EXPECT_NE(store.SetValue(toolBar), B_OK);
}

}  // namespace
