// The picture, which holds any graphic and loads it by file extension or stored class, and the
// list of graphic formats.
#include "nimbhint/vcl/pictures.h"
#include "graphics/graphic_files.h"

namespace vcl {

using namespace graphic_files;

// ---------------------------------------------------------------------------------------------
// TPicture

namespace {

// Makes an empty graphic of exactly the given class. Classes are compared by the address of their
// class info, so a class derived from TBitmap is refused like an unknown one, and nil is named as
// such in the message.
std::unique_ptr<TGraphic> NewGraphic(TClass cls) {
  if (cls == &TBitmap::StaticClass()) return std::make_unique<TBitmap>();
  if (cls == &TIcon::StaticClass()) return std::make_unique<TIcon>();
  if (cls == &TMetafile::StaticClass()) return std::make_unique<TMetafile>();
  throw EConvertError(std::string("Cannot assign a ") + (cls ? cls->name : "nil") + " to a TPicture");
}

[[noreturn]] void BadPictureData(const std::string& what) {
  throw EReadError("Picture data is not valid: " + what);
}

}  // namespace

const TClassInfo& TPicture::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo ci{"TPicture", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
    TPropInfo data{"Data", TPropKind::Binary};
    data.getBytes = [](TObject* o) { return static_cast<TPicture*>(o)->SaveData(); };
    data.setBytes = [](TObject* o, std::span<const std::uint8_t> b) {
      static_cast<TPicture*>(o)->LoadData(b);
    };
    // Without a graphic SaveData returns no bytes, so there is nothing to store.
    data.stored = [](TObject* o) { return static_cast<TPicture*>(o)->Graphic() != nullptr; };
    ci.props = {data};
    return ci;
  }();
  return info;
}

TPicture::TPicture() = default;

TPicture::~TPicture() {
  // Unhooks the graphic before the members go, because its handler captures this picture.
  if (graphic_) graphic_->OnChange = {};
}

void TPicture::Changed() {
  OnChange(this);
}

namespace {
// Puts g into the slot, with its change event leading to the picture, and destroys the graphic
// held before. The old one is unhooked first so that its end cannot report a change. Adopt itself
// does not notify; its callers call Changed() once the new graphic is in place.
void Adopt(std::unique_ptr<TGraphic>& slot, std::unique_ptr<TGraphic> g,
           const std::function<void()>& changed) {
  if (g) g->OnChange = TNotifyEvent([changed](TObject*) { changed(); });
  if (slot) slot->OnChange = {};
  slot = std::move(g);
}
}  // namespace

// The picture stores a copy and never takes ownership of g, which stays the caller's. Passing the
// graphic it already holds does nothing, and nil drops the current one.
void TPicture::SetGraphic(TGraphic* g) {
  if (g && g == graphic_.get()) return;
  std::unique_ptr<TGraphic> copy;
  if (g) {
    copy = NewGraphic(g->ClassType());
    // Filled before Adopt hooks it up, so the copying raises no change event of the picture, and
    // an exception here leaves the old graphic in place.
    copy->Assign(g);
  }
  Adopt(graphic_, std::move(copy), [this] { Changed(); });
  Changed();
}

int TPicture::Width() const {
  return graphic_ ? graphic_->Width() : 0;
}
int TPicture::Height() const {
  return graphic_ ? graphic_->Height() : 0;
}

// Not a plain getter: when the picture holds nothing or another kind of graphic, that is destroyed
// and replaced by an empty bitmap, and a change is reported. Use Graphic() to look without
// changing. The pointer stays owned by the picture and dies when the graphic is replaced.
TBitmap* TPicture::Bitmap() {
  if (!Is<TBitmap>(graphic_.get())) {
    Adopt(graphic_, std::make_unique<TBitmap>(), [this] { Changed(); });
    Changed();
  }
  return static_cast<TBitmap*>(graphic_.get());
}

// Works as Bitmap() does: a graphic that is no icon is thrown away for an empty icon.
TIcon* TPicture::Icon() {
  if (!Is<TIcon>(graphic_.get())) {
    Adopt(graphic_, std::make_unique<TIcon>(), [this] { Changed(); });
    Changed();
  }
  return static_cast<TIcon*>(graphic_.get());
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(source)) {
    if (p != this) SetGraphic(p->Graphic());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
    return;
  }
  TPersistent::Assign(source);
}

