#include "convert/jpg_passthru_convertor.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/page_files.h"
#include "core/save_record.h"
#include "platform/fault_points.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tallow {

namespace {

namespace fs = std::filesystem;

// Names tried for one hidden file before the page is given up.
constexpr int kHiddenNameTries = 100;

DWORD LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : fallback;
}

// One page of a save on its way to its name. Its copy is made under a
// hidden name beside the target; a file under the target's name is kept
// under another while the pages take their names, so that a save that fails
// at any page can put the folder back as it was.
struct PageMove {
  WString target;
  WString source;          // the downloaded page
  bool replacing = false;  // something has the target's name
  bool lendMode = false;   // a plain file, whose permissions the copy takes
  unsigned mode = 0;
  int stagedTry = 0;       // the try its hidden names were taken at
  int keptTry = 0;
  bool staged = false;     // its copy was made
  bool kept = false;       // the file it replaces has its kept name
};

// ERROR_SUCCESS when a page may go to |target|. A folder is refused as the
// other system refuses it, and so is a file that may not be written; both
// before anything is written, so that no page is placed in vain.
DWORD CheckTarget(const WString& target) {
  std::error_code ec;
  if (fs::is_directory(fs::status(NativePath(target), ec))) return ERROR_ACCESS_DENIED;
  if (AccessW(target.c_str(), kAccessExists) == 0 && AccessW(target.c_str(), kAccessWrite) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// The first hidden name of page |index| from try |attempt| on that nothing in
// |folder| has (a file, a folder, a link, anything); false when all are.
// The names are short, so that a target name near the length limit still
// has one.
template <typename MakeName>
bool FreeHiddenName(const WString& folder, std::size_t index, MakeName makeName, int& attempt, WString& name) {
  for (; attempt < kHiddenNameTries; ++attempt) {
    name = makeName(index, attempt);
    FileIdentity there;
    if (!GetFileIdentityW(JoinPath(folder, name).c_str(), there) && GetLastError() == ERROR_FILE_NOT_FOUND) {
      return true;
    }
  }
  return false;
}

// Appends the bytes of |source| to |copy|.
DWORD CopyInto(const WString& source, NewFile& copy) {
  std::ifstream in(NativePath(source), std::ios::binary);
  if (!in) return ERROR_FILE_NOT_FOUND;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > 0 && !copy.Write(buffer.data(), n)) return LastErrorOr(ERROR_WRITE_FAULT);
  }
  return in.bad() ? ERROR_READ_FAULT : ERROR_SUCCESS;
}

// The steps of one save, each noted in its record before it is taken.
class PageSave {
 public:
  PageSave(WString folder, std::vector<PageMove> pages) : folder_(std::move(folder)), pages_(std::move(pages)) {}

  DWORD Run();

 private:
  WString Staged(std::size_t i) const { return JoinPath(folder_, record_.pages[i].staged); }
  WString Kept(std::size_t i) const { return JoinPath(folder_, record_.pages[i].kept); }
  DWORD Note();
  DWORD Stage(std::size_t i);
  DWORD KeepAside(std::size_t i);
  // Puts the folder back as it was, by what was done so far.
  void RemoveCopies();
  void RollBack(std::size_t failed);

  WString folder_;
  std::vector<PageMove> pages_;
  SaveRecord record_;
  SaveRecordFile file_;
};

DWORD PageSave::Note() { return file_.Write(record_) ? ERROR_SUCCESS : LastErrorOr(ERROR_WRITE_FAULT); }

// Makes the page's copy under a hidden name of its own, new and for it
// alone: a name that something has, whatever it is, is passed over, and the
// copy is noted under its new name before it is made.
DWORD PageSave::Stage(std::size_t i) {
  PageMove& page = pages_[i];
  for (;;) {
    NewFile copy;
    if (!copy.Create(Staged(i).c_str())) {
      if (GetLastError() != ERROR_FILE_EXISTS) return LastErrorOr(ERROR_WRITE_FAULT);
      ++page.stagedTry;
      if (!FreeHiddenName(folder_, i, StagedPageName, page.stagedTry, record_.pages[i].staged)) {
        return ERROR_FILE_EXISTS;
      }
      if (const DWORD error = Note()) return error;
      continue;
    }
    page.staged = true;
    DWORD error = CopyInto(page.source, copy);
    // A file the page replaces lends the copy its permissions.
    if (!error && page.lendMode && !copy.SetPermissions(page.mode)) error = LastErrorOr(ERROR_ACCESS_DENIED);
    // On the disk before it may take a name: a crash must not leave an
    // empty file where the old one was.
    if (!error && !copy.Flush()) error = LastErrorOr(ERROR_WRITE_FAULT);
    if (!copy.Close() && !error) error = LastErrorOr(ERROR_WRITE_FAULT);
    return error;
  }
}

