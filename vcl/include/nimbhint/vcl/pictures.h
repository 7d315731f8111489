// The graphic classes (bitmap, icon, metafile), the BMP decoder, and the picture that holds any
// of them.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>
#include "nimbhint/gdi.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/graphics.h"

namespace vcl {

class TGraphic : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TGraphic)
 public:
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int) {}
  virtual void SetHeight(int) {}
  // Draws at its own size into r (StretchDraw semantics when r differs).
  virtual void Draw(TCanvas* canvas, const TRect& r) = 0;
  // Reads or writes the graphic's file format. Broken data raises EInvalidGraphic.
  virtual void LoadFromStream(std::istream& in) = 0;
  virtual void SaveToStream(std::ostream& out) const = 0;
  // Opens the file (EFOpenError "Cannot open file \"<name>\"..." when it cannot) and reads it.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  TNotifyEvent OnChange;

 protected:
  void Changed();
};
using TGraphicClass = TClass;

// A 32-bit device-independent bitmap with a canvas on a memory DC.
class TBitmap : public TGraphic {
  NIMBHINT_DECLARE_CLASS(TBitmap)
 public:
  TBitmap();
  ~TBitmap() override;
  void Assign(TPersistent* source) override;  // from a TBitmap (a copy) or nil (empties)
  bool Empty() const override;                // width or height 0
  int Width() const override;
  int Height() const override;
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  void SetSize(int w, int h);
  void Draw(TCanvas* canvas, const TRect& r) override;
  // BMP files: core (OS/2 1.x), 40-byte, V4 and V5 headers; 1, 4, 8, 16, 24, 32 bits; RLE4,
  // RLE8; bit fields; top-down rows; short palettes. Broken files raise EInvalidGraphic
  // ("Bitmap image is not valid"); at most kMaxBitmapPixels pixels.
  void LoadFromStream(std::istream& in) override;
  void SaveToStream(std::ostream& out) const override;  // 24-bit BMP
  TCanvas& Canvas();
  gdi::HBITMAP Handle() const { return handle_; }
  gdi::Surface* Surface() const;  // nullptr while empty

 private:
  void FreeImage();
  void ReplaceImage(gdi::HBITMAP image, int width, int height);
  gdi::HBITMAP handle_ = nullptr;
  std::unique_ptr<TCanvas> canvas_;
  int width_ = 0, height_ = 0;  // kept while empty too (a 10 x 0 bitmap)
};

// Decodes a BMP file image into pixels (0x00RRGGBB top-down) plus, for files with alpha, an alpha
// plane. Throws EInvalidGraphic with a message saying what is wrong.
struct DecodedBitmap {
  gdi::Surface pixels;
  std::vector<std::uint8_t> alpha;  // empty unless the file carries alpha
};
DecodedBitmap DecodeBmp(std::span<const std::uint8_t> data);
// Reads the file from where the stream stands to its end. A stream that can seek has its pixel
// data read in bounded chunks straight into the pixels (the file is never held whole); another is
// read whole first. Drop leaves out the alpha plane of files that carry one.
enum class BmpAlpha { Keep, Drop };
DecodedBitmap DecodeBmp(std::istream& in, BmpAlpha alpha = BmpAlpha::Keep);

class TIcon : public TGraphic {
  NIMBHINT_DECLARE_CLASS(TIcon)
 public:
  TIcon();
  ~TIcon() override;
  void Assign(TPersistent* source) override;
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  void Draw(TCanvas* canvas, const TRect& r) override;
  void LoadFromStream(std::istream& in) override;  // .ico: the largest image
  void SaveToStream(std::ostream& out) const override;

 private:
  struct Image;
  std::unique_ptr<Image> image_;
  std::vector<std::uint8_t> raw_;
};

class TMetafile : public TGraphic {
  NIMBHINT_DECLARE_CLASS(TMetafile)
 public:
  TMetafile();
  ~TMetafile() override;
  void Assign(TPersistent* source) override;
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  void Draw(TCanvas* canvas, const TRect& r) override;  // a simple frame of its bounds
  void LoadFromStream(std::istream& in) override;       // EMF or placeable WMF headers
  void SaveToStream(std::ostream& out) const override;
  bool Enhanced() const { return enhanced_; }

 private:
  std::vector<std::uint8_t> raw_;
  int width_ = 0, height_ = 0;
  bool enhanced_ = true;
};

class TPicture : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TPicture)
 public:
  TPicture();
  ~TPicture() override;
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(TGraphic* g);  // copies g (nil empties)
  int Width() const;
  int Height() const;
  // Makes the picture hold a bitmap: another kind of graphic, or none, is released and replaced
  // by a new empty TBitmap.
  TBitmap* Bitmap();
  TIcon* Icon();
  // From a TPicture, a TGraphic (a copy of it) or nil (empties).
  void Assign(TPersistent* source) override;
  // Chooses the graphic class by the file's extension (.bmp, .ico, .emf, .wmf); an unknown
  // extension raises EInvalidGraphic "Unknown picture file extension (.xyz)".
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  // Stored form: the graphic's class name then its stream, as a form description keeps it.
  std::vector<std::uint8_t> SaveData() const;
  void LoadData(std::span<const std::uint8_t> data);
  TNotifyEvent OnChange;

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};
// Graphic classes by file extension, as TPicture and the picture dialog know them.
struct TGraphicFormat {
  const char* extension;    // "bmp"
  const char* description;  // "Bitmaps"
  TClass graphicClass;
};
std::span<const TGraphicFormat> GraphicFormats();
// A filter string as the open-picture dialog shows it ("All (*.bmp;*.ico;*.emf;*.wmf)|...").
std::string GraphicFilter();

}  // namespace vcl
