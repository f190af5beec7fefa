/*
 * Turns UTF-16 paths and page numbers into UTF-8 file paths, gives exact bounded reads of a page
 * from a regular file or from memory, and writes bytes to a descriptor or to a hidden file that
 * takes its target's name only at the end. OutputFile needs Create, then TakeDescriptor with the
 * caller closing the descriptor, then Commit. Without a successful Commit, its destructor removes
 * the hidden file.
 */
#include "codec_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "contracts/codec_temp_names.h"
#include "utf.h"

namespace dumel {

namespace {

// The parent folder of |path|: "." when there is no slash, "/" for a name in the root, and "/a"
// for "/a/b.tif".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string Utf8Path(const char16_t* path, std::size_t maxUnits) {
  if (!path) return {};
  std::size_t units = 0;
  while (path[units] != u'\0') {
    // Exactly |maxUnits| units are accepted: with 3, "abc" stops at its NUL, while "abcd" reaches
    // units == 3 at 'd' and is refused.
    if (units++ >= maxUnits) return {};
  }
  return standin::ToUtf8(std::u16string_view(path, units));
}

std::string PageFilePath(const std::string& folder, std::uint32_t documentId, int page,
                         const char* extension) {
  char name[64];
  // Document 0xABCD, page 1, "jpg" gives "0000ABCD_1.jpg".
  std::snprintf(name, sizeof name, "%08X_%d.%s", static_cast<unsigned>(documentId), page,
                extension);
  std::string path = folder;
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + name;
}

// ---- page readers

InputFile::~InputFile() { Close(); }

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool InputFile::Open(const std::string& path) {
  Close();
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so fstat can refuse it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool InputFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
  // |offset| is checked first, so size_ - offset cannot wrap.
  if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (length > 0) {
    const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means the file ended before the size fstat reported.
    if (n <= 0) return false;  // the file shrank, or cannot be read
    out += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool MemoryReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
  // Same order of checks as InputFile::ReadAt, so the subtraction cannot wrap.
  if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
  if (length > 0) std::memcpy(buffer, bytes_.data() + offset, length);
  return true;
}

const PageReader* PageFiles::Open(int number, std::string& reason) {
  // Opening reuses file_, which closes the page returned by the previous call.
  if (!file_.Open(PageFilePath(folder_, documentId_, number, extension_))) {
    reason = "page file missing";
    return nullptr;
  }
  return &file_;
}

bool DescriptorOutput::Write(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // write may take only part of |size|, so the loop goes on until every byte is written.
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// ---- OutputFile

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  // Before a Commit the hidden file is the only thing written, so removing it leaves the target as
  // it was.
  if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

bool OutputFile::Create() {
  if (target_.empty() || target_.back() == '/') return false;
  struct stat st;
  // stat follows links, so a target that is a link is judged by the file it points to.
  const bool replacing = ::stat(target_.c_str(), &st) == 0;
  if (replacing) {
    if (S_ISDIR(st.st_mode)) return false;
    if (::access(target_.c_str(), W_OK) != 0) return false;
  }
  const std::string folder = FolderOf(target_);
  // Names the caller can know beforehand (see the contract), so that one
  // left by a process killed meanwhile is found again.
  for (std::uint32_t attempt = 0; attempt < CODEC_TEMP_NAME_TRIES; ++attempt) {
    char name[CODEC_TEMP_NAME_SIZE];
    CodecTempName(target_.c_str(), attempt, name);
    std::string candidate = folder + "/" + name;
    // New names only, whatever has the name (a link too), and the usual
    // mode for a new file (the umask applies).
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // A replaced file keeps its permissions.
      if (replacing) ::fchmod(fd, st.st_mode & 07777);
      fd_ = fd;
      temporary_ = std::move(candidate);
      return true;
    }
    // Only a name already in use moves on to the next attempt; any other error ends Create.
    if (errno != EEXIST) return false;
  }
  return false;
}

int OutputFile::TakeDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool OutputFile::Commit() {
  // fd_ >= 0 means the descriptor was never taken, so the file may still be open for writing.
  if (temporary_.empty() || committed_ || fd_ >= 0) return false;
  // On the disk before it takes the name: a crash must not leave an empty
  // file where the old one was.
  const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) return false;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  // Set only after the rename, so the destructor no longer unlinks the temporary name.
  committed_ = true;
  // The folder is synced so that the rename itself survives a crash; a failure here is not
  // reported, because the file already has its name.
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void ReverseBits(std::uint8_t* data, std::size_t length) {
  // Built once on the first call, for example 0x01 gives 0x80 and 0x0F gives 0xF0.
  static const auto kTable = [] {
    struct Table {
      std::uint8_t v[256];
    } t{};
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
      t.v[i] = static_cast<std::uint8_t>(r);
    }
    return t;
  }();
  for (std::size_t i = 0; i < length; ++i) data[i] = kTable.v[data[i]];
}

}  // namespace dumel
