// What a save is about to make in the user's folder, noted under "work"
// beside the program while the save runs: the output folder, the hidden
// files it makes there and the files it keeps aside. A save that ends, either
// way, takes its record away; a record found at the next start is what a
// killed save left, and that start puts the folder right by it: the save's
// hidden files go, a replacement left half done is undone, and nothing else
// is touched. Only what a record names is ever acted on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/result.h"
#include "platform/text.h"

namespace tallow {

struct SaveRecord {
  // How far the save got.
  enum class Stage {
    kMaking,   // the hidden files are being made; no final name is touched yet
    kPlacing,  // the pages are taking their names: undone by the next start
    kPlaced,   // every page has its name: only the kept files are left to go
  };
  // A file as it was seen: enough to know it again after a move.
  struct Stamp {
    bool known = false;
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
  };
  // One page of a save that writes a file per page.
  struct Page {
    WString target;  // its final name in the folder
    WString staged;  // the hidden name its copy is made under
    WString kept;    // the hidden name the file it replaces is kept under; empty when it replaces none
    Stamp copy;      // the copy once made (from kPlacing on)
  };

  Stage stage = Stage::kMaking;
  WString folder;           // the output folder
  WStringList temporaries;  // hidden files a codec library may make there
  std::vector<Page> pages;
};

// The record as text, and back. Parsing takes a record read from the disk,
// untrusted: anything but a whole, well-formed record is refused (false), and
// one that parses names only hidden files of the forms below and plain file
// names inside one absolute folder, each name once.
std::string FormatSaveRecord(const SaveRecord& record);
bool ParseSaveRecord(std::string_view text, SaveRecord& record);

// The hidden names of a save, beside its outputs: ".tallow-page<page>-<try>.part"
// for a page's copy, ".tallow-kept<page>-<try>.part" for a file it replaces;
// the codec libraries' temporaries are ".dumel-<16 hex digits>.tmp".
WString StagedPageName(std::size_t page, int attempt);
WString KeptFileName(std::size_t page, int attempt);
bool IsStagedPageName(WStringView name);
bool IsKeptFileName(WStringView name);
bool IsCodecTemporaryName(WStringView name);

SaveRecord::Stamp StampOf(const FileIdentity& file);

// Puts the record's folder right for a save that ends here without its
// outputs (kMaking, kPlacing: the hidden files gone, each kept file back
// under its name, each page placed without one removed) or with them
// (kPlaced: the kept files gone). Files are known by the record's names and
// stamps; a name that now holds something the save never makes (a folder,
// a link where a copy was) is left alone. TRUE when all of it was done; a
// step that fails leaves the rest as it is for another try.
BOOL SettleSave(const SaveRecord& record);

// The record of one save, in the folder SaveRecordFolderPath(). Each Write
// replaces it whole and durably (written beside it, flushed, moved over
// it), so that at any moment the disk holds the last record written, or
// none before the first. A record that is not removed stays for the next
// start.
class SaveRecordFile {
 public:
  SaveRecordFile() = default;
  SaveRecordFile(const SaveRecordFile&) = delete;
  SaveRecordFile& operator=(const SaveRecordFile&) = delete;

  // The first Write makes the record's folder when it is missing and names
  // the record. FALSE with the last error set when it cannot be written.
  BOOL Write(const SaveRecord& record);
  // The save has ended and its folder holds nothing of it any more.
  BOOL Remove();

  const WString& Path() const { return path_; }

 private:
  WString path_;
};

// "work/records" beside the program file.
WString SaveRecordFolderPath();

// At start-up, once this is the only instance: settles the save of every
// record in SaveRecordFolderPath() and removes the record. A record whose
// folder cannot be reached now (a removed drive) stays for a later start,
// as does one whose settling could not finish; one that cannot be read as a
// record is removed without anything else being touched.
void RecoverUnendedSaves();

}  // namespace tallow
