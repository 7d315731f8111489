// The open dialogs: folder browsing, filters, the file name, and for pictures a preview.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include "dialogs/dialogs_internal.h"
#include "stdctrls/stdctrls_internal.h"

namespace vcl {

using namespace stdctrls_detail;
using namespace dialogs_detail;
namespace fs = std::filesystem;

namespace {

// Pictures larger than this are not read for the preview.
constexpr std::uintmax_t kMaxPreviewFileBytes = std::uintmax_t(256) << 20;

// One row of the filter list. The rows are added in the order of the parsed entries, so a row
// number is also the index of its entry.
struct FilterEntry {
  std::string description;
  std::vector<std::string> masks;
};

std::vector<std::string> SplitMasks(const std::string& text) {
  std::vector<std::string> masks;
  std::size_t start = 0;
  // Running up to and including the text's size takes in the piece after the last semicolon. When
  // no further semicolon is found, end becomes the size and start moves past it, which ends the
  // loop. "*.bmp; *.ico;" gives "*.bmp" and "*.ico", the empty last piece being dropped.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    if (std::string m = Trim(text.substr(start, end - start)); !m.empty()) masks.push_back(m);
    start = end + 1;
  }
  // Blank text means every file, so the result has at least one mask.
  if (masks.empty()) masks.push_back("*");
  return masks;
}

// "Description|masks|Description|masks"; a description without masks is left out.
std::vector<FilterEntry> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Empty parts are kept, unlike in SplitMasks, because descriptions and masks are told apart by
  // position alone. The second test keeps an empty filter from yielding one empty part.
  while (start <= filter.size() && !filter.empty()) {
    const std::size_t end = std::min(filter.find('|', start), filter.size());
    parts.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<FilterEntry> entries;
  // Takes complete pairs: "Text|*.txt|All" has three parts and gives one entry.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    entries.push_back({parts[i], SplitMasks(parts[i + 1])});
  return entries;
}

// The cast is needed because tolower is undefined for negative values, which bytes above 127 have
// where char is signed.
char Lower(char c) {
  return char(std::tolower(static_cast<unsigned char>(c)));
}

// '*' any run, '?' one character; letters match in either case. Linear backtracking to the last
// star, so no pattern takes more than length(pattern) * length(name) steps.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // By the old convention this means all files. Matched literally, it would miss names without a
  // dot, such as "Makefile".
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // A star first stands for nothing. Its place and the current place in the name are
      // remembered for the retry below.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes in one more character and matching resumes after it. For
      // "*.bmp" and "a.b.bmp" the try at the first dot fails at "m", and the star grows until it
      // covers "a.b".
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so only stars may be left in the pattern: "a?" does not match "a".
  return p == pattern.size();
}

bool MatchesAny(const std::vector<std::string>& masks, const std::string& name) {
  return std::any_of(masks.begin(), masks.end(),
                     [&](const std::string& m) { return WildcardMatch(m, name); });
}

bool NameLess(const std::string& a, const std::string& b) {
  const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                 [](char x, char y) { return Lower(x) < Lower(y); });
  const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                    [](char x, char y) { return Lower(x) < Lower(y); });
  // Names that are equal apart from case are ordered by their exact bytes, so "README" comes
  // before "Readme" and the order does not depend on how the folder was read.
  return less || (!greater && a < b);
}

struct Entry {
  std::string name;  // ".." for the parent folder
  bool folder = false;
};

// The parent, the sub-folders and the files matching the masks, each group sorted; names starting
// with a dot are hidden. A folder that cannot be read lists only its parent.
std::vector<Entry> ListFolder(const fs::path& dir, const std::vector<std::string>& masks) {
  std::vector<Entry> folders, files;
  std::error_code ec;
  // The error code forms are used so that a failure ends the loop without an exception. If reading
  // breaks off midway, the entries found so far are still listed.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // Kept apart from ec, so that one entry whose kind cannot be determined does not end the
    // listing; it is then treated as a file.
    std::error_code kindError;
    if (it->is_directory(kindError))
      folders.push_back({name, true});
    else if (MatchesAny(masks, name))
      files.push_back({name, false});
  }
  auto byName = [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  std::vector<Entry> all;
  // A root has no relative part and therefore gets no parent entry, while "/home" does.
  if (dir.has_relative_path()) all.push_back({"..", true});
  all.insert(all.end(), folders.begin(), folders.end());
  all.insert(all.end(), files.begin(), files.end());
  return all;
}

