/*
 * Turns an XML configuration into StoreData, an <mfp> root holding <box> elements that each hold
 * <doc> elements, and keeps it behind a mutex for concurrent readers. Parser checks one node's
 * attributes at a time: absent attributes leave the caller's preset defaults in place, and the
 * first bad value stops the whole parse with a message in the caller's error string. SampleStore
 * runs the same parser over a built-in configuration. Store's accessors lock mutex_ and return
 * copies, so callers never hold references into data_.
 */
#include "store.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "wire.h"

namespace tallow::mfpsim {
namespace {

// The built-in store, written in the configuration language so that it is
// also an example of it.
constexpr const char* kSampleConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<mfp name="Sim MFP" rootname="Front office">
  <box id="1" name="Scans">
    <doc id="ABCD" name="Scan 1" timestamp="2026/12/09 08:46:40" pages="3" color="1"/>
    <doc id="1A2B" name="Contract" timestamp="2026/12/09 09:12:05" pages="5" color="0"/>
    <doc id="FF" name="Photo" timestamp="2026/12/10 14:03:59" pages="1" color="1"
         width="2480" height="3508" dpi="300"/>
  </box>
  <box id="2" name="Finance" password="1234">
    <doc id="2001" name="Invoice 2026-117" timestamp="2026/11/30 17:45:00" pages="2" color="0"
         width="2480" height="3508" dpi="300"/>
    <doc id="2002" name="Receipt" timestamp="2026/12/01 08:00:12" pages="1" color="1"
         width="1165" height="1654" dpi="200"/>
  </box>
  <box id="3" name="Empty"/>
  <box id="10" name="Department archive">
    <doc id="3001" name="Minutes of the annual meeting" timestamp="2026/10/02 11:30:00"
         pages="12" color="0"/>
  </box>
</mfp>
)";

// Every check returns true on success and on an absent attribute, and false after filling |error|
// through Fail, so callers chain checks with || and return at the first false.
struct Parser {
  std::string& error;

  // Builds messages such as `<doc> id="ABCD": duplicate document id`, quoting the raw id text. It
  // always returns false, so a check can end with `return Fail(...)`.
  bool Fail(const pugi::xml_node& node, const std::string& what) {
    error = "<" + std::string(node.name()) + ">";
    if (pugi::xml_attribute id = node.attribute("id")) error += " id=\"" + std::string(id.value()) + "\"";
    error += ": " + what;
    return false;
  }

  // Rejects the first attribute whose name is not in |known|, which catches misspelt attribute
  // names.
  bool CheckAttributes(const pugi::xml_node& node, std::initializer_list<const char*> known) {
    for (pugi::xml_attribute a : node.attributes()) {
      bool ok = std::any_of(known.begin(), known.end(),
                            [&](const char* k) { return std::strcmp(k, a.name()) == 0; });
      if (!ok) return Fail(node, "unknown attribute \"" + std::string(a.name()) + "\"");
    }
    return true;
  }

  bool Hex(const pugi::xml_node& node, const char* name, std::uint32_t& out) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return true;
    std::string_view v = a.value();
    // The "0x" prefix is removed only when something follows it, so "0x" alone reaches ParseId
    // unchanged.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
    std::optional<std::uint32_t> id = ParseId(v);
    if (!id) return Fail(node, std::string(name) + " must be 1 to 8 hexadecimal digits");
    out = *id;
    return true;
  }

