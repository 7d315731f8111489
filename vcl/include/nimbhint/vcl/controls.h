// Controls: the visual component tree, windowed controls on the platform's windows, painting and
// input dispatch.
#pragma once
#include <string>
#include <vector>
#include "nimbhint/gdi.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/graphics.h"

namespace vcl {

class TWinControl;
class TCustomForm;

struct TCreateParams {
  std::string Caption;
  gdi::DWORD Style = 0;
  gdi::DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  gdi::HWND WndParent = nullptr;
  gdi::UINT WindowClassStyle = 0;  // CS_ flags
  std::string WinClassName;
};

struct TMessage {
  gdi::UINT Msg = 0;
  gdi::WPARAM WParam = 0;
  gdi::LPARAM LParam = 0;
  gdi::LRESULT Result = 0;
};

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = std::uint8_t;

// Messages of the class library itself (above WM_USER range of the platform).
constexpr gdi::UINT CM_BASE = 0xB000;
constexpr gdi::UINT CM_MOUSEENTER = CM_BASE + 1, CM_MOUSELEAVE = CM_BASE + 2,
                    CM_HINTSHOW = CM_BASE + 3, CM_RELEASE = CM_BASE + 4;

// The smallest and largest size a control may take; 0 leaves that side free. A change applies to
// the control's current size at once.
class TSizeConstraints : public TPersistent {
  NIMBHINT_DECLARE_CLASS(TSizeConstraints)
 public:
  TSizeConstraints() = default;
  void Assign(TPersistent* source) override;
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  int MaxWidth() const { return maxWidth_; }
  int MaxHeight() const { return maxHeight_; }
  void SetMinWidth(int v);
  void SetMinHeight(int v);
  void SetMaxWidth(int v);
  void SetMaxHeight(int v);
  // The size within the limits (a maximum below the minimum gives way to the minimum).
  void Apply(int& width, int& height) const;
  TNotifyEvent OnChange;

 private:
  void Set(int& field, int v);
  int minWidth_ = 0, minHeight_ = 0, maxWidth_ = 0, maxHeight_ = 0;
};

class TControl : public TComponent {
  NIMBHINT_DECLARE_CLASS(TControl)
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  // Each write moves or resizes the window at once when its handle exists.
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // Takes Left, Top, Width and Height from r without moving or resizing the window.
  void UpdateBoundsRect(const TRect& r);
  virtual TRect ClientRect() const { return {0, 0, width_, height_}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  // Sizes the control so that its client area gets the size (a form's frame stays outside it).
  void SetClientWidth(int v) { SetWidth(v + width_ - ClientWidth()); }
  void SetClientHeight(int v) { SetHeight(v + height_ - ClientHeight()); }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible itself and through every parent.
  bool Showing() const;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v) { SetText(v); }
  const std::string& Text() const { return caption_; }
  virtual void SetText(const std::string& v);

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& v) { hint_ = v; }
  // ShowHint and ParentShowHint are coupled: writing ShowHint makes ParentShowHint false;
  // writing ParentShowHint true takes ShowHint from the parent (and passes it on to children).
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool v);

  TColor Color() const { return color_; }
  virtual void SetColor(TColor v);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v);
  TFont& Font() { return *font_; }
  TSizeConstraints& Constraints() { return *constraints_; }
  void SetFont(TFont* f) { font_->Assign(f); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool v);

  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool v);
  TNotifyEvent OnClick;

  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;
  // Screen position of the client area's origin.
  virtual TPoint ClientOrigin() const;

  // Queues a paint; Update paints what is queued now; Repaint invalidates and paints at once
  // when visible.
  virtual void Invalidate();
  virtual void Update();
  virtual void Repaint();
  void Refresh() { Repaint(); }

  // Sends a message to the control's WndProc and returns its result.
  gdi::LRESULT Perform(gdi::UINT msg, gdi::WPARAM wp, gdi::LPARAM lp);
  virtual void WndProc(TMessage& msg);
  bool MouseCapture() const;
  void SetMouseCapture(bool v);

 protected:
  virtual void Click();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  virtual void FontChanged();
  virtual void EnabledChanged() {}
  virtual void TextChanged() {}
  virtual void VisibleChanged();
  virtual void ParentChanged() {}
  // Called from the parent when ParentShowHint/ParentFont/ParentColor propagate.
  virtual void ParentShowHintChanged();
  virtual void ParentFontChanged();
  virtual void ParentColorChanged();
  // Stores the bounds; TWinControl moves its window.
  void SetBoundsFields(int left, int top, int width, int height);
  virtual void BoundsChanged() {}
  // Sets the Visible flag alone, without showing, hiding or notifying (initial states).
  void SetVisibleFlag(bool v) { visible_ = v; }

 private:
  friend class TWinControl;
  friend class TCustomForm;  // presses its Default and Cancel buttons
  void ApplyShowHint(bool v);
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  std::string hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TColor color_ = clWindow;
  bool parentColor_ = false;
  bool parentFont_ = true;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TSizeConstraints> constraints_;
  bool mouseInside_ = false;
  bool clickPending_ = false;    // left button pressed on the control, not yet released
  bool inheritingFont_ = false;  // copying the parent's font or colour: Parent* stays true
  bool inheritingColor_ = false;
};

