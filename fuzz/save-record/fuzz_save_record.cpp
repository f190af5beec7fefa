// Any bytes as a save record found at start-up: reading never fails badly,
// and a record it takes names only what a save makes: one absolute folder,
// the save's hidden names in their forms, and plain names in that folder,
// each name once. Written again, it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/save_record.h"

namespace {

using tallow::SaveRecord;
using tallow::WString;

// Far larger than any record a save writes.
constexpr std::size_t kMaxInput = 256 * 1024;

void Check(bool holds) {
  if (!holds) std::abort();
}

bool IsPlainName(const WString& name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == WString::npos &&
         name.find(u'\0') == WString::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SaveRecord record;
  if (!tallow::ParseSaveRecord(text, record)) return 0;

  Check(!record.folder.empty() && record.folder.front() == u'/');
  std::set<WString> names;
  for (const WString& name : record.temporaries) {
    Check(tallow::IsCodecTemporaryName(name) && IsPlainName(name));
    Check(names.insert(name).second);
  }
  for (const SaveRecord::Page& page : record.pages) {
    Check(IsPlainName(page.target) && names.insert(page.target).second);
    Check(tallow::IsStagedPageName(page.staged) && IsPlainName(page.staged) && names.insert(page.staged).second);
    if (!page.kept.empty()) {
      Check(tallow::IsKeptFileName(page.kept) && IsPlainName(page.kept) && names.insert(page.kept).second);
    }
    Check(!page.copy.known || (page.copy.nanoseconds >= 0 && page.copy.nanoseconds < 1000000000));
  }

  const std::string again = tallow::FormatSaveRecord(record);
  SaveRecord reread;
  Check(tallow::ParseSaveRecord(again, reread));
  Check(tallow::FormatSaveRecord(reread) == again);
  return 0;
}
