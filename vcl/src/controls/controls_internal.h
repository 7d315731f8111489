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

// The application's desktop, for top-level windows (nullptr before StartUp).
gdi::Desktop* ApplicationDesktop();

}  // namespace vcl::detail
