// The headless tour: runs the demo on an in-memory desktop, works its buttons, radio groups and
// dialogs like a user, lets the mouse rest over controls and collects the hints into a gallery.
#pragma once
#include <string>

namespace demo {

struct TourResult {
  std::string galleryPath;
  int captures = 0;
  int missed = 0;  // rests after which no hint showed
};

// Runs the whole program (start-up, form, Application->Run, shut-down) on a compositing headless
// desktop with a manual clock; writes the gallery PNG to galleryPath. sourceDir finds
// demo/tile.bmp. The tour ends with the six shapes smooth; `smooth` switches it on from the start.
TourResult RunTour(const std::string& galleryPath, const std::string& sourceDir, bool smooth = false);

}  // namespace demo