// Gives the file under the page's target its kept name. A second name where
// the file system has them: the file then keeps its own name until the page
// takes it, in one step. Elsewhere it is moved to the kept name, and until
// the page takes the name only the record knows where it is.
DWORD PageSave::KeepAside(std::size_t i) {
  PageMove& page = pages_[i];
  for (;;) {
    DWORD error = ERROR_NOT_SUPPORTED;
    if (!FaultAt("jpeg-second-name")) {
      if (CreateHardLinkW(Kept(i).c_str(), page.target.c_str())) return ERROR_SUCCESS;
      error = GetLastError();
    }
    if (error != ERROR_ALREADY_EXISTS) {
      if (MoveFileExW(page.target.c_str(), Kept(i).c_str(), 0)) return ERROR_SUCCESS;
      error = GetLastError();
    }
    if (error != ERROR_ALREADY_EXISTS) return error;
    ++page.keptTry;
    if (!FreeHiddenName(folder_, i, KeptFileName, page.keptTry, record_.pages[i].kept)) return ERROR_FILE_EXISTS;
    if (const DWORD noted = Note()) return noted;
  }
}

void PageSave::RemoveCopies() {
  bool removed = true;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].staged && !DeleteFileW(Staged(i).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      removed = false;
    }
  }
  // A copy that would not go is the record's, for the next start.
  if (removed) file_.Remove();
}

// |failed| is the page that could not take its name; the pages before it
// have theirs (all of them when it is past the last).
void PageSave::RollBack(std::size_t failed) {
  // Only what this save did: a kept name of a page not reached yet may be
  // anyone's by now.
  SaveRecord done = record_;
  done.stage = SaveRecord::Stage::kPlacing;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (i > failed || !pages_[i].kept) done.pages[i].kept.clear();
    if (i >= failed) done.pages[i].copy = SaveRecord::Stamp();
  }
  // A file that would not go back is the record's, for the next start.
  if (SettleSave(done)) file_.Remove();
}

DWORD PageSave::Run() {
  record_.folder = folder_;
  record_.pages.resize(pages_.size());
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    SaveRecord::Page& noted = record_.pages[i];
    noted.target = NameOfPath(pages_[i].target);
    if (!FreeHiddenName(folder_, i, StagedPageName, pages_[i].stagedTry, noted.staged)) return ERROR_FILE_EXISTS;
    if (pages_[i].replacing && !FreeHiddenName(folder_, i, KeptFileName, pages_[i].keptTry, noted.kept)) {
      return ERROR_FILE_EXISTS;
    }
  }
  // Noted before the first hidden file is made: a kill from here on leaves
  // nothing the next start does not find.
  if (const DWORD error = Note()) {
    file_.Remove();
    return error;
  }
  FaultAt("jpeg-noted");

  // Every page is copied before any takes its name, and none keeps it
  // unless all do: a save that fails leaves the folder as it was, rather
  // than pages that look like a saved document.
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (const DWORD error = Stage(i)) {
      RemoveCopies();
      return error;
    }
    FaultAt("jpeg-page-copied");
  }
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    FileIdentity copy;
    GetFileIdentityW(Staged(i).c_str(), copy);
    record_.pages[i].copy = StampOf(copy);
  }
  record_.stage = SaveRecord::Stage::kPlacing;
  if (const DWORD error = Note()) {
    RemoveCopies();
    return error;
  }
  FaultAt("jpeg-placing");

  for (std::size_t i = 0; i < pages_.size(); ++i) {
    DWORD error = ERROR_SUCCESS;
    if (pages_[i].replacing) {
      error = KeepAside(i);
      pages_[i].kept = error == ERROR_SUCCESS;
      if (!error) FaultAt("jpeg-page-kept");
    }
    // Over whatever has the name, in one step.
    if (!error && !MoveFileExW(Staged(i).c_str(), pages_[i].target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      error = LastErrorOr(ERROR_WRITE_FAULT);
    }
    if (error) {
      RollBack(i);
      return error;
    }
    FaultAt("jpeg-page-placed");
  }
  // The names on the disk before the record says they are: otherwise a
  // power cut could lose a replaced file whose page never took its name.
  FlushFolderW(folder_.c_str());
  record_.stage = SaveRecord::Stage::kPlaced;
  if (const DWORD error = Note()) {
    RollBack(pages_.size());
    return error;
  }
  FaultAt("jpeg-placed");

  // Saved: the replaced files are let go.
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].replacing) {
      DeleteFileW(Kept(i).c_str());
      FaultAt("jpeg-kept-let-go");
    }
  }
  file_.Remove();
  return ERROR_SUCCESS;
}

}  // namespace