  // Both bounds are inclusive: pages may be 0 up to kMaxPages.
  bool Int(const pugi::xml_node& node, const char* name, int lo, int hi, int& out) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return true;
    std::optional<std::int32_t> n = ParseNumber(a.value());
    if (!n || *n < lo || *n > hi) {
      return Fail(node, std::string(name) + " must be a decimal number from " + std::to_string(lo) +
                            " to " + std::to_string(hi));
    }
    out = *n;
    return true;
  }

  // The "coding" attribute, which must suit the document's colour.
  bool Coding(const pugi::xml_node& node, bool color, PageCoding& out) {
    pugi::xml_attribute a = node.attribute("coding");
    if (!a) return true;
    struct Name {
      const char* text;
      PageCoding coding;
      bool color;
    };
    // Each coding name is paired with the colour it requires. "standard" is handled before the
    // table because it suits both colours, so coding="raw-rgb" with color="1" fails here.
    constexpr Name kNames[] = {
        {"progressive", PageCoding::kProgressive, true},
        {"progressive-cmyk", PageCoding::kProgressiveCmyk, true},
        {"deflate-rgb", PageCoding::kDeflateRgb, false},
        {"raw-rgb", PageCoding::kRawRgb, false},
    };
    const std::string_view value = a.value();
    if (value == "standard") {
      out = PageCoding::kStandard;
      return true;
    }
    for (const Name& n : kNames) {
      if (value != n.text) continue;
      if (n.color != color) {
        return Fail(node, "coding \"" + std::string(value) + "\" is for " +
                              (n.color ? "colour" : "black-and-white") + " documents");
      }
      out = n.coding;
      return true;
    }
    return Fail(node,
                "coding must be standard, progressive, progressive-cmyk, deflate-rgb or raw-rgb");
  }

  bool Text(const pugi::xml_node& node, const char* name, std::string& out) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return true;
    if (std::strlen(a.value()) > kMaxText) return Fail(node, std::string(name) + " is too long");
    out = a.value();
    return true;
  }
};

}  // namespace

// Comments, text and other non-element children are skipped. Only elements are checked.
std::optional<StoreData> ParseStoreConfig(std::string_view xml, std::string& error) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    error = std::string("not well-formed XML at byte ") + std::to_string(parsed.offset) + ": " +
            parsed.description();
    return std::nullopt;
  }
  Parser p{error};
  pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), "mfp") != 0) {
    error = "the root element must be <mfp>";
    return std::nullopt;
  }
  StoreData data;
  if (!p.CheckAttributes(root, {"name", "rootname"}) || !p.Text(root, "name", data.name)) {
    return std::nullopt;
  }
  // rootname is assigned only when present, so an absent attribute leaves data.rootname at its
  // default.
  if (root.attribute("rootname")) {
    std::string text;
    if (!p.Text(root, "rootname", text)) return std::nullopt;
    data.rootname = text;
  }

  // Both sets detect duplicates. docIds spans every box, so document ids are unique over the whole
  // store.
  std::set<std::uint32_t> boxIds, docIds;
  std::size_t docCount = 0;
  for (pugi::xml_node boxNode : root.children()) {
    if (boxNode.type() != pugi::node_element) continue;
    if (std::strcmp(boxNode.name(), "box") != 0) {
      p.Fail(boxNode, "unknown element (expected <box>)");
      return std::nullopt;
    }
    if (data.boxes.size() >= kMaxBoxes) {
      p.Fail(boxNode, "more than " + std::to_string(kMaxBoxes) + " boxes");
      return std::nullopt;
    }
    Box box;
    // The default id is the box's 1-based position, set before Hex may replace it. A second box
    // with no id gets 2 and fails as a duplicate if an earlier box declared id 2.
    box.id = static_cast<std::uint32_t>(data.boxes.size() + 1);
    if (!p.CheckAttributes(boxNode, {"id", "name", "attribute", "password"}) ||
        !p.Hex(boxNode, "id", box.id) || !p.Hex(boxNode, "attribute", box.attribute) ||
        !p.Text(boxNode, "password", box.password)) {
      return std::nullopt;
    }
    // The default name is built after the id is final, so `<box id="A"/>` is named from the parsed
    // id.
    box.name = "Box " + std::to_string(box.id);
    if (!p.Text(boxNode, "name", box.name)) return std::nullopt;
    if (box.id == 0) {
      p.Fail(boxNode, "box id 0 is the MFP itself");
      return std::nullopt;
    }
    if (!boxIds.insert(box.id).second) {
      p.Fail(boxNode, "duplicate box id");
      return std::nullopt;
    }
    // A password sets kProtectedBit even when the attribute value lacks it, and Box::IsProtected
    // is what Documents checks.
    if (!box.password.empty()) box.attribute |= kProtectedBit;

    for (pugi::xml_node docNode : boxNode.children()) {
      if (docNode.type() != pugi::node_element) continue;
      if (std::strcmp(docNode.name(), "doc") != 0) {
        p.Fail(docNode, "unknown element (expected <doc>)");
        return std::nullopt;
      }
      // docCount runs over all boxes, so kMaxDocs limits the whole store, not each box.
      if (++docCount > kMaxDocs) {
        p.Fail(docNode, "more than " + std::to_string(kMaxDocs) + " documents");
        return std::nullopt;
      }
      Doc d;
      d.boxId = box.id;
      // Default document ids come from the running count: the third document overall gets 0x1003
      // unless it declares an id.
      d.id = static_cast<std::uint32_t>(0x1000 + docCount);
      d.name = "Scan " + std::to_string(box.docs.size() + 1);
      int color = 1;
      // Order matters here: color is parsed before Coding so Coding can check it against the
      // coding's required colour, and color defaults to 1 when absent.
      if (!p.CheckAttributes(docNode, {"id", "name", "timestamp", "pages", "color", "width",
                                       "height", "dpi", "attribute", "coding"}) ||
          !p.Hex(docNode, "id", d.id) || !p.Text(docNode, "name", d.name) ||
          !p.Text(docNode, "timestamp", d.timestamp) ||
          !p.Int(docNode, "pages", 0, kMaxPages, d.pages) ||
          !p.Int(docNode, "color", 0, 1, color) || !p.Coding(docNode, color == 1, d.coding)) {
        return std::nullopt;
      }
      // The size limits depend on the coding, so width and height are read only after coding is
      // known. Hostile codings may declare up to kMaxDeclaredPixels a side instead of kMaxPixels.
      const int side = d.coding == PageCoding::kStandard ? kMaxPixels : kMaxDeclaredPixels;
      if (!p.Int(docNode, "width", 1, side, d.width) ||
          !p.Int(docNode, "height", 1, side, d.height) ||
          !p.Int(docNode, "dpi", 1, kMaxDpi, d.dpi) ||
          !p.Hex(docNode, "attribute", d.attribute)) {
        return std::nullopt;
      }
      d.color = color == 1;
      if (d.id == 0) {
        p.Fail(docNode, "document id 0 means no document");
        return std::nullopt;
      }
      if (!docIds.insert(d.id).second) {
        p.Fail(docNode, "duplicate document id (ids are unique over all boxes)");
        return std::nullopt;
      }
      box.docs.push_back(std::move(d));
    }
    data.boxes.push_back(std::move(box));
  }
  return data;
}

