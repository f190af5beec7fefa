// The save record: its text, read back defensively, and what settling a
// save by it touches. (Records left by killed saves are tested with the
// writers in tests/convert and at start-up in tests/app-startup.)
#include "core/save_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_folder.h"
#include "support/temp_dir.h"

namespace tallow {
namespace {

using test::ReadFile;
using test::WriteFile;

// Compares all four fields, the leftover numbers of an unknown stamp included; ExpectSame uses it
// for each page's copy stamp.
bool operator==(const SaveRecord::Stamp& a, const SaveRecord::Stamp& b) {
  return a.known == b.known && a.size == b.size && a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

void ExpectSame(const SaveRecord& a, const SaveRecord& b) {
  EXPECT_EQ(a.stage, b.stage);
  EXPECT_EQ(a.folder, b.folder);
  EXPECT_EQ(a.temporaries, b.temporaries);
  // ASSERT returns from ExpectSame on a count mismatch, so the loop below never indexes past the
  // shorter page list.
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (std::size_t i = 0; i < a.pages.size(); ++i) {
    EXPECT_EQ(a.pages[i].target, b.pages[i].target);
    EXPECT_EQ(a.pages[i].staged, b.pages[i].staged);
    EXPECT_EQ(a.pages[i].kept, b.pages[i].kept);
    EXPECT_TRUE(a.pages[i].copy == b.pages[i].copy);
  }
}

// Names as users give them: blanks, "%", a line break, a lone "-", accents.
SaveRecord OddRecord() {
  SaveRecord record;
  record.stage = SaveRecord::Stage::kPlacing;
  // A blank, "%", a line break and accented letters: the text form must escape them, or the folder
  // would spill over more than one line.
  record.folder = u"/home/u/My Scans/100%\n\u00e9t\u00e9";
  // Of the codec temporaries' form: ".dumel-", sixteen lowercase hex digits, ".tmp".
  record.temporaries = {u".dumel-0123456789abcdef.tmp"};
  // The first page has a kept file and a known stamp with negative seconds and 999999999
  // nanoseconds, the most below a second that parsing accepts; the second has neither kept file
  // nor stamp; the third's target holds a line break, a tab and a literal "%20", which must come
  // back as "%20" and not as a blank.
  record.pages = {{u"a b-1.jpg", u".tallow-page0-0.part", u".tallow-kept0-3.part", {true, 12, -5, 999999999}},
                  {u"-", u".tallow-page1-0.part", u"", {}},
                  {u"line\nbreak%20\t-3.jpg", u".tallow-page2-17.part", u"", {true, 0, 1796806000, 0}}};
  return record;
}

// Formatting, parsing and formatting again must give the same bytes, so the text form has one
// spelling per record. The count below is 8 line breaks: version, folder, stage, one temporary,
// three pages and "end".
TEST(SaveRecordText, ComesBackAsItWasWritten) {
  const SaveRecord record = OddRecord();
  const std::string text = FormatSaveRecord(record);
  SaveRecord read;
  ASSERT_TRUE(ParseSaveRecord(text, read)) << text;
  ExpectSame(read, record);
  EXPECT_EQ(FormatSaveRecord(read), text);
  // One line per entry, whatever the names hold.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
}

// Only a record ending in its "end" line is read; every proper prefix fails, the empty text and
// one missing just the last line break included.
TEST(SaveRecordText, AnythingButAWholeRecordIsRefused) {
  const std::string whole = FormatSaveRecord(OddRecord());
  // Cut anywhere.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    // A fresh record for each try, so nothing left from an earlier parse can make one pass.
    SaveRecord read;
    EXPECT_FALSE(ParseSaveRecord(whole.substr(0, length), read)) << length;
  }
  // The smallest valid start: version line, an absolute folder, a known stage.
  const std::string head = "tallowmere save record 1\nfolder /out\nstage placing\n";
  // "-" stands for no kept file and for each of the three stamp fields.
  const std::string page = "page doc-1.jpg .tallow-page0-0.part - - - -\n";
  struct Case {
    const char* why;
    std::string text;
  };
  // Each case breaks one rule: fields split by exactly one blank, a stamp all "-" or all numbers,
  // names inside the folder and of their hidden forms, each name once, escapes of two hex digits
  // giving no NUL and valid UTF-8, names under 256 characters.
  const Case cases[] = {
      {"something after the end", head + "end\nend\n"},
      {"another version", "tallowmere save record 2\nfolder /out\nstage placing\nend\n"},
      {"a relative folder", "tallowmere save record 1\nfolder out\nstage placing\nend\n"},
      {"no folder", "tallowmere save record 1\nstage placing\nend\n"},
      {"an unknown stage", "tallowmere save record 1\nfolder /out\nstage done\nend\n"},
      {"CR LF lines", "tallowmere save record 1\r\nfolder /out\r\nstage placing\r\nend\r\n"},
      {"an unknown line", head + "remove /etc/passwd\nend\n"},
      {"a target in another folder", head + "page ../doc-1.jpg .tallow-page0-0.part - - - -\nend\n"},
      {"a target that is the folder above", head + "page .. .tallow-page0-0.part - - - -\nend\n"},
      {"a target that is the folder", head + "page . .tallow-page0-0.part - - - -\nend\n"},
      {"a copy not of the copies' form", head + "page doc-1.jpg doc-2.jpg - - - -\nend\n"},
      {"a kept file not of the kept form", head + "page doc-1.jpg .tallow-page0-0.part .tallow-page0-1.part - - -\nend\n"},
      {"a temporary not of the libraries' form", head + "temporary .dumel-0123456789ABCDEF.tmp\nend\n"},
      {"a temporary in another folder", head + "temporary ../.dumel-0123456789abcdef.tmp\nend\n"},
      {"a name twice", head + page + "page doc-2.jpg .tallow-page0-0.part - - - -\nend\n"},
      {"a target that is a copy's name", head + page + "page .tallow-page0-0.part .tallow-page1-0.part - - - -\nend\n"},
      {"a bad escape", head + "page doc%G1.jpg .tallow-page0-0.part - - - -\nend\n"},
      {"an escape cut short", head + "page doc%2 .tallow-page0-0.part - - - -\nend\n"},
      {"a NUL", head + "page doc%00.jpg .tallow-page0-0.part - - - -\nend\n"},
      {"no UTF-8", head + "page doc%FF.jpg .tallow-page0-0.part - - - -\nend\n"},
      {"two blanks", head + "page doc-1.jpg  .tallow-page0-0.part - - - -\nend\n"},
      {"a field missing", head + "page doc-1.jpg .tallow-page0-0.part - - -\nend\n"},
      {"half a stamp", head + "page doc-1.jpg .tallow-page0-0.part - 12 - -\nend\n"},
      {"a negative size", head + "page doc-1.jpg .tallow-page0-0.part - -12 5 0\nend\n"},
      {"nanoseconds past a second", head + "page doc-1.jpg .tallow-page0-0.part - 12 5 1000000000\nend\n"},
      {"a size past 64 bits", head + "page doc-1.jpg .tallow-page0-0.part - 18446744073709551616 5 0\nend\n"},
      {"a long name", head + "page " + std::string(256, 'a') + " .tallow-page0-0.part - - - -\nend\n"},
  };
  for (const Case& c : cases) {
    SaveRecord read;
    EXPECT_FALSE(ParseSaveRecord(c.text, read)) << c.why;
  }
  // Head, page and end together parse, so each refusal above comes from the one part its case
  // changes.
  SaveRecord read;
  EXPECT_TRUE(ParseSaveRecord(head + page + "end\n", read));
}

TEST(SaveRecordNames, HiddenNamesHaveTheirForms) {
  // The page number follows "page" and the second number follows the dash: (3, 12) gives
  // "page3-12".
  EXPECT_EQ(StagedPageName(3, 12), u".tallow-page3-12.part");
  EXPECT_EQ(KeptFileName(0, 0), u".tallow-kept0-0.part");
  EXPECT_TRUE(IsStagedPageName(u".tallow-page3-12.part"));
  EXPECT_FALSE(IsStagedPageName(u".tallow-kept3-12.part"));
  EXPECT_FALSE(IsStagedPageName(u".tallow-page3.part"));
  // "page-1-0" is refused: the numbers take no sign.
  EXPECT_FALSE(IsStagedPageName(u".tallow-page-1-0.part"));
  EXPECT_TRUE(IsKeptFileName(u".tallow-kept0-0.part"));
  // A slash is refused, so a hidden name can never reach below the folder.
  EXPECT_FALSE(IsKeptFileName(u".tallow-kept0-0.part/x"));
  EXPECT_TRUE(IsCodecTemporaryName(u".dumel-0123456789abcdef.tmp"));
  // Fifteen hex digits are too few, and "g" is no hex digit.
  EXPECT_FALSE(IsCodecTemporaryName(u".dumel-0123456789abcde.tmp"));
  EXPECT_FALSE(IsCodecTemporaryName(u".dumel-0123456789abcdeg.tmp"));
}

// Each test gets a scratch program folder, whose "work/records" holds the records, and an empty
// output folder.
class SaveRecordFolder : public ::testing::Test {
 protected:
  std::string Records() const { return ToAnsi(SaveRecordFolderPath()); }

