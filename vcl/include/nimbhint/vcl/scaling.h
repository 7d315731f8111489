// Pixel densities. Layouts, fixed pixel measures and stored form values are designed at 96 pixels
// per inch; on a screen of another density they grow by the same ratio, all through ScalePixels,
// so at 96 every pixel stays exactly as designed.
//
// On the way of a hint these measures scale (each stays as written at 96):
// - the class library's hint window: CalcHintRect's +6 / +2, ActivateHint's +4, and the caption's
//   +6 / +4 and (2, 2) of the standard window (app/hintwindow.cpp);
// - a hint component's own margins, corners, shadow offset and text origin, which it scales
//   through ScreenPixels too (the styled hint keeps them in one table);
// - fonts in points follow the density by themselves (TFont::Size), heights stored in pixels are
//   scaled when a form is read (ScaleFormToScreen).
// The cursor margin below the pointer is measured from the cursor's image, which the display
// provides at its own density (the headless screen's arrow is enlarged by the same ratio), so it is
// not scaled again. Frames drawn one pixel wide stay one pixel wide.
#pragma once

namespace vcl {

class TCustomForm;

constexpr int kDesignPixelsPerInch = 96;

// MulDiv(pixels, pixelsPerInch, 96): the product divided with rounding to the nearest, halves away
// from zero, as stored integer values are scaled.
int ScalePixels(int pixels, int pixelsPerInch);
// The same at the screen's density (Screen->PixelsPerInch(), 96 without a screen).
int ScreenPixels(int pixels);

// A form whose description was just read, before Loaded: when Scaled is on and the stored
// PixelsPerInch differs from the screen's, the size constraints and bounds of the form and of
// every control it owns, the heights of their own fonts (ParentFont off), the fonts of the form's
// non-visual components and TextHeight are scaled by MulDiv(v, screen, stored), and PixelsPerInch
// becomes the screen's.
// The form's position on the screen stays where it is stored.
void ScaleFormToScreen(TCustomForm& form);

}  // namespace vcl
