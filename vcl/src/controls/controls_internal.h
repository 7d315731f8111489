// What the control, form and application units share inside the library.
#pragma once
#include "nimbhint/vcl/controls.h"

namespace vcl::detail {

// TApplication::CreateForm names the variable that must refer to the new form before its
// construction starts; the first control constructed afterwards (the form itself, whose TControl
// part is built before anything of the form class runs) writes its address there and clears the
// request.
void SetPendingFormRef(void* ref);
void ClearPendingFormRef();

// The button of a mouse button message and whether it goes down (double clicks count as down);
// false for other messages.
bool MouseButtonOf(gdi::UINT msg, TMouseButton& button, bool& down);

// What the control unit asks of forms and of the application: the narrow way up, so that
// controls.cpp builds on neither forms.h nor the application. forms.cpp and application.cpp
// implement these.
struct FormHooks {
  static bool IsForm(const TControl* control);
  // The form at the top of the control's parent chain (the control itself when it is a form),
  // as the window it is; nullptr when the top is no form.
  static TWinControl* FormOf(TControl* control);
  // Requires FormOf's result.
  static bool KeyPreview(TWinControl* form);
  // Remembered as the form's active control, focused when the form shows.
  static void SetActiveControl(TWinControl* form, TWinControl* control);
  // Tab, Enter and Escape that the focused control does not want.
  static void DialogKey(TWinControl* form, gdi::WORD key, TShiftState shift);
};

struct ApplicationHooks {
  // The application's desktop, for top-level windows (nullptr before StartUp).
  static gdi::Desktop* Desktop();
  // A control going away stops being the application's hint control.
  static void ControlDestroying(TControl* control);
  // Inside a catch block: shows the exception through the application; false when there is no
  // application to show it.
  static bool HandleException(TObject* sender);
};

}  // namespace vcl::detail