// Any parse failure aborts rather than returning an empty store.
StoreData SampleStore() {
  std::string error;
  std::optional<StoreData> data = ParseStoreConfig(kSampleConfig, error);
  // The sample is fixed text: failing here is a bug in this file.
  if (!data) std::abort();
  return std::move(*data);
}

std::string Store::Name() const {
  std::lock_guard lock(mutex_);
  return data_.name;
}

std::optional<std::string> Store::RootName() const {
  std::lock_guard lock(mutex_);
  return data_.rootname;
}

// The copies leave docs empty, so listing boxes never copies their documents.
std::vector<Box> Store::Boxes() const {
  std::lock_guard lock(mutex_);
  std::vector<Box> out;
  out.reserve(data_.boxes.size());
  for (const Box& b : data_.boxes) {
    Box copy;
    copy.id = b.id;
    copy.name = b.name;
    copy.attribute = b.attribute;
    copy.password = b.password;
    out.push_back(std::move(copy));
  }
  return out;
}

ListResult Store::Documents(std::uint32_t boxId, const std::optional<std::string>& password,
                            std::string& boxName, std::vector<Doc>& docs) const {
  std::lock_guard lock(mutex_);
  for (const Box& b : data_.boxes) {
    if (b.id != boxId) continue;
    // A protected box needs a password equal to its own. A missing password fails the same way as
    // a wrong one, while an id matching no box gives kUnknownBox.
    if (b.IsProtected() && (!password || *password != b.password)) return ListResult::kAuthFailed;
    boxName = b.name;
    docs = b.docs;
    return ListResult::kOk;
  }
  return ListResult::kUnknownBox;
}

std::optional<Doc> Store::FindDoc(std::uint32_t docId) const {
  std::lock_guard lock(mutex_);
  for (const Box& b : data_.boxes) {
    for (const Doc& d : b.docs) {
      if (d.id == docId) return d;
    }
  }
  return std::nullopt;
}

// Ids are unique across boxes, so at most one document is removed. The return value is false when
// no box holds |docId|.
bool Store::Delete(std::uint32_t docId) {
  std::lock_guard lock(mutex_);
  for (Box& b : data_.boxes) {
    auto it = std::find_if(b.docs.begin(), b.docs.end(), [&](const Doc& d) { return d.id == docId; });
    if (it != b.docs.end()) {
      b.docs.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace tallow::mfpsim
