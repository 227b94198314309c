// Files the common library reads and writes: project-file lines, settings archives, the
// settings folders and file copies.
#include <Archivable.h>
#include <IniFile.h>
#include <KORFile.h>
#include <MessageUtils.h>
#include <SystemHelpers.h>

#include <Entry.h>
#include <File.h>
#include <Node.h>
#include <Path.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The per-suite names below are aliases of this one fixture. GoogleTest builds a new fixture
// object for each test, so files written by one test are not seen through the fixture of another.
class TempDir : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running. With an empty fDir, Path("x") would
  // be the relative name "x" and the tests would write into the working directory.
  void SetUp() override { ASSERT_FALSE(fDir.empty()); }

  std::string Path(const std::string& leaf) const { return (fDir / leaf).string(); }
  // The stream is a temporary that is flushed and closed at the end of the statement, so the file
  // is complete before the next line opens it. An existing file is truncated. Binary mode keeps CR
  // LF and NUL bytes as given.
  static void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Must stay before fDir: members are initialised in the order of declaration, and fDir takes its
  // value from fFolder.
  const kalvo_test::TempFolder fFolder{"kalvo-common"};
  const fs::path fDir = fFolder.Path();
};

// --- project-file lines ---------------------------------------------------------------

using KORFileTest = TempDir;