// A graphic object given a picture takes the picture's graphic.
void TPicture::AssignTo(TPersistent* dest) {
  if (graphic_ && Is<TGraphic>(dest)) {
    dest->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}

// The picture keeps what it held when the file cannot be read.
void TPicture::LoadFromFile(const std::string& fileName) {
  const std::string base = std::filesystem::path(fileName).filename().string();
  // The last dot of the bare file name counts, so "a.b.ico" gives "ico" and a dot in a folder name
  // is not mistaken for one. With no dot, or nothing after it, the extension is empty and the load
  // is refused below.
  const std::size_t dot = base.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : base.substr(dot + 1);
  TClass cls = nullptr;
  for (const TGraphicFormat& f : GraphicFormats())
    if (!ext.empty() && SameText(f.extension, ext)) {
      cls = f.graphicClass;
      break;
    }
  if (!cls) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> g = NewGraphic(cls);
  // Loads into a separate object, which is adopted once this has succeeded. For "emf" and "wmf"
  // alike that is a TMetafile, which goes by the data rather than the extension.
  g->LoadFromFile(fileName);
  Adopt(graphic_, std::move(g), [this] { Changed(); });
  Changed();
}

void TPicture::SaveToFile(const std::string& fileName) const {
  // With no graphic no file is written, and no error is raised.
  if (graphic_) graphic_->SaveToFile(fileName);
}

// The class name with a one-byte length, then the graphic's own stream; a bitmap's stream has
// its byte count (4 bytes, little-endian) in front, 0 for an empty bitmap.
std::vector<std::uint8_t> TPicture::SaveData() const {
  std::vector<std::uint8_t> out;
  if (!graphic_) return out;
  const std::string name = graphic_->ClassName();
  // The length must fit one byte, so a longer name is cut to 255. A metafile starts with the byte
  // 9, then the nine letters of "TMetafile", then its own bytes.
  out.push_back(std::uint8_t(std::min<std::size_t>(name.size(), 255)));
  out.insert(out.end(), name.begin(), name.begin() + std::ptrdiff_t(out[0]));
  std::ostringstream body(std::ios::binary);
  graphic_->SaveToStream(body);
  const std::string bytes = body.str();
  if (Is<TBitmap>(graphic_.get())) PutLe32(out, std::uint32_t(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Reads what SaveData wrote, where no bytes at all mean no graphic. The graphic is built aside and
// adopted at the end, so bad data leaves the picture as it was.
void TPicture::LoadData(std::span<const std::uint8_t> data) {
  if (data.empty()) {
    SetGraphic(nullptr);
    return;
  }
  const std::size_t nameLength = data[0];
  if (data.size() < 1 + nameLength) BadPictureData("the graphic class name is cut off");
  const std::string name(reinterpret_cast<const char*>(data.data()) + 1, nameLength);
  TClass cls = nullptr;
  // The metafile class is listed twice, for emf and wmf; both entries give the same class, so
  // running on past the first match does no harm.
  for (const TGraphicFormat& f : GraphicFormats())
    if (SameText(f.graphicClass->name, name)) cls = f.graphicClass;
  if (!cls) BadPictureData("unknown graphic class \"" + name + "\"");
  std::unique_ptr<TGraphic> g = NewGraphic(cls);
  std::span<const std::uint8_t> rest = data.subspan(1 + nameLength);
  try {
    if (Is<TBitmap>(g.get())) {
      if (rest.size() < 4) BadPictureData("the bitmap's byte count is cut off");
      const std::uint32_t size = GetLe32(rest, 0);
      // The test for 4 bytes comes first, as rest.size() - 4 is unsigned and would wrap to a huge
      // number on shorter data.
      if (size > rest.size() - 4)
        BadPictureData("the bitmap data is cut off: " + std::to_string(size) + " bytes announced, " +
                       std::to_string(rest.size() - 4) + " present");
      // Bytes after the announced count are left out. Other graphics have no count and get
      // everything after the name.
      rest = rest.subspan(4, size);
    }
    // No bytes mean an empty graphic of the named class, so the loader, which may refuse empty
    // input, is not called.
    if (!rest.empty()) {
      SpanStream in(rest);
      g->LoadFromStream(in);
    }
  } catch (const EInvalidGraphic& e) {
    // Reports a broken graphic as a read error, the same kind as the other faults in the property
    // data.
    BadPictureData(e.what());
  }
  Adopt(graphic_, std::move(g), [this] { Changed(); });
  Changed();
}

// ---------------------------------------------------------------------------------------------

std::span<const TGraphicFormat> GraphicFormats() {
  // Static, so the returned span stays valid after the call. The order here is the order of the
  // entries in GraphicFilter().
  static const std::array<TGraphicFormat, 4> formats = {{
      {"bmp", "Bitmaps", &TBitmap::StaticClass()},
      {"ico", "Icons", &TIcon::StaticClass()},
      {"emf", "Enhanced Metafiles", &TMetafile::StaticClass()},
      {"wmf", "Metafiles", &TMetafile::StaticClass()},
  }};
  return formats;
}

// Builds pairs of description and pattern separated by bars, the combined entry first: "All
// (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp" and so on.
std::string GraphicFilter() {
  std::string all;
  for (const TGraphicFormat& f : GraphicFormats()) {
    if (!all.empty()) all += ';';
    all += std::string("*.") + f.extension;
  }
  std::string filter = "All (" + all + ")|" + all;
  for (const TGraphicFormat& f : GraphicFormats())
    filter += std::string("|") + f.description + " (*." + f.extension + ")|*." + f.extension;
  return filter;
}

}  // namespace vcl
