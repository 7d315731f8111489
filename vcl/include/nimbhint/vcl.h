// The class library: one include for all of it.
#pragma once
#include "nimbhint/gdi.h"
#include "nimbhint/vcl/application.h"
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/controls.h"
#include "nimbhint/vcl/dialogs.h"
#include "nimbhint/vcl/forms.h"
#include "nimbhint/vcl/graphics.h"
#include "nimbhint/vcl/pictures.h"
#include "nimbhint/vcl/scaling.h"
#include "nimbhint/vcl/stdctrls.h"
#include "nimbhint/vcl/streaming.h"
#include "nimbhint/vcl/strings.h"
