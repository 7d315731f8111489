// Form descriptions: the class library's text form format, read into and written from component
// trees, and the named resources that hold them.
#pragma once
#include <string>
#include <string_view>
#include "nimbhint/vcl/classes.h"

namespace vcl {

// Form description resources linked into a program, found by name (upper-case class name,
// "TFORM1").
void RegisterFormResource(std::string_view name, std::string_view text);
const std::string* FindFormResource(std::string_view name);

// Reads a description into root: its stored values, and its owned components in stored order
// (created through the class registry with root as owner, controls also parented to their
// enclosing object), each with its constructor's defaults first; events bind by name to root's
// published methods; component fields of root bind by name. csLoading is set meanwhile; once
// every value is in place it is cleared and Loaded runs on each component in reading order, the
// root last. Errors raise EReadError or EParserError naming the source and line
// ("form(12): Property Foo does not exist"); components made before the error are freed, the
// root keeps the values already set. sourceName names the description in messages.
void ReadComponentFromText(TComponent* root, std::string_view text, std::string_view sourceName = "form");
// Reads the resource named after root's class; false when there is none.
bool ReadComponentRes(TComponent* root);
// Creates a new component tree from a description (root class from the text).
TComponent* CreateComponentFromText(std::string_view text, TComponent* owner, std::string_view sourceName = "form");
// Writes root and its owned components; properties in type-information order, those equal to
// their declared default omitted.
std::string WriteComponentToText(TComponent* root);

}  // namespace vcl
