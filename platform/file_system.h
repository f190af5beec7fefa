// Files and folders as the system's own code needs them: folder tests,
// creating one folder level, deleting files, access tests, creating a file,
// and listing a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/text.h"

namespace tallow {

// TRUE when |path| names an existing folder (a link to one counts).
BOOL PathIsDirectoryW(const char16_t* path);

// Creates one folder level; FALSE with the last error set when that fails,
// ERROR_ALREADY_EXISTS included.
BOOL CreateDirectoryW(const char16_t* path);

// Deletes a file or a link, never a folder (whatever a link points to stays).
BOOL DeleteFileW(const char16_t* path);

// The absolute path of the existing file or folder |path| with every link,
// "." and ".." resolved and no separator at its end; FALSE, |real| emptied,
// when there is no such file or folder.
BOOL GetRealPathW(WStringView path, WString& real);

// Access test of the C library: mode 0 existence, 2 write, 4 read, 6 both.
// 0 when granted, -1 otherwise.
inline constexpr int kAccessExists = 0;
inline constexpr int kAccessWrite = 2;
int AccessW(const char16_t* path, int mode);

// How CreateAndCloseFileW treats a file that already exists.
enum class FileCreation {
  kNew,          // fail with ERROR_FILE_EXISTS, the file untouched
  kAlways,       // truncate it
  kOpenOrCreate  // open it as it is
};

// Opens |path| for reading and writing, creating it when missing, and closes
// it at once. FALSE with the last error set on failure.
BOOL CreateAndCloseFileW(const char16_t* path, FileCreation how);

// Lists a folder's entries in the order the file system returns them, "."
// and ".." included:
//   FileFinder f;
//   if (f.FindFile(folder, u"*")) while (f.FindNextFile()) use(f.GetFileName());
class FileFinder {
 public:
  // Takes the entries of |folder| whose names match |pattern| ("*" any run,
  // "?" one unit, ASCII letters of either case alike). FALSE when the folder
  // cannot be read or nothing matches.
  BOOL FindFile(WStringView folder, WStringView pattern);
  // Moves to the next entry; FALSE when none is left.
  BOOL FindNextFile();
  void Close();

  // The current entry's name, without its folder.
  const WString& GetFileName() const;
  // TRUE for a folder; a link is never one, whatever it points to.
  BOOL IsDirectory() const;
  BOOL IsDots() const;

 private:
  struct Entry {
    WString name;
    bool directory;
  };
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
  const Entry* current_ = nullptr;
};

// A file made new and written: only a file made here is ever written, so
// that whatever fails, only what was made here is to be removed. Closed, not
// removed, with the object.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes |path| as a new, empty file for writing. FALSE with
  // ERROR_FILE_EXISTS when anything has the name already (a file, a folder,
  // a link, also one that leads nowhere); it is not touched.
  BOOL Create(const char16_t* path);
  // The permission bits of the file (those of a file it is to replace).
  BOOL SetPermissions(unsigned mode);
  BOOL Write(const void* data, std::size_t size);
  // Puts what was written on the disk.
  BOOL Flush();
  BOOL Close();

 private:
  int fd_ = -1;
};

// Gives the file (or link) |existing| the second name |newName|, which it
// then has as fully as its first. FALSE with ERROR_ALREADY_EXISTS when
// |newName| is taken (by anything), with ERROR_NOT_SUPPORTED where the file
// system has no second names (FAT, some network shares), or another error.
BOOL CreateHardLinkW(const char16_t* newName, const char16_t* existing);

// MoveFileExW: without MOVEFILE_REPLACE_EXISTING it fails with
// ERROR_ALREADY_EXISTS when |to| is taken; with it, whatever file |to| names
// is replaced in one step, so that the name always names one of the two.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags);

// Puts a folder's entries (names made, moved or removed) on the disk.
BOOL FlushFolderW(const char16_t* folder);

// What is under a name, the name itself and not where a link leads.
struct FileIdentity {
  bool exists = false;
  bool regular = false;    // a plain file
  bool directory = false;  // a folder
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
};
// FALSE, |id| emptied, when nothing has the name or it cannot be looked at;
// the last error tells which (ERROR_FILE_NOT_FOUND for nothing).
BOOL GetFileIdentityW(const char16_t* path, FileIdentity& id);
// Whether |a| and |b| are two names of one file.
bool IsSameFile(const FileIdentity& a, const FileIdentity& b);

// For the platform's own writers, on native paths: all of |size| bytes to
// |fd|, through short writes and signals; and a folder's names made lasting
// (fsync of the folder). Both false with errno set (EIO for a file that
// takes no more).
bool WriteAllTo(int fd, const void* data, std::size_t size);
bool SyncFolder(const std::string& folder);

// Writes |bytes| as the whole of the file |path| so that a crash at any
// moment leaves the old file or the new one whole: written beside it,
// flushed to the disk, then moved over it.
BOOL ReplaceFileDurablyW(const char16_t* path, std::string_view bytes);

// The whole content of the plain file |path|; FALSE when it cannot be read
// or is larger than |maxBytes| (ERROR_FILE_TOO_LARGE).
BOOL ReadWholeFileW(const char16_t* path, std::size_t maxBytes, std::string& bytes);

// Case-blind wildcard match of a file name, as FileFinder applies it.
bool MatchFileName(WStringView name, WStringView pattern);

}  // namespace tallow