// Gives a folder one spelling: absolute, without dots and without a trailing separator, so
// "/a/b/../c/" becomes "/a/c". Execute relies on this when it takes the parent path, since the
// parent of "/a/c/" would be "/a/c" again. This works on the text and does not resolve links. If
// no absolute path can be made, the path is used as given.
fs::path Normal(const fs::path& p) {
  std::error_code ec;
  fs::path a = p.is_absolute() ? p : fs::absolute(p, ec);
  if (ec) a = p;
  a = a.lexically_normal();
  // The second test leaves a root such as "/" alone, whose separator is the whole path.
  if (!a.has_filename() && a.has_relative_path()) a = a.parent_path();
  return a;
}

// A missing path or one that cannot be examined counts as no folder, without an exception.
bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

const TClassInfo& TOpenDialog::StaticClass() {
  static const TClassInfo info = [] {
    std::vector<TPropInfo> props{
        StrProp("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName),
        StrProp("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter),
        WithDefault(IntProp("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex), 1),
        StrProp("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir),
        StrProp("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle),
    };
    return MakeClassInfo(
        "TOpenDialog", &TCommonDialog::StaticClass(),
        [](TComponent* owner) -> TComponent* { return new TOpenDialog(owner); }, std::move(props));
  }();
  return info;
}

const TClassInfo& TOpenPictureDialog::StaticClass() {
  static const TClassInfo info = [] {
    // The picture filter is the default: only another one is worth storing.
    TPropInfo filter =
        StoredWhen(StrProp("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter),
                   [](TObject* o) { return static_cast<TOpenDialog*>(o)->Filter() != GraphicFilter(); });
    return MakeClassInfo("TOpenPictureDialog", &TOpenDialog::StaticClass(),
                         [](TComponent* owner) -> TComponent* { return new TOpenPictureDialog(owner); },
                         {filter});
  }();
  return info;
}

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner) {}

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner) : TOpenDialog(owner) {
  // Set at construction to the same value the stored test above compares with, so an untouched
  // dialog does not store its filter.
  SetFilter(GraphicFilter());
}

// The state of the browsing is folder, masks and entries, shared by the lambdas below: enter
// changes the folder, refresh rebuilds entries and the list from it, and OnAccept decides whether
// OK opens something or confirms. The fields fileName_ and filterIndex_ are written only after the
// form was confirmed.
bool TOpenDialog::Execute() {
  const bool withPreview = HasPreview();
  const int width = withPreview ? 520 : 420, height = 308;
  DialogFormPtr form = MakeDialogForm(*this, title_.empty() ? std::string("Open") : title_, width, height);
  TDialogForm& f = *form;
  f.OkButton()->SetCaption("Open");
  f.AddLabel("FolderLabel", &f, 8, 12, 54, "Look in:");
  auto* folderEdit = f.Add<TEdit>("FolderEdit", &f, 64, 8, 256, 21);
  auto* fileList = f.Add<TListBox>("FileList", &f, 8, 36, 312, 186);
  f.AddLabel("FileNameLabel", &f, 8, 234, 78, "File name:");
  auto* nameEdit = f.Add<TEdit>("FileNameEdit", &f, 88, 230, 232, 21);
  f.AddLabel("FilterLabel", &f, 8, 260, 78, "Files of type:");
  auto* filterList = f.Add<TListBox>("FilterList", &f, 88, 256, 232, 43);
  f.PlaceButtons(width - 83, 230, 0, 6);

  TImage* preview = nullptr;
  TLabel* note = nullptr;
  // Design coordinates inside the group box. Add scales them for the first placement; showPreview
  // has to scale them itself, as it calls SetBounds directly.
  const TRect previewArea{10, 18, 170, 182};
  if (withPreview) {
    auto* group = f.Add<TGroupBox>("PreviewGroup", &f, 332, 30, 180, 192);
    group->SetCaption("Preview");
    preview = f.Add<TImage>("Preview", group, previewArea.Left, previewArea.Top, previewArea.Width(),
                            previewArea.Height());
    note = f.AddLabel("PreviewNote", group, previewArea.Left, 92, previewArea.Width(), "(no preview)");
    note->SetTransparent(true);
    note->Hide();
  }

  const std::vector<FilterEntry> filters = ParseFilter(filter_);
  for (const FilterEntry& e : filters) filterList->Items().Add(e.description);
  std::vector<std::string> masks{"*"};
  if (!filters.empty()) {
    // FilterIndex counts from 1. A value out of range, such as 0 or 5 with three filters, selects
    // the first.
    const int i = (filterIndex_ >= 1 && filterIndex_ <= int(filters.size())) ? filterIndex_ - 1 : 0;
    masks = filters[std::size_t(i)].masks;
    filterList->SetItemIndex(i);
  }

  fs::path folder;
  // The start folder is the first that exists of InitialDir, the folder of FileName and the
  // current directory, with "/" as the last resort. A file name without a folder has an empty
  // parent path, which IsFolder refuses.
  if (!initialDir_.empty() && IsFolder(initialDir_)) folder = Normal(initialDir_);
  if (folder.empty() && !fileName_.empty() && IsFolder(fs::path(fileName_).parent_path()))
    folder = Normal(fs::path(fileName_).parent_path());
  if (folder.empty()) {
    std::error_code ec;
    folder = fs::current_path(ec);
    if (ec || folder.empty()) folder = "/";
    folder = Normal(folder);
  }
  if (!fileName_.empty()) nameEdit->SetText(fs::path(fileName_).filename().string());

  std::vector<Entry> entries;
  auto refresh = [&] {
    entries = ListFolder(folder, masks);
    std::vector<std::string> shown;
    shown.reserve(entries.size());
    // The brackets mark folders in the list alone. The plain names stay in entries, at the same
    // index as their row, which is what selected relies on.
    for (const Entry& e : entries) shown.push_back(e.folder ? "[" + e.name + "]" : e.name);
    TStringList items;
    for (std::string& s : shown) items.Add(s);
    fileList->SetItemIndex(-1);
    fileList->Items().Assign(&items);
    fileList->SetTopIndex(0);
    // OnAccept takes any difference between this text and the folder as a typed folder, so it must
    // be rewritten whenever the folder changes.
    folderEdit->SetText(folder.string());
  };
  auto enter = [&](const fs::path& p) {
    // Not being a folder changes nothing and returns false, which lets callers try a name as a
    // folder first.
    if (!IsFolder(p)) return false;
    folder = Normal(p);
    refresh();
    return true;
  };
  auto entryPath = [&](const Entry& e) { return e.name == ".." ? folder.parent_path() : folder / e.name; };
  auto selected = [&]() -> const Entry* {
    const int i = fileList->ItemIndex();
    // The pointer leads into entries and is invalid after the next refresh. Callers that open a
    // folder build its path before enter replaces the entries.
    return i >= 0 && i < int(entries.size()) ? &entries[std::size_t(i)] : nullptr;
  };
  auto resolve = [&](const std::string& name) {
    const fs::path p(name);
    return Normal(p.is_absolute() ? p : folder / p);
  };

  // The preview fits the picture into its area, keeping its proportions; a file that does not
  // load shows the note instead and raises nothing.
  auto showPreview = [&](const fs::path& p) {
    if (!preview) return;
    std::error_code ec;
    const bool isFile = !p.empty() && fs::is_regular_file(p, ec);
    bool loaded = false;
    // The size is checked before the file is opened for loading. A file whose size cannot be read
    // is treated like one that does not load.
    if (isFile && fs::file_size(p, ec) <= kMaxPreviewFileBytes && !ec) {
      try {
        preview->Picture().LoadFromFile(p.string());
        loaded = preview->Picture().Graphic() && !preview->Picture().Graphic()->Empty();
      } catch (const std::exception&) {
        loaded = false;
      }
    }
    if (!loaded) {
      preview->Picture().SetGraphic(nullptr);
      // The note is for a file that exists but cannot be shown; an empty or half-typed name just
      // leaves the area blank.
      note->SetVisible(isFile);
      return;
    }
    note->Hide();
    const int gw = preview->Picture().Width(), gh = preview->Picture().Height();
    const TRect area{ScreenPixels(previewArea.Left), ScreenPixels(previewArea.Top),
                     ScreenPixels(previewArea.Right), ScreenPixels(previewArea.Bottom)};
    const int aw = area.Width(), ah = area.Height();
    int w = gw, h = gh;
    if (gw > aw || gh > ah) {
      // Cross-multiplying compares the proportions without rounding, in 64 bits so that large
      // pictures do not overflow. In an unscaled area of 160 by 164, a 400 by 200 picture gives
      // 65600 against 32000, so the width limits it and it becomes 160 by 80. The minimum of 1
      // keeps a very flat or narrow picture from vanishing.
      if (std::int64_t(gw) * ah > std::int64_t(gh) * aw) {
        w = aw;
        h = std::max(1, int(std::int64_t(gh) * aw / gw));
      } else {
        h = ah;
        w = std::max(1, int(std::int64_t(gw) * ah / gh));
      }
    }
    // A picture that fits keeps its own size without stretching. Either way it is centred: 80 high
    // in 164 leaves 42 above.
    preview->SetStretch(w != gw || h != gh);
    preview->SetBounds(area.Left + (aw - w) / 2, area.Top + (ah - h) / 2, w, h);
  };

  fileList->OnClick = TNotifyEvent([&](TObject*) {
    if (const Entry* e = selected(); e && !e->folder) nameEdit->SetText(e->name);
  });
  fileList->OnDblClick = TNotifyEvent([&](TObject*) {
    const Entry* e = selected();
    if (!e) return;
    if (e->folder)
      enter(entryPath(*e));
    else
      f.OkButton()->Click();
  });
  filterList->OnClick = TNotifyEvent([&](TObject*) {
    const int i = filterList->ItemIndex();
    if (i < 0 || i >= int(filters.size())) return;
    masks = filters[std::size_t(i)].masks;
    refresh();
  });
  // Covers typing as well as a click in the list, since that click writes the name here.
  nameEdit->OnChange = TNotifyEvent([&](TObject*) {
    const std::string name = Trim(nameEdit->Text());
    showPreview(name.empty() ? fs::path() : resolve(name));
  });

  fs::path chosen;
  f.OnAccept = [&] {
    // A folder typed into the folder box, a folder selected in the list while it has the focus,
    // a folder name or a mask typed as the file name: each is opened, nothing is confirmed.
    const std::string typedFolder = Trim(folderEdit->Text());
    // An emptied box resolves to the current folder and so gets its text back through refresh. A
    // folder that does not exist restores the text here.
    if (typedFolder != folder.string()) {
      if (!enter(resolve(typedFolder))) folderEdit->SetText(folder.string());
      return false;
    }
    const Entry* e = selected();
    // The focus decides: with the cursor in the name box, a folder still selected in the list must
    // not win over the typed name.
    if (f.ActiveControl() == fileList && e && e->folder) {
      enter(entryPath(*e));
      return false;
    }
    const std::string name = Trim(nameEdit->Text());
    if (name.empty()) {
      if (e && e->folder) enter(entryPath(*e));
      return false;
    }
    if (name.find_first_of("*?") != std::string::npos) {
      // A typed mask replaces the filter's masks until a row of the filter list is clicked. The
      // selected row itself does not change.
      masks = SplitMasks(name);
      refresh();
      return false;
    }
    const fs::path p = resolve(name);
    // Tried as a folder before looking for a file, so ".." typed in "/home/docs" opens "/home".
    // The box is then cleared, or the next OK would apply the same name inside the new folder.
    if (enter(p)) {
      nameEdit->SetText("");
      return false;
    }
    std::error_code ec;
    // A path that cannot be examined counts as not found and gets the message below.
    if (fs::exists(p, ec)) {
      chosen = p;
      return true;
    }
    MessageBox(p.string() + "\nFile not found.\nCheck the file name and try again.", f.Caption(), MB_OK);
    return false;
  };

  refresh();
  // The initial name was set before its change handler was attached, so its preview has to be
  // asked for here.
  showPreview(nameEdit->Text().empty() ? fs::path() : resolve(Trim(nameEdit->Text())));
  f.SetActiveControl(nameEdit);
  if (!f.Run()) return false;
  fileName_ = chosen.string();
  // Back to counting from 1, so row 2 is stored as 3. Without filters the property keeps its
  // value.
  if (!filters.empty() && filterList->ItemIndex() >= 0) filterIndex_ = filterList->ItemIndex() + 1;
  return true;
}

}  // namespace vcl
