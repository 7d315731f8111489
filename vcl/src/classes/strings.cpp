// String lists.
#include "nimbhint/vcl/strings.h"

#include <algorithm>
#include "classes/classes_internal.h"

namespace vcl {

// Implements string-list operations once, in TStrings, on top of the Count, Get, Insert and Clear
// that a descendant supplies. TStringList supplies the storage, a vector, and checks an index
// before using it. Its modifying methods end in Changed, which fires OnChange, so a bulk operation
// such as AddStrings raises one notice for each string added.
const TClassInfo& TStrings::StaticClass() {
  static const TClassInfo info{"TStrings", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

const TClassInfo& TStringList::StaticClass() {
  static const TClassInfo info{"TStringList", &TStrings::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

int TStrings::Add(const std::string& s) {
  const int i = Count();
  Insert(i, s);
  return i;
}

void TStrings::AddStrings(const TStrings& other) {
  // Copy first: other may be this list.
  const std::vector<std::string> items = other.ToVector();
  for (const std::string& s : items) Add(s);
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (SameText(Get(i), s)) return i;
  return -1;
}

std::string TStrings::Text() const {
  std::string r;
  for (int i = 0, n = Count(); i < n; ++i) {
    r += Get(i);
    r += "\r\n";
  }
  return r;
}

void TStrings::SetText(const std::string& text) {
  Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      Add(text.substr(start));
      break;
    }
    Add(text.substr(start, end - start));
    start = end + 1;
    // CR LF is consumed as one break, a lone CR or LF as one each, so "a\r\nb" gives two strings
    // and "a\n\nb" gives three, the middle one empty. A final break adds no empty string, so the
    // output of Text reads back as the same list if no string contains a break.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> r;
  r.reserve(std::size_t(Count()));
  for (int i = 0, n = Count(); i < n; ++i) r.push_back(Get(i));
  return r;
}

void TStrings::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TStrings*>(source)) {
    if (other == this) return;
    const std::vector<std::string> items = other->ToVector();
    Clear();
    for (const std::string& s : items) Add(s);
    return;
  }
  TPersistent::Assign(source);
}

std::string TStringList::Get(int i) const {
  if (i < 0 || i >= Count()) detail::ListIndexError(i);
  return items_[std::size_t(i)];
}

void TStringList::Put(int i, const std::string& s) {
  if (i < 0 || i >= Count()) detail::ListIndexError(i);
  items_[std::size_t(i)] = s;
  Changed();
}

void TStringList::Insert(int i, const std::string& s) {
  // Count() itself is allowed here, unlike in Get, Put and Delete: it appends, which is how Add
  // works.
  if (i < 0 || i > Count()) detail::ListIndexError(i);
  items_.insert(items_.begin() + i, s);
  Changed();
}

void TStringList::Delete(int i) {
  if (i < 0 || i >= Count()) detail::ListIndexError(i);
  items_.erase(items_.begin() + i);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list raises no change notice.
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TStringList::Changed() {
  OnChange(this);
}

}  // namespace vcl