HRESULT CJpgPassthruConvertor::Open(const char16_t* folder, const char16_t* name) {
  Reset();
  HRESULT hr = IConvertor::Open(folder, name);
  if (FAILED(hr)) return hr;
  if (m_outputPaths.empty()) return E_FAIL;
  m_baseOutputName = m_outputPaths.front();
  m_outputPaths.clear();
  return S_OK;
}

void CJpgPassthruConvertor::Reset() {
  IConvertor::Reset();
  m_baseOutputName.clear();
}

HRESULT CJpgPassthruConvertor::SetPageRange(int first, int last) {
  m_firstPage = first;
  m_lastPage = last;
  if (m_baseOutputName.empty()) return E_FAIL;
  // A made name was free as the one file Open knew of; the pages are what
  // is written.
  NameOutputs(IsNameMade() ? FreeMadeName() : m_baseOutputName);
  return S_OK;
}

WStringList CJpgPassthruConvertor::OutputPathsOf(const WString& name) const {
  WStringList paths;
  if (!m_baseOutputName.empty()) {
    CImageConvert().BuildPageFileNames(m_firstPage, m_lastPage, name, paths);
  }
  return paths;
}

void CJpgPassthruConvertor::NameOutputs(const WString& name) {
  m_baseOutputName = name;
  m_outputPaths.clear();
  CImageConvert().BuildPageFileNames(m_firstPage, m_lastPage, name, m_outputPaths);
}

HRESULT CJpgPassthruConvertor::Convert(const ImageInfo*, std::uint32_t documentId) {
  if (m_lastPage < m_firstPage) return S_OK;
  // One target per page, or nothing is copied: a list from another range
  // would put pages under the wrong numbers.
  const std::int64_t pageCount = std::int64_t{m_lastPage} - m_firstPage + 1;
  if (static_cast<std::int64_t>(m_outputPaths.size()) != pageCount) return E_FAIL;
  const auto fail = [](DWORD error) {
    SetLastError(error);
    return HRESULT_FROM_WIN32(error);
  };
  // The pages' names are made from one, so they share its folder.
  const WString folder = FolderOfPath(m_outputPaths.front());
  if (folder.empty()) return E_FAIL;
  std::vector<PageMove> pages(m_outputPaths.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    PageMove& page = pages[i];
    page.target = m_outputPaths[i];
    if (FolderOfPath(page.target) != folder) return E_FAIL;
    if (const DWORD error = CheckTarget(page.target)) return fail(error);
    // The colour page as the download stored it, found before anything is
    // made.
    page.source = PageFileName(m_workFolder, documentId,
                               static_cast<int>(m_firstPage + static_cast<std::int64_t>(i)), kImageFormatColor);
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(NativePath(page.source), ec))) return fail(ERROR_FILE_NOT_FOUND);
    FileIdentity there;
    page.replacing = GetFileIdentityW(page.target.c_str(), there) != FALSE;
    const fs::file_status replaced = fs::status(NativePath(page.target), ec);
    page.lendMode = fs::is_regular_file(replaced);
    page.mode = static_cast<unsigned>(replaced.permissions()) & 07777u;
  }
  if (const DWORD error = PageSave(folder, std::move(pages)).Run()) return fail(error);
  return S_OK;
}

const char16_t* CJpgPassthruConvertor::GetExtension() const { return u".jpg"; }

void CImageConvert::BuildPageFileNames(int first, int last, const WString& base,
                                       WStringList& list) {
  const auto separator = base.rfind(kPathSeparator);
  const std::size_t nameStart = separator == WString::npos ? 0 : separator + 1;
  auto dot = base.rfind(u'.');
  // A "." in a folder name is no extension.
  if (dot == WString::npos || dot < nameStart) dot = base.size();
  // 64 bits, so that a range ending at the largest page number ends.
  for (std::int64_t page = first; page <= last; ++page) {
    WString name = base;
    name.insert(dot, FromAnsi(Format("-%d", static_cast<int>(page))));
    list.push_back(std::move(name));
  }
}

}  // namespace tallow