  test::ScratchProgramFolder program_;
  test::TempDir out_;
};

TEST_F(SaveRecordFolder, ARecordIsWrittenWholeAndRemoved) {
  SaveRecordFile file;
  SaveRecord record = OddRecord();
  // A second Write replaces the first: the records folder then holds one file, reading back as the
  // kPlaced record.
  ASSERT_TRUE(file.Write(record));
  EXPECT_EQ(SaveRecordFolderPath(), FromAnsi(program_.File("work/records")));
  record.stage = SaveRecord::Stage::kPlaced;
  ASSERT_TRUE(file.Write(record));
  const auto files = test::FilesIn(Records());
  ASSERT_EQ(files.size(), 1u);
  SaveRecord read;
  ASSERT_TRUE(ParseSaveRecord(ReadFile(Records() + "/" + files[0]), read));
  ExpectSame(read, record);
  // Remove deletes that file, leaving the folder empty.
  ASSERT_TRUE(file.Remove());
  EXPECT_TRUE(test::FilesIn(Records()).empty());
}

// A save's hidden names hold plain files; what else has one of them now is
// not the save's and stays, and so does what a link there leads to.
TEST_F(SaveRecordFolder, SettlingRemovesOnlyPlainFilesUnderTheHiddenNames) {
  namespace fs = std::filesystem;
  out_.Write(".tallow-page0-0.part", "a copy");
  fs::create_directory(out_.File(".tallow-page1-0.part"));
  out_.Write("elsewhere", "the user's");
  fs::create_symlink(out_.File("elsewhere"), out_.File(".tallow-page2-0.part"));
  out_.Write(".dumel-0123456789abcdef.tmp", "a temporary");
  SaveRecord record;
  record.folder = FromAnsi(out_.Path());
  // The second temporary does not exist; settling still succeeds.
  record.temporaries = {u".dumel-0123456789abcdef.tmp", u".dumel-1111111111111111.tmp"};
  record.pages = {{u"doc-1.jpg", u".tallow-page0-0.part", u"", {}},
                  {u"doc-2.jpg", u".tallow-page1-0.part", u"", {}},
                  {u"doc-3.jpg", u".tallow-page2-0.part", u"", {}}};
  // Only the plain copy and the temporary go; the folder, the link and the file it leads to stay.
  EXPECT_TRUE(SettleSave(record));
  EXPECT_EQ(test::FilesIn(out_.Path()),
            (std::vector<std::string>{".tallow-page1-0.part", ".tallow-page2-0.part", "elsewhere"}));
  // The link itself stays, and is not followed to its target.
  EXPECT_TRUE(fs::is_symlink(out_.File(".tallow-page2-0.part")));
  EXPECT_EQ(out_.Read("elsewhere"), "the user's");
}

// At start-up: a record that cannot be read as one goes, and nothing it
// seems to name is touched; one for a folder out of reach stays.
TEST_F(SaveRecordFolder, AStartActsOnlyOnWholeRecordsOfFoldersItReaches) {
  // The target and files under the record's hidden names: a whole, read record of this folder
  // would remove the hidden ones.
  out_.Write("doc-1.jpg", "the user's");
  out_.Write(".tallow-page0-0.part", "looks like a copy");
  out_.Write(".dumel-0123456789abcdef.tmp", "looks like a temporary");
  SaveRecord record;
  record.folder = FromAnsi(out_.Path());
  record.stage = SaveRecord::Stage::kPlacing;
  record.temporaries = {u".dumel-0123456789abcdef.tmp"};
  record.pages = {{u"doc-1.jpg", u".tallow-page0-0.part", u"", {}}};
  const std::string whole = FormatSaveRecord(record);
  std::filesystem::create_directories(Records());
  // Cutting 4 bytes drops the final "end\n", so this record cannot be read.
  WriteFile(Records() + "/save-0000000000000001.rec", whole.substr(0, whole.size() - 4));
  WriteFile(Records() + "/save-0000000000000002.rec", "\x01\x02 garbage");
  WriteFile(Records() + "/save-0000000000000003.rec.tmp", whole);
  WriteFile(Records() + "/notes.txt", "not a record");
  SaveRecord away = record;
  // This folder does not exist, so its record cannot be settled yet.
  away.folder = FromAnsi(out_.File("unplugged"));
  WriteFile(Records() + "/save-0000000000000004.rec", FormatSaveRecord(away));
  const auto before = out_.Tree();

  RecoverUnendedSaves();
  // No file of the output folder changed, though the records removed named some of them.
  EXPECT_EQ(out_.Tree(), before);
  EXPECT_EQ(test::FilesIn(Records()), (std::vector<std::string>{"notes.txt", "save-0000000000000004.rec"}));

  // The drive back: the next start settles that save.
  std::filesystem::create_directory(out_.File("unplugged"));
  // With the folder now present, the next start settles the kept record: its temporary goes, and
  // the record with it.
  WriteFile(out_.File("unplugged/.dumel-0123456789abcdef.tmp"), "a temporary");
  RecoverUnendedSaves();
  EXPECT_FALSE(out_.Exists("unplugged/.dumel-0123456789abcdef.tmp"));
  EXPECT_EQ(test::FilesIn(Records()), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace tallow
