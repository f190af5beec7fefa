#include "core/save_record.h"

#include <charconv>
#include <random>
#include <set>

#include "platform/fault_points.h"
#include "platform/path.h"

namespace tallow {

namespace {

constexpr std::string_view kHeader = "tallowmere save record 1";
constexpr std::size_t kLongestFolder = 4096;  // bytes, as the system's path limit
constexpr std::size_t kLongestName = 255;     // bytes, as the file systems' name limit
constexpr std::size_t kMostTemporaries = 64;
constexpr std::size_t kMostPages = 100000;
// Far above the largest record a save writes (9999 pages of long names).
constexpr std::size_t kLargestRecord = 16u << 20;

constexpr std::string_view kStagedPrefix = ".tallow-page";
constexpr std::string_view kKeptPrefix = ".tallow-kept";
constexpr std::string_view kHiddenSuffix = ".part";
constexpr std::string_view kCodecPrefix = ".dumel-";
constexpr std::string_view kCodecSuffix = ".tmp";

constexpr std::string_view kRecordPrefix = "save-";
constexpr std::string_view kRecordSuffix = ".rec";
constexpr std::string_view kRecordTemporarySuffix = ".rec.tmp";

const char* StageText(SaveRecord::Stage stage) {
  switch (stage) {
    case SaveRecord::Stage::kMaking: return "making";
    case SaveRecord::Stage::kPlacing: return "placing";
    case SaveRecord::Stage::kPlaced: return "placed";
  }
  return "making";
}

// ---- fields: one line's fields are parted by single blanks, so a blank,
// a line break, any other control byte and "%" itself are written as "%XX";
// a field of "-" alone stands for none.

std::string Escape(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out == "-" ? "%2D" : out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The field's text; false for a bad escape, a NUL, or bytes that are no
// UTF-8 (which no name of the program's has).
bool Unescape(std::string_view field, WString& text) {
  if (field.empty()) return false;
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '%') {
      if (i + 2 >= field.size()) return false;
      const int high = HexValue(field[i + 1]);
      const int low = HexValue(field[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return false;
    bytes += c;
  }
  text = FromAnsi(bytes);
  return ToAnsi(text) == bytes;
}

bool IsDecimal(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > most) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

// A name of an entry in the folder: no folder part, nothing that leads
// elsewhere.
bool IsPlainName(WStringView name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  if (name.find(u'/') != WStringView::npos || name.find(u'\0') != WStringView::npos) return false;
  return ToAnsi(name).size() <= kLongestName;
}

// "<prefix><digits>-<digits><suffix>".
bool IsNumberedName(WStringView name, std::string_view prefix, std::string_view suffix) {
  const std::string bytes = ToAnsi(name);
  if (bytes.size() <= prefix.size() + suffix.size() || !bytes.starts_with(prefix) || !bytes.ends_with(suffix)) {
    return false;
  }
  const std::string_view middle =
      std::string_view(bytes).substr(prefix.size(), bytes.size() - prefix.size() - suffix.size());
  const auto dash = middle.find('-');
  return dash != std::string_view::npos && IsDecimal(middle.substr(0, dash), 10) &&
         IsDecimal(middle.substr(dash + 1), 10);
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const auto blank = line.find(' ', start);
    fields.push_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return fields;
}

bool ParseStamp(std::string_view size, std::string_view seconds, std::string_view nanoseconds,
                SaveRecord::Stamp& stamp) {
  stamp = SaveRecord::Stamp();
  if (size == "-" && seconds == "-" && nanoseconds == "-") return true;
  if (!IsDecimal(size, 20) || !IsDecimal(nanoseconds, 9)) return false;
  if (!ParseNumber(size, stamp.size) || !ParseNumber(seconds, stamp.seconds) ||
      !ParseNumber(nanoseconds, stamp.nanoseconds)) {
    return false;
  }
  stamp.known = true;
  return true;
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Removes |path| when it is a plain file, which is all a save makes under
// a hidden name: anything else there is not the save's and stays. True when
// nothing of the save is left under the name.
bool RemovePlainFile(const WString& path) {
  FileIdentity file;
  if (!GetFileIdentityW(path.c_str(), file)) return Missing(GetLastError());
  if (!file.regular) return true;
  return DeleteFileW(path.c_str()) || Missing(GetLastError());
}

// Removes a kept file: the file a page replaced, or a link that was there.
bool RemoveKept(const WString& path) {
  FileIdentity file;
  if (!GetFileIdentityW(path.c_str(), file)) return Missing(GetLastError());
  if (file.directory) return true;
  return DeleteFileW(path.c_str()) || Missing(GetLastError());
}

// Puts the file kept under |kept| back under |target|, over the page that
// took the name, if it did. Where the kept name is a second name of the
// file still under |target|, only that second name goes.
bool RestoreKept(const WString& kept, const WString& target) {
  FileIdentity k;
  if (!GetFileIdentityW(kept.c_str(), k)) return Missing(GetLastError());  // never kept: never touched
  if (k.directory) return true;
  FileIdentity t;
  GetFileIdentityW(target.c_str(), t);
  if (IsSameFile(k, t)) return DeleteFileW(kept.c_str()) || Missing(GetLastError());
  return MoveFileExW(kept.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool Matches(const SaveRecord::Stamp& stamp, const FileIdentity& file) {
  return stamp.known && file.regular && file.size == stamp.size && file.modifiedSeconds == stamp.seconds &&
         file.modifiedNanoseconds == stamp.nanoseconds;
}

// Removes the page placed under |target| where the file there is the
// page's copy: its copy's hidden name is gone and the file is the one
// stamped. A file that came under the name otherwise stays.
bool RemovePlacedPage(const WString& target, const WString& staged, const SaveRecord::Stamp& stamp) {
  if (!stamp.known) return true;
  FileIdentity s;
  if (GetFileIdentityW(staged.c_str(), s)) return true;  // not placed
  FileIdentity t;
  if (!GetFileIdentityW(target.c_str(), t)) return Missing(GetLastError());
  if (!Matches(stamp, t)) return true;
  return DeleteFileW(target.c_str()) || Missing(GetLastError());
}

std::string RandomRecordName() {
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  return std::string(kRecordPrefix) + Format("%016llx", static_cast<unsigned long long>(random())) +
         std::string(kRecordSuffix);
}

bool HasForm(const std::string& name, std::string_view suffix) {
  return name.size() > kRecordPrefix.size() + suffix.size() && name.starts_with(kRecordPrefix) &&
         name.ends_with(suffix);
}

}  // namespace

std::string FormatSaveRecord(const SaveRecord& record) {
  std::string text(kHeader);
  text += "\nfolder " + Escape(ToAnsi(record.folder));
  text += std::string("\nstage ") + StageText(record.stage);
  for (const WString& name : record.temporaries) text += "\ntemporary " + Escape(ToAnsi(name));
  for (const SaveRecord::Page& page : record.pages) {
    text += "\npage " + Escape(ToAnsi(page.target)) + " " + Escape(ToAnsi(page.staged)) + " " +
            (page.kept.empty() ? std::string("-") : Escape(ToAnsi(page.kept)));
    if (page.copy.known) {
      text += " " + std::to_string(page.copy.size) + " " + std::to_string(page.copy.seconds) + " " +
              std::to_string(page.copy.nanoseconds);
    } else {
      text += " - - -";
    }
  }
  text += "\nend\n";
  return text;
}

bool ParseSaveRecord(std::string_view text, SaveRecord& out) {
  if (text.size() > kLargestRecord || text.empty() || text.back() != '\n') return false;
  SaveRecord record;
  std::set<WString> names;
  const auto unique = [&](const WString& name) { return names.insert(name).second; };
  std::size_t start = 0;
  int line = 0;
  bool ended = false;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view current = text.substr(start, end - start);
    start = end + 1;
    if (ended) return false;  // nothing after "end"
    const std::vector<std::string_view> f = Split(current);
    switch (line++) {
      case 0:
        if (current != kHeader) return false;
        continue;
      case 1:
        if (f.size() != 2 || f[0] != "folder" || !Unescape(f[1], record.folder)) return false;
        if (record.folder.empty() || record.folder.front() != kPathSeparator ||
            ToAnsi(record.folder).size() > kLongestFolder) {
          return false;
        }
        continue;
      case 2:
        if (f.size() != 2 || f[0] != "stage") return false;
        if (f[1] == "making") record.stage = SaveRecord::Stage::kMaking;
        else if (f[1] == "placing") record.stage = SaveRecord::Stage::kPlacing;
        else if (f[1] == "placed") record.stage = SaveRecord::Stage::kPlaced;
        else return false;
        continue;
      default:
        break;
    }
    if (f.size() == 1 && f[0] == "end") {
      ended = true;
    } else if (f.size() == 2 && f[0] == "temporary") {
      WString name;
      if (record.temporaries.size() >= kMostTemporaries || !Unescape(f[1], name) || !IsCodecTemporaryName(name) ||
          !unique(name)) {
        return false;
      }
      record.temporaries.push_back(std::move(name));
    } else if (f.size() == 7 && f[0] == "page") {
      SaveRecord::Page page;
      if (record.pages.size() >= kMostPages || !Unescape(f[1], page.target) || !IsPlainName(page.target) ||
          !unique(page.target) || !Unescape(f[2], page.staged) || !IsStagedPageName(page.staged) ||
          !unique(page.staged)) {
        return false;
      }
      if (f[3] != "-" && (!Unescape(f[3], page.kept) || !IsKeptFileName(page.kept) || !unique(page.kept))) {
        return false;
      }
      if (!ParseStamp(f[4], f[5], f[6], page.copy)) return false;
      record.pages.push_back(std::move(page));
    } else {
      return false;
    }
  }
  if (!ended) return false;
  out = std::move(record);
  return true;
}

WString StagedPageName(std::size_t page, int attempt) {
  return FromAnsi(std::string(kStagedPrefix) + std::to_string(page) + "-" + std::to_string(attempt) +
                  std::string(kHiddenSuffix));
}

WString KeptFileName(std::size_t page, int attempt) {
  return FromAnsi(std::string(kKeptPrefix) + std::to_string(page) + "-" + std::to_string(attempt) +
                  std::string(kHiddenSuffix));
}

bool IsStagedPageName(WStringView name) { return IsNumberedName(name, kStagedPrefix, kHiddenSuffix); }

bool IsKeptFileName(WStringView name) { return IsNumberedName(name, kKeptPrefix, kHiddenSuffix); }

bool IsCodecTemporaryName(WStringView name) {
  const std::string bytes = ToAnsi(name);
  if (bytes.size() != kCodecPrefix.size() + 16 + kCodecSuffix.size() || !bytes.starts_with(kCodecPrefix) ||
      !bytes.ends_with(kCodecSuffix)) {
    return false;
  }
  for (std::size_t i = kCodecPrefix.size(); i < kCodecPrefix.size() + 16; ++i) {
    const char c = bytes[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

SaveRecord::Stamp StampOf(const FileIdentity& file) {
  SaveRecord::Stamp stamp;
  if (!file.exists) return stamp;
  stamp.known = true;
  stamp.size = file.size;
  stamp.seconds = file.modifiedSeconds;
  stamp.nanoseconds = file.modifiedNanoseconds;
  return stamp;
}

BOOL SettleSave(const SaveRecord& record) {
  bool done = true;
  for (const WString& name : record.temporaries) done = RemovePlainFile(JoinPath(record.folder, name)) && done;
  // The last page first: the reverse of the order the pages took their names.
  for (auto page = record.pages.rbegin(); page != record.pages.rend(); ++page) {
    const WString target = JoinPath(record.folder, page->target);
    const WString staged = JoinPath(record.folder, page->staged);
    switch (record.stage) {
      case SaveRecord::Stage::kMaking:
        break;
      case SaveRecord::Stage::kPlacing:
        if (!page->kept.empty()) {
          done = RestoreKept(JoinPath(record.folder, page->kept), target) && done;
        } else {
          done = RemovePlacedPage(target, staged, page->copy) && done;
        }
        break;
      case SaveRecord::Stage::kPlaced:
        if (!page->kept.empty()) done = RemoveKept(JoinPath(record.folder, page->kept)) && done;
        break;
    }
    done = RemovePlainFile(staged) && done;
  }
  FlushFolderW(record.folder.c_str());
  return done ? TRUE : FALSE;
}

BOOL SaveRecordFile::Write(const SaveRecord& record) {
  if (FaultAt("save-record-write")) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (path_.empty()) {
    const WString folder = SaveRecordFolderPath();
    // "work" first: folders are made one level at a time.
    const WString work = FolderOfPath(folder);
    if (work.empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    if (!PathIsDirectoryW(work.c_str())) CreateDirectoryW(work.c_str());
    if (!PathIsDirectoryW(folder.c_str())) CreateDirectoryW(folder.c_str());
    WString path;
    FileIdentity there;
    do {
      path = JoinPath(folder, FromAnsi(RandomRecordName()));
    } while (GetFileIdentityW(path.c_str(), there));
    path_ = std::move(path);
  }
  return ReplaceFileDurablyW(path_.c_str(), FormatSaveRecord(record));
}

BOOL SaveRecordFile::Remove() {
  if (path_.empty()) return TRUE;
  if (!DeleteFileW(path_.c_str()) && !Missing(GetLastError())) return FALSE;
  path_.clear();
  return TRUE;
}

WString SaveRecordFolderPath() {
  const WString program = ProgramFolder();
  if (program.empty()) return {};
  return JoinPath(JoinPath(program, u"work"), u"records");
}

void RecoverUnendedSaves() {
  const WString folder = SaveRecordFolderPath();
  if (folder.empty()) return;
  FileFinder finder;
  if (!finder.FindFile(folder, u"*")) return;
  while (finder.FindNextFile()) {
    if (finder.IsDirectory()) continue;
    const std::string name = ToAnsi(finder.GetFileName());
    const WString path = JoinPath(folder, finder.GetFileName());
    if (HasForm(name, kRecordTemporarySuffix)) {
      // A record's write cut short: the record it was to replace, if any,
      // is whole beside it.
      DeleteFileW(path.c_str());
      continue;
    }
    if (!HasForm(name, kRecordSuffix)) continue;
    std::string text;
    SaveRecord record;
    if (!ReadWholeFileW(path.c_str(), kLargestRecord, text) && GetLastError() != ERROR_FILE_TOO_LARGE) {
      continue;  // not readable now (not even a plain file): left for a later start
    }
    if (!ParseSaveRecord(text, record)) {
      // Nothing it names can be trusted: only the record goes.
      DeleteFileW(path.c_str());
      continue;
    }
    if (!PathIsDirectoryW(record.folder.c_str())) continue;  // for a start that reaches it
    if (SettleSave(record)) DeleteFileW(path.c_str());
  }
}

}  // namespace tallow
