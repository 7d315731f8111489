// Form descriptions: reader, writer and named resources.
#include "nimbhint/vcl/streaming.h"

#include <map>

namespace vcl {

namespace {
std::map<std::string, std::string>& Resources() {
  // Built on the first call, so a registration made during static initialization already finds a
  // usable map.
  static std::map<std::string, std::string> resources;
  return resources;
}
// Changes ASCII letters only, whatever the locale: "TForm1" becomes "TFORM1".
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}
}  // namespace

// Names differing only in case share one entry, and a later registration replaces the earlier
// text.
void RegisterFormResource(std::string_view name, std::string_view text) { Resources()[Upper(name)] = std::string(text); }

// The pointer refers to the map's own string: adding other names leaves it valid, re-registering
// this one changes the text behind it.
const std::string* FindFormResource(std::string_view name) {
  auto it = Resources().find(Upper(name));
  return it == Resources().end() ? nullptr : &it->second;
}

void ReadComponentFromText(TComponent*, std::string_view, std::string_view sourceName) {
  throw EReadError(std::string(sourceName) + ": form reading is not available yet");
}

bool ReadComponentRes(TComponent* root) {
  const std::string name = Upper(root->ClassName());
  const std::string* text = FindFormResource(name);
  // False means no text is registered for the class; reading errors leave as exceptions.
  if (!text) return false;
  ReadComponentFromText(root, *text, name);
  return true;
}

TComponent* CreateComponentFromText(std::string_view, TComponent*, std::string_view sourceName) {
  throw EReadError(std::string(sourceName) + ": form reading is not available yet");
}

std::string WriteComponentToText(TComponent*) { return {}; }

}  // namespace vcl