// WriteLine returns the length of the text plus one for the LF it adds: "x" gives 2, "" gives 1
// and the seven characters of "// note" give 8.
TEST_F(KORFileTest, WritesAndReadsLines) {
  {
    // The writer lives in its own block so that it is destroyed, and the file closed, before the
    // contents are checked.
    TKORFile out(Path("p.kvop").c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    ASSERT_EQ(out.InitCheck(), B_OK);
    EXPECT_EQ(out.WriteLine("x"), 2);
    EXPECT_EQ(out.WriteLine(""), 1);
    EXPECT_EQ(out.WriteLine("// note"), 8);
    out.WriteLine("body");
  }
  EXPECT_EQ(Read(Path("p.kvop")), "x\n\n// note\nbody\n");
  TKORFile in(Path("p.kvop").c_str(), B_READ_ONLY);
  char buf[1024];
  EXPECT_EQ(in.ReadValidLine(buf, sizeof(buf)), 1);
  EXPECT_STREQ(buf, "x");
  // Skips the empty line and the "// note" line in one call. Unlike the result of WriteLine, the
  // count leaves out the LF: 4 for "body".
  EXPECT_EQ(in.ReadValidLine(buf, sizeof(buf)), 4);
  EXPECT_STREQ(buf, "body");
  EXPECT_TRUE(in.Eof());
  // At the end of the file both readers return 0. ReadLine can also return 0 for an empty line, so
  // a caller has to ask Eof to tell the two apart.
  EXPECT_EQ(in.ReadValidLine(buf, sizeof(buf)), 0);
  EXPECT_EQ(in.ReadLine(buf, sizeof(buf)), 0);
}

// The CR is removed from the text but stays in the count, while the LF is not counted: "abc\r\n"
// gives 4 with "abc". The last line has no terminator and gives 4 for its own four letters.
TEST_F(KORFileTest, CrLfAndLastLineWithoutLf) {
  Write(Path("crlf"), "abc\r\nlast");
  TKORFile in(Path("crlf").c_str(), B_READ_ONLY);
  char buf[16];
  EXPECT_EQ(in.ReadLine(buf, sizeof(buf)), 4);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(in.ReadLine(buf, sizeof(buf)), 4);
  EXPECT_STREQ(buf, "last");
  EXPECT_TRUE(in.Eof());
}

// --- INI files on disk ---------------------------------------------------------------

using IniFileOnDisk = TempDir;

TEST_F(IniFileOnDisk, MissingFileFolderAndRewriteInPlace) {
  TIniFile missing(Path("none.ini").c_str(), B_READ_ONLY, 64);
  std::vector<const char*> names;
  EXPECT_EQ(missing.EnumSections(&names), 1);  // just the empty global section
  // One byte more than the maximum length of 64, for the terminating NUL.
  char value[65] = "kept";
  EXPECT_FALSE(missing.ReadValue("k", value));
  EXPECT_STREQ(value, "kept");

  TIniFile folder(fDir.c_str(), B_READ_ONLY, 64);
  names.clear();
  EXPECT_EQ(folder.EnumSections(&names), 0);  // a folder loads no section at all
  EXPECT_FALSE(folder.KeyExists("k"));

  // The old value is longer than its replacement, so bytes left over from the first version would
  // show up in the exact comparison below.
  Write(Path("in.ini"), "[S]\nlong = a value much longer than what follows\n");
  {
    // Nothing calls Flush here: the destructor at the end of the block writes the changed model
    // back to the file.
    TIniFile ini(Path("in.ini").c_str(), B_READ_WRITE, 64);
    ini.ChangeSection("S");
    ini.WriteValue("long", "short");
  }
  // The leading LF is the empty global section, which has no header and consists of just the blank
  // line that ends a section.
  EXPECT_EQ(Read(Path("in.ini")), "\n[ S ]\nlong = short\n\n");
}

// --- archives -------------------------------------------------------------------------

class TSettings : public korval::TArchivable {
 public:
  int32 x = 7;
  std::string name = "default";
  BRect frame{1, 2, 3, 4};
  // Lets a test make Archive fail without touching the file system.
  bool failArchive = false;

  // The base class goes first and the fields follow. With failArchive set, the function returns
  // false before any of the fields below are added.
  bool Archive(BMessage* archive) override {
    if (!TArchivable::Archive(archive) || failArchive) return false;
    archive->AddInt32("x", x);
    archive->AddString("name", name);
    archive->AddRect("_WFr", frame);
    return true;
  }
  // The results of the Find calls are ignored on purpose of the contract tested below: a field
  // that is absent leaves its member at the default, and the load as a whole still succeeds.
  bool Unarchive(const BMessage& archive) override {
    if (!TArchivable::Unarchive(archive)) return false;
    FindInt32(archive, "x", &x);
    FindString(archive, "name", &name);
    FindRect(archive, "_WFr", &frame);
    return true;
  }
};

using ArchiveTest = TempDir;

// Every value saved here differs from the default in TSettings, so a field that was not restored
// cannot pass by chance.
TEST_F(ArchiveTest, SaveThenLoadRestoresEveryField) {
  BEntry entry(Path("Kalvo_Prefs.arc").c_str());
  TSettings saved;
  saved.x = 42;
  saved.name = "changed";
  saved.frame = BRect(10, 20, 300, 400);
  ASSERT_TRUE(saved.Save(entry));
  TSettings loaded;
  ASSERT_TRUE(loaded.Load(entry));
  EXPECT_EQ(loaded.x, 42);
  EXPECT_EQ(loaded.name, "changed");
  EXPECT_EQ(loaded.frame, BRect(10, 20, 300, 400));
}

// An archive that is valid but incomplete loads, and fills in what it has. One that cannot be read
// as a message makes Load return false and leaves the object as it was.
TEST_F(ArchiveTest, MissingFieldsAndDamagedFilesKeepDefaults) {
  BMessage partial;
  partial.AddString("name", "only the name");
  std::string flat(size_t(partial.FlattenedSize()), '\0');
  ASSERT_EQ(partial.Flatten(flat.data(), ssize_t(flat.size())), B_OK);
  Write(Path("partial.arc"), flat);
  TSettings s;
  ASSERT_TRUE(s.Load(BEntry(Path("partial.arc").c_str())));
  EXPECT_EQ(s.x, 7);
  EXPECT_EQ(s.name, "only the name");
  EXPECT_EQ(s.frame, BRect(1, 2, 3, 4));

  // An empty file, plain text, the first half of a valid archive, and 4096 bytes of 0xFF.
  const std::string damaged[] = {"", "not a flattened message", flat.substr(0, flat.size() / 2),
                                 std::string(4096, '\xff')};
  for (const auto& data : damaged) {
    Write(Path("bad.arc"), data);
    // A new object for each input, so the defaults checked below cannot come from an earlier
    // round.
    TSettings d;
    EXPECT_FALSE(d.Load(BEntry(Path("bad.arc").c_str())));
    EXPECT_EQ(d.x, 7);
    EXPECT_EQ(d.name, "default");
  }
  TSettings missing;
  EXPECT_FALSE(missing.Load(BEntry(Path("nothing-here.arc").c_str())));
  EXPECT_EQ(missing.x, 7);
}

TEST_F(ArchiveTest, FailedSaveKeepsTheOldFile) {
  BEntry entry(Path("keep.arc").c_str());
  TSettings first;
  first.x = 1;
  ASSERT_TRUE(first.Save(entry));
  // The file holds x = 1 while the failing object has x = 7, so even a complete but wrong rewrite
  // would change these bytes.
  const std::string before = Read(Path("keep.arc"));
  TSettings failing;
  failing.failArchive = true;
  EXPECT_FALSE(failing.Save(entry));
  EXPECT_EQ(Read(Path("keep.arc")), before);
  // A folder that cannot be written: the save fails and is reported as such.
  EXPECT_FALSE(first.Save(BEntry(Path("no/such/folder/x.arc").c_str())));
}

// Outputs are preset to recognisable values, and a lookup that fails for a missing name, an index
// past the last value or a wrong type must not change them.
TEST(ArchiveLookups, FailuresLeaveOutputsAlone) {
  korval::TArchivable a;
  BMessage m;
  m.AddInt32("n", 5);
  BRect rect(9, 9, 9, 9);
  EXPECT_NE(a.FindRect(m, "missing", &rect), B_OK);
  EXPECT_EQ(rect, BRect(9, 9, 9, 9));
  int32 n = 0;
  EXPECT_NE(a.FindInt32(m, "n", 1, &n), B_OK);  // no second value
  EXPECT_EQ(n, 0);
  // The pointer and the size are checked separately: after the request with the wrong type both
  // must be untouched, and the same call with the type that was stored then succeeds.
  const void* data = &n;
  ssize_t size = 77;
  EXPECT_NE(a.FindData(m, "n", B_STRING_TYPE, &data, &size), B_OK);
  EXPECT_EQ(data, &n);
  EXPECT_EQ(size, 77);
  EXPECT_EQ(a.FindData(m, "n", B_INT32_TYPE, &data, &size), B_OK);
  EXPECT_EQ(size, ssize_t(sizeof(int32)));
}

// --- message helpers ------------------------------------------------------------------

TEST(NextMessage, CopiedOnlyWithBothFields) {
  BMessage next('next');
  BMessage carrier;
  int dummy = 0;
  // Any address will do as the target, because this test looks at the fields and does not deliver
  // the message.
  auto* target = reinterpret_cast<const BHandler*>(&dummy);
  EXPECT_TRUE(korval::add_next_msg(&carrier, next, target));
  BMessage to;
  EXPECT_TRUE(korval::copy_next_msg(&to, carrier));
  BMessage found;
  EXPECT_EQ(to.FindMessage("NextMsg", &found), B_OK);
  EXPECT_EQ(found.what, uint32('next'));

  // A message without its target is no chain: the copy reports false and must not leave a lone
  // "NextMsg" behind.
  BMessage half;
  half.AddMessage("NextMsg", &next);
  BMessage untouched;
  EXPECT_FALSE(korval::copy_next_msg(&untouched, half));
  EXPECT_TRUE(untouched.IsEmpty());
}

// The archive is a flattened message whose fields are messages themselves, and GetMessage finds
// one by its field name. The what code shows that the inner message came back, not the outer one.
TEST_F(ArchiveTest, StoredMessageFromAFlattenedFile) {
  BMessage inner('innr');
  inner.AddInt32("v", 3);
  BMessage all;
  all.AddMessage("PrefView", &inner);
  std::string flat(size_t(all.FlattenedSize()), '\0');
  ASSERT_EQ(all.Flatten(flat.data(), ssize_t(flat.size())), B_OK);
  Write(Path("views.arc"), flat);
  korval::TRsrcMsg source;
  ASSERT_TRUE(source.SetTo(BEntry(Path("views.arc").c_str())));
  BMessage found;
  ASSERT_TRUE(source.GetMessage("PrefView", &found));
  EXPECT_EQ(found.what, uint32('innr'));
  EXPECT_FALSE(source.GetMessage("Other", &found));
  source.Unset();
  EXPECT_FALSE(source.GetMessage("NoSuchResource", &found));  // now from the resources
}

TEST(SaveRef, FolderAndNameWithoutFollowingLinks) {
  BMessage panel;
  entry_ref folder("/tmp", "");
  // Where /tmp is a symbolic link, a resolved path would be spelled differently from the one
  // expected below. The file song.kvop does not have to exist.
  get_ref_for_path("/tmp", &folder);
  panel.AddRef("directory", &folder);
  panel.AddString("name", "song.kvop");
  entry_ref ref;
  EXPECT_TRUE(korval::get_save_ref(&panel, &ref));
  EXPECT_EQ(korval::path_for_ref(&ref), BPath("/tmp/song.kvop"));
  EXPECT_EQ(ref.name, "song.kvop");
}

// --- settings folders and copies ------------------------------------------------------

using SystemTest = TempDir;

TEST_F(SystemTest, GetEntryBases) {
  // Has to be set before get_entry, which builds the settings path from it. The variable belongs
  // to the process and stays set after this test.
  setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
  BEntry entry;
  // The folder KORVAL/VintaroKalivox is made on the way, while the file itself is not created.
  ASSERT_TRUE(korval::get_entry("Kalvo_Prefs.arc", &entry, korval::BASE_DIR_USER_SETTINGS,
                                "VintaroKalivox"));
  EXPECT_TRUE(fs::is_directory(Path("config/KORVAL/VintaroKalivox")));
  EXPECT_FALSE(entry.Exists());
  BPath path;
  entry.GetPath(&path);
  EXPECT_EQ(path, BPath(Path("config/KORVAL/VintaroKalivox/Kalvo_Prefs.arc").c_str()));

  const std::string absolute = Path("absolute.arc");
  EXPECT_TRUE(korval::get_entry(absolute.c_str(), &entry, korval::BASE_DIR_USER_SETTINGS, "x"));
  entry.GetPath(&path);
  EXPECT_EQ(path, BPath(absolute.c_str()));
  EXPECT_FALSE(fs::exists(Path("config/KORVAL/x")));  // kind and subfolder ignored

  EXPECT_FALSE(korval::get_entry("", &entry, korval::BASE_DIR_USER_SETTINGS, "x"));

  // With this kind the last argument is the base folder itself, not a subfolder of one.
  EXPECT_TRUE(korval::get_entry("f.txt", &entry, korval::BASE_DIR_PATH, fDir.c_str()));
  entry.GetPath(&path);
  EXPECT_EQ(path, BPath(Path("f.txt").c_str()));
}

TEST(GetEntry, ApplicationBaseIsTheProgramFolder) {
  // On Linux this link names the running executable, so the expected folder does not depend on the
  // working directory.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  BEntry entry;
  BPath path;
  ASSERT_TRUE(korval::get_entry("Kalvo.htm", &entry, korval::BASE_DIR_APPLICATION, nullptr));
  entry.GetPath(&path);
  EXPECT_EQ(path, BPath((program / "Kalvo.htm").c_str()));

  // A subfolder is made with its missing parents; the file itself is not.
  const fs::path top = program / ("get-entry-" + std::to_string(getpid()));
  // The process id in the folder name keeps test runs that share a program folder apart.
  const std::string sub = top.filename().string() + "/Language";
  ASSERT_TRUE(korval::get_entry("English.llt", &entry, korval::BASE_DIR_APPLICATION, sub.c_str()));
  EXPECT_TRUE(fs::is_directory(top / "Language"));
  EXPECT_FALSE(entry.Exists());
  entry.GetPath(&path);
  EXPECT_EQ(path, BPath((top / "Language/English.llt").c_str()));
  // This folder lies beside the program, outside any temporary folder, so the test removes it
  // itself.
  fs::remove_all(top);
}

TEST_F(SystemTest, CopyFileIntoFolderWithDataAndAttributes) {
  // Spaces, quotes and a dollar sign would be changed by a shell that got the name unquoted; the
  // copy must keep them literally.
  const std::string source = Path("a \"quoted\" $HOME name.llt");
  Write(source, "[Informations]\n");
  // The file type, a typed value and plain bytes: each kind is stored its own way.
  const int32 number = 3000;
  // The raw value starts with a NUL, so its string is built with an explicit length: three control
  // bytes and the six of " bytes" make 9.
  const struct {
    const char* name;
    type_code type;
    std::string data;
  } attributes[] = {
      {"mime_type", B_MIME_TYPE, "text/x-vnd.test"},
      {"Kalvo:id", B_INT32_TYPE, std::string(reinterpret_cast<const char*>(&number), sizeof number)},
      {"Kalvo:raw", B_RAW_TYPE, std::string("\0\1\2 bytes", 9)},
  };
  {
    BNode node(source.c_str());
    for (const auto& a : attributes) {
      // Not every file system stores user attributes. A short or failed write skips the test
      // instead of failing it.
      const ssize_t written = node.WriteAttr(a.name, a.type, 0, a.data.data(), a.data.size());
      if (written != ssize_t(a.data.size()))
        GTEST_SKIP() << "the file system of " << fDir << " keeps no user attributes (" << written
                     << ")";
    }
  }
  fs::create_directory(Path("Language"));
  ASSERT_EQ(korval::copy_file(source.c_str(), Path("Language").c_str()), B_OK);
  const std::string target = Path("Language/a \"quoted\" $HOME name.llt");
  EXPECT_EQ(Read(target), "[Informations]\n");
  const auto expectAttributes = [&] {
    BNode copy(target.c_str());
    for (const auto& a : attributes) {
      SCOPED_TRACE(a.name);
      attr_info info;
      ASSERT_EQ(copy.GetAttrInfo(a.name, &info), B_OK);
      EXPECT_EQ(info.type, a.type);
      // One byte more than expected, so an attribute that grew in the copy returns a larger count
      // instead of being cut to the right size.
      std::string data(a.data.size() + 1, '\0');
      ASSERT_EQ(copy.ReadAttr(a.name, a.type, 0, data.data(), data.size()),
                ssize_t(a.data.size()));
      data.resize(a.data.size());
      EXPECT_EQ(data, a.data);
    }
  };
  expectAttributes();
  // With a trailing "/" the same target; an existing copy is replaced by a new file, which
  // gets the attributes again.
  Write(source, "second");
  ASSERT_EQ(korval::copy_file(source.c_str(), (Path("Language") + "/").c_str()), B_OK);
  EXPECT_EQ(Read(target), "second");
  expectAttributes();
  EXPECT_EQ(korval::copy_file(Path("missing").c_str(), Path("Language").c_str()), B_ERROR);
}

// An integer abs would turn -2.5 into 2, so the fraction shows that the floating-point value is
// kept.
TEST(Abs, Values) {
  EXPECT_EQ(korval::abs(-2.5), 2.5);
  EXPECT_EQ(korval::abs(3.0), 3.0);
}

}  // namespace
