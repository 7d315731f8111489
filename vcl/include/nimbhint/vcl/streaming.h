// Form descriptions: the class library's text and binary form formats, read into and written
// from component trees, converted into each other, and the named resources that hold them.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>
#include "nimbhint/vcl/classes.h"
#include "nimbhint/vcl/formdata.h"

namespace vcl {

// Form description resources linked into a program, found by name (upper-case class name,
// "TFORM1"); text or binary.
void RegisterFormResource(std::string_view name, std::string_view data);
const std::string* FindFormResource(std::string_view name);

// What a read does with what the program lacks. OnError sees the message of each error that can
// be passed over (a property that does not exist, a class that is not registered); setting
// handled skips that property, or that component with everything stored inside it. Without a
// handler such an error ends the read like any other.
struct TReadOptions {
  std::function<void(const std::string& message, bool& handled)> OnError;
};
// Skips every unknown property and component, listing each message in skipped.
TReadOptions SkipUnknown(std::vector<std::string>& skipped);

// Reads a description (text, or binary with or without its resource header) into root: its
// stored values, and its owned components in stored order (created through the class registry
// with root as owner, controls also parented to their enclosing object), each with its
// constructor's defaults first; an `inherited` block updates the component of that name that
// root already holds, an `inline` one also reads the description of its own class first;
// collections get one item per stored item; events bind by name to root's published methods;
// component fields of root bind by name. csLoading is set meanwhile; once every value is in
// place it is cleared and Loaded runs on each component in reading order, the root last. Errors
// raise EReadError or EParserError naming the source and line ("form(12): Property Foo does not
// exist") or, in a binary description, the byte offset ("form(offset 26): ..."); components made
// before the error are freed, the root keeps the values already set. sourceName names the
// description in messages.
void ReadComponentFromText(TComponent* root, std::string_view data, std::string_view sourceName = "form",
                           const TReadOptions& options = {});
// Reads the resources named after root's class and its ancestors' classes, the most distant
// ancestor first (an inherited form's description holds only what differs); false when root's
// own class has none.
bool ReadComponentRes(TComponent* root);
// Creates a new component tree from a description (root class from the description).
TComponent* CreateComponentFromText(std::string_view data, TComponent* owner,
                                    std::string_view sourceName = "form", const TReadOptions& options = {});
// Writes root and its owned components; properties in type-information order, those equal to
// their declared default omitted.
std::string WriteComponentToText(TComponent* root);
std::string WriteComponentToBinary(TComponent* root);

// Conversions between the formats, value for value, without creating components: errors as for
// reading. The stream forms read their input to its end.
std::string ObjectTextToBinary(std::string_view text, std::string_view sourceName = "form");
std::string ObjectBinaryToText(std::string_view data, std::string_view sourceName = "form");
void ObjectTextToBinary(std::istream& input, std::ostream& output, std::string_view sourceName = "form");
void ObjectBinaryToText(std::istream& input, std::ostream& output, std::string_view sourceName = "form");

}  // namespace vcl
