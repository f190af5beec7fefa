/*
 * Gives Windows-style file calls, returning BOOL with the last error set, on top of POSIX calls
 * that take UTF-16 paths converted by NativePath. FailWithErrno turns errno into that last error,
 * and NullPath refuses a null path before any system call. NewFile holds one descriptor: Create
 * must succeed before SetPermissions, Write, Flush and Close do anything. FileFinder reads a whole
 * listing in FindFile and hands it out one entry at a time through FindNextFile.
 * ReplaceFileDurablyW chains WriteAllTo, fsync, rename and SyncFolder.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/path.h"

namespace tallow {

namespace {

// Folds only ASCII capitals, so accented letters of either case stay different.
char16_t FoldCase(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Must run before anything else can change errno; it returns FALSE so that callers can write
// "return FailWithErrno();".
BOOL FailWithErrno() {
  SetLastError(Win32ErrorFromErrno(errno));
  return FALSE;
}

// An empty path is not caught here; it goes on to the system call, which sets its own error.
bool NullPath(const char16_t* path) {
  if (path) return false;
  SetLastError(ERROR_INVALID_PARAMETER);
  return true;
}

}  // namespace

BOOL PathIsDirectoryW(const char16_t* path) {
  // A null or empty path gives FALSE without setting the last error; stat follows links.
  if (!path || !*path) return FALSE;
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? TRUE : FALSE;
}

BOOL CreateDirectoryW(const char16_t* path) {
  if (NullPath(path)) return FALSE;
  // The 0777 is narrowed by the process umask; a taken name fails with EEXIST.
  if (::mkdir(NativePath(path).c_str(), 0777) != 0) return FailWithErrno();
  return TRUE;
}

BOOL DeleteFileW(const char16_t* path) {
  if (NullPath(path)) return FALSE;
  if (::unlink(NativePath(path).c_str()) != 0) return FailWithErrno();
  return TRUE;
}

BOOL GetRealPathW(WStringView path, WString& real) {
  real.clear();
  // A NUL would cut the native path short and name another file.
  if (path.empty() || path.find(u'\0') != WStringView::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With a null buffer, realpath allocates its result with malloc, which is why it is freed after
  // the copy below.
  char* resolved = ::realpath(NativePath(path).c_str(), nullptr);
  if (!resolved) return FailWithErrno();
  real = FromAnsi(resolved);
  std::free(resolved);
  return TRUE;
}

// A null path gives -1 and sets no error. F_OK is always asked, so mode 0 tests existence only;
// mode 6 asks W_OK and R_OK, and other bits are ignored.
int AccessW(const char16_t* path, int mode) {
  if (!path) return -1;
  int native = F_OK;
  if (mode & kAccessWrite) native |= W_OK;
  if (mode & 4) native |= R_OK;
  return ::access(NativePath(path).c_str(), native) == 0 ? 0 : -1;
}

BOOL CreateAndCloseFileW(const char16_t* path, FileCreation how) {
  if (NullPath(path)) return FALSE;
  // kOpenOrCreate adds no flag: O_CREAT alone opens an existing file untouched.
  int flags = O_RDWR | O_CREAT | O_CLOEXEC;
  if (how == FileCreation::kNew) flags |= O_EXCL;
  if (how == FileCreation::kAlways) flags |= O_TRUNC;
  int fd = ::open(NativePath(path).c_str(), flags, 0666);
  if (fd < 0) {
    // EEXIST arises only from O_EXCL, so only with kNew.
    if (errno == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    return FailWithErrno();
  }
  ::close(fd);
  return TRUE;
}

// ---- NewFile

NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
}

BOOL NewFile::Create(const char16_t* path) {
  if (NullPath(path)) return FALSE;
  // A second Create on an open object fails instead of dropping the first descriptor.
  if (fd_ >= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // O_EXCL fails on any name that is there, a link included, whatever it
  // leads to: nothing of anyone else's is opened.
  fd_ = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    if (errno == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    return FailWithErrno();
  }
  return TRUE;
}

BOOL NewFile::SetPermissions(unsigned mode) {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only permission, setuid, setgid and sticky bits pass; a st_mode of 0100644 becomes 0644.
  if (::fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) return FailWithErrno();
  return TRUE;
}

BOOL NewFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // WriteAllTo leaves errno set on failure, and FailWithErrno reads it.
  return WriteAllTo(fd_, data, size) ? TRUE : FailWithErrno();
}

BOOL NewFile::Flush() {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (::fsync(fd_) != 0) return FailWithErrno();
  return TRUE;
}

BOOL NewFile::Close() {
  // Closing twice, or closing an object never created, succeeds.
  if (fd_ < 0) return TRUE;
  const int fd = fd_;
  // Cleared before close, so the destructor never closes this descriptor again, even when close
  // fails.
  fd_ = -1;
  // A failed close may be the first word of a failed write (network shares).
  if (::close(fd) != 0 && errno != EINTR) return FailWithErrno();
  return TRUE;
}

// ---- names

BOOL CreateHardLinkW(const char16_t* newName, const char16_t* existing) {
  if (NullPath(newName) || NullPath(existing)) return FALSE;
  // A link is given the name itself, not what it leads to.
  if (::linkat(AT_FDCWD, NativePath(existing).c_str(), AT_FDCWD, NativePath(newName).c_str(), 0) == 0) {
    return TRUE;
  }
  // File systems without second names, and a file at its link limit (EMLINK), all give
  // ERROR_NOT_SUPPORTED, so one check covers them.
  switch (errno) {
    case EEXIST:
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    case EPERM:  // FAT, and files of others' where the system protects them
    case EOPNOTSUPP:
    case ENOSYS:
    case EMLINK:
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    default:
      return FailWithErrno();
  }
}

BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags) {
  if (NullPath(from) || NullPath(to)) return FALSE;
  const std::string source = NativePath(from);
  const std::string target = NativePath(to);
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    // rename puts the source in place of any existing target in one step.
    if (::rename(source.c_str(), target.c_str()) != 0) return FailWithErrno();
    return TRUE;
  }
  // RENAME_NOREPLACE makes the move itself refuse a taken name.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  if (errno == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // EINVAL or ENOSYS mean the flag or the call is not supported here; any other error is the
  // move's own.
  if (errno != EINVAL && errno != ENOSYS) return FailWithErrno();
  // A file system that cannot refuse a taken name in the move itself: the
  // name is looked at first.
  struct stat st;
  // lstat, so that a link leading nowhere also counts as a taken name.
  if (::lstat(target.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (::rename(source.c_str(), target.c_str()) != 0) return FailWithErrno();
  return TRUE;
}

bool WriteAllTo(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // A short write is not an error; the loop goes on with what is left. For example, with size 10
    // and a write of 4, the next pass writes 6 from p + 4.
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Zero bytes written with bytes left would loop forever, so it is reported as EIO.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncFolder(const std::string& folder) {
  // O_DIRECTORY makes anything other than a folder fail here.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // Saved so that the caller sees the error of fsync and not that of close.
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

BOOL FlushFolderW(const char16_t* folder) {
  if (NullPath(folder)) return FALSE;
  return SyncFolder(NativePath(folder)) ? TRUE : FailWithErrno();
}

BOOL GetFileIdentityW(const char16_t* path, FileIdentity& id) {
  // Reset first, so that on failure every field is false or zero.
  id = FileIdentity();
  if (NullPath(path)) return FALSE;
  struct stat st;
  if (::lstat(NativePath(path).c_str(), &st) != 0) return FailWithErrno();
  id.exists = true;
  id.regular = S_ISREG(st.st_mode);
  id.directory = S_ISDIR(st.st_mode);
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  id.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return TRUE;
}

bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
  // Two names that are both missing never count as one file, though their zero fields match.
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

BOOL ReplaceFileDurablyW(const char16_t* path, std::string_view bytes) {
  if (NullPath(path)) return FALSE;
  // The folder synced at the end is the target up to its last separator: "/d/a.cfg" gives "/d",
  // "/a.cfg" gives "/", and "a.cfg" gives ".".
  const std::string target = NativePath(path);
  // The temporary file sits in the target's folder, so the rename stays on one file system;
  // O_TRUNC empties any leftover ".tmp" file first.
  const std::string temporary = target + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FailWithErrno();
  bool ok = WriteAllTo(fd, bytes.data(), bytes.size());
  // Once ok is false, later steps are skipped, so error keeps the errno of the step that failed
  // first.
  int error = ok ? 0 : errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  // close always runs; its error counts only when nothing failed before it.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  // On any failure the temporary file is removed and the target is left as it was, because the
  // rename is the last step.
  if (!ok) {
    ::unlink(temporary.c_str());
    SetLastError(Win32ErrorFromErrno(error));
    return FALSE;
  }
  // The new name on the disk too.
  const auto slash = target.rfind(kPathSeparatorA);
  (void)SyncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash));
  return TRUE;
}

BOOL ReadWholeFileW(const char16_t* path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  if (NullPath(path)) return FALSE;
  // Never a FIFO or a device, which would block or never end.
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // O_NOFOLLOW makes a link fail, and O_NONBLOCK lets a FIFO open at once so that fstat can refuse
  // it.
  if (fd < 0) return FailWithErrno();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The size is checked before reading, so a file that is too large fails without being read; a
  // file of exactly maxBytes passes.
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    SetLastError(ERROR_FILE_TOO_LARGE);
    return FALSE;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      // Emptied so that a failure never hands back part of the file.
      bytes.clear();
      SetLastError(Win32ErrorFromErrno(error));
      return FALSE;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      ::close(fd);
      bytes.clear();
      SetLastError(ERROR_FILE_TOO_LARGE);
      return FALSE;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return TRUE;
}

bool MatchFileName(WStringView name, WStringView pattern) {
  // Iterative wildcard match with one back-track point for the last "*".
  std::size_t n = 0, p = 0, star = WStringView::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      // A star is first tried as matching nothing.
      star = p++;
      resume = n;
    } else if (star != WStringView::npos) {
      // On a mismatch after a star, the star takes one more unit of the name. For "ab.txt" against
      // "*.txt", 'a' and then 'b' fail against '.', resume reaches 2, and the rest matches.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Trailing stars match nothing, so "abc" matches "abc*".
  return p == pattern.size();
}

BOOL FileFinder::FindFile(WStringView folder, WStringView pattern) {
  // Any earlier listing is dropped first, so after a failed FindFile no entry is current.
  Close();
  std::string native = NativePath(folder);
  DIR* dir = ::opendir(native.c_str());
  if (!dir) return FailWithErrno();
  // The separator is added only to build the lstat paths below.
  if (native.empty() || native.back() != kPathSeparatorA) native += kPathSeparatorA;
  // The whole listing is taken at once, so that deleting entries while
  // walking it cannot disturb the walk.
  while (dirent* e = ::readdir(dir)) {
    WString name = FromAnsi(e->d_name);
    if (!MatchFileName(name, pattern)) continue;
    bool directory = e->d_type == DT_DIR;
    // Some file systems give no type; lstat then decides, so a link is never taken as a folder,
    // and an entry lstat cannot see counts as no folder.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      directory = ::lstat((native + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // entries_ grows only here, after Close has made current_ null, so no live pointer into it is
    // moved.
    entries_.push_back({std::move(name), directory});
  }
  ::closedir(dir);
  if (entries_.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

BOOL FileFinder::FindNextFile() {
  // Past the last entry current_ is reset, so the accessors report no entry.
  if (next_ >= entries_.size()) {
    current_ = nullptr;
    return FALSE;
  }
  // The pointer stays valid until the next Close or FindFile.
  current_ = &entries_[next_++];
  return TRUE;
}

void FileFinder::Close() {
  entries_.clear();
  next_ = 0;
  current_ = nullptr;
}

const WString& FileFinder::GetFileName() const {
  // Returned when no entry is current, so the reference is always valid.
  static const WString kNone;
  return current_ ? current_->name : kNone;
}

BOOL FileFinder::IsDirectory() const { return current_ && current_->directory ? TRUE : FALSE; }

BOOL FileFinder::IsDots() const {
  return current_ && (current_->name == u"." || current_->name == u"..") ? TRUE : FALSE;
}

}  // namespace tallow