// A control with a platform window, made on demand.
class TWinControl : public TControl {
  NIMBHINT_DECLARE_CLASS(TWinControl)
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  gdi::HWND Handle();  // HandleNeeded, then the window
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded();
  void DestroyHandle();
  void RecreateWnd();
  // The control of a platform window (nullptr for windows not made by this library).
  static TWinControl* FromHandle(gdi::HWND hwnd);

  int ControlCount() const { return int(controls_.size()); }
  TControl* Controls(int i) const { return controls_.at(size_t(i)); }
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  // The child control at a client point, graphic controls included; nullptr for none.
  TControl* ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls = true) const;

  int TabOrder() const;
  // While loading, the value is kept and the parent's Loaded puts its children in the order
  // read, whatever order they were read in.
  void SetTabOrder(int v);
  void Loaded() override;
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool v) { tabStop_ = v; }
  virtual bool CanFocus() const;
  virtual void SetFocus();
  bool Focused() const;
  // The next control in tab order after `current` within this container.
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const;
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

  void SetBounds(int left, int top, int width, int height) override;
  // Inside the frame a display puts around a top-level window (the window manager's title bar
  // and borders); the whole control while it has no window.
  TRect ClientRect() const override;
  void SetVisible(bool v) override;
  void SetText(const std::string& v) override;
  void SetEnabled(bool v) override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  TPoint ClientOrigin() const override;
  void WndProc(TMessage& msg) override;
  void SetParent(TWinControl* parent) override;

 protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  virtual void DestroyWnd();
  // Paints the control and then its graphic children on dc (a paint DC).
  virtual void PaintWindow(gdi::HDC dc);
  void PaintControls(gdi::HDC dc);
  virtual void KeyDown(gdi::WORD& key, TShiftState shift);
  virtual void KeyUp(gdi::WORD& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void DoEnter() {}
  virtual void DoExit() {}
  // Whether the control wants a key itself (arrows in a radio group) rather than the form's
  // dialog keys (Tab, Enter, Escape).
  virtual bool WantsKey(gdi::WORD key) const;

 private:
  friend class TControl;  // the control tree's links, capture and painting
  static gdi::LRESULT StaticWndProc(gdi::HWND hwnd, gdi::UINT msg, gdi::WPARAM wp, gdi::LPARAM lp);
  void CreateHandle();
  void WindowDestroyed();          // WM_DESTROY: DCs released, handle forgotten
  void SyncBoundsFromWindow();     // WM_MOVE / WM_SIZE
  bool RouteMouse(TMessage& msg);  // to the graphic child under the mouse or holding it
  TShiftState KeyShift() const;
  gdi::HWND handle_ = nullptr;
  std::vector<TControl*> controls_;     // children, in insertion (z) order
  std::vector<TWinControl*> tabList_;  // windowed children in tab order
  int storedTabOrder_ = -1;            // TabOrder read while loading
  bool tabStop_ = false;
  TControl* captureChild_ = nullptr;  // graphic child that holds the mouse
  TControl* hoverChild_ = nullptr;    // graphic child the mouse is over
};

// A control canvas: draws on its control's window DC (made on demand), or on the paint DC
// attached during painting.
class TControlCanvas : public TCanvas {
  NIMBHINT_DECLARE_CLASS(TControlCanvas)
 public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  void SetControl(TControl* c);
  void FreeHandle();  // releases a window DC made by CreateHandle

 protected:
  void CreateHandle() override;

 private:
  friend class TCustomControl;
  friend class TGraphicControl;
  TControl* control_ = nullptr;
  gdi::HDC windowDC_ = nullptr;
  gdi::HWND windowDCOwner_ = nullptr;
  bool onWindowDC_ = false;  // the canvas draws on windowDC_ (not on an attached paint DC)
};

// A control without a window, painted by its parent.
class TGraphicControl : public TControl {
  NIMBHINT_DECLARE_CLASS(TGraphicControl)
 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TCanvas& Canvas() { return *canvas_; }
  virtual void Paint() {}
  // The parent calls this with its paint DC, offset and clipped to this control.
  void PaintOn(gdi::HDC dc);

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
  NIMBHINT_DECLARE_CLASS(TCustomControl)
 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas& Canvas() { return *canvas_; }

 protected:
  virtual void Paint() {}
  // Attaches the paint DC to the canvas, locks it, runs Paint, detaches and unlocks (also when
  // Paint raises).
  void PaintWindow(gdi::HDC dc) override;

 private:
  std::unique_ptr<TControlCanvas> canvas_;
};

}  // namespace vcl
