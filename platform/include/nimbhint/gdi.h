// The drawing, region and window services: one include for all of them.
#pragma once
#include "nimbhint/gdi/backend.h"
#include "nimbhint/gdi/batch.h"
#include "nimbhint/gdi/clock.h"
#include "nimbhint/gdi/dc.h"
#include "nimbhint/gdi/objects.h"
#include "nimbhint/gdi/region.h"
#include "nimbhint/gdi/surface.h"
#include "nimbhint/gdi/syscolors.h"
#include "nimbhint/gdi/types.h"
#include "nimbhint/gdi/window.h"
