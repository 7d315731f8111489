// Class references, the class registry, components (ownership, free notification, field binding),
// Assign errors and string lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nimbhint/vcl.h"

using namespace vcl;

namespace {

// A component that writes its name into a log when it is destroyed.
class TLogged : public TComponent {
  // The class description this macro calls for is supplied by StaticClass, defined after the
  // class.
  NIMBHINT_DECLARE_CLASS(TLogged)
 public:
  // The owner takes the new component into its list and later deletes it, so tests may create one
  // with a bare new. The log has to outlive the component; a null log turns the recording off.
  TLogged(TComponent* owner, std::string tag, std::vector<std::string>* log)
      : TComponent(owner), tag_(std::move(tag)), log_(log) {}
  ~TLogged() override {
    // Runs before the TComponent destructor, which is why an owner's tag lands in the log ahead of
    // those of the components it owns.
    if (log_) log_->push_back(tag_);
  }

 private:
  std::string tag_;
  // Not owned; several components write to the same log, so its order shows the order of
  // destruction across all of them.
  std::vector<std::string>* log_;
};
const TClassInfo& TLogged::StaticClass() {
  // A function-local static gives the class one description with a fixed address, and tests
  // compare classes by that address. It is built on first use, after the parent's. The null stands
  // where TMade puts the function that creates an instance.
  static const TClassInfo info{"TLogged", &TComponent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

// Records the notifications it receives.
class TWatcher : public TComponent {
  NIMBHINT_DECLARE_CLASS(TWatcher)
 public:
  using TComponent::TComponent;
  struct Note {
    // May point to a component that has since been deleted. Compare the address, but don't follow
    // it.
    TComponent* component;
    TOperation op;
  };
  std::vector<Note> notes;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    // Recorded before the inherited handling, which must still run so that TComponent can do its
    // own work on the notification.
    notes.push_back({c, op});
    TComponent::Notification(c, op);
  }
};
const TClassInfo& TWatcher::StaticClass() {
  static const TClassInfo info{"TWatcher", &TComponent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

// A form-like owner with a published component field.
class TFieldOwner : public TComponent {
  NIMBHINT_DECLARE_CLASS(TFieldOwner)
 public:
  using TComponent::TComponent;
  // Owned components must go while this object is still a TFieldOwner: destroying a bound one
  // clears Button1 through the setter below, which casts to this class. Left to the base
  // destructor, that would happen after the field's lifetime had ended.
  ~TFieldOwner() override { DestroyComponents(); }
  // Does not own the component. It is filled and cleared through the field table as names and
  // ownership change.
  TComponent* Button1 = nullptr;
};
const TClassInfo& TFieldOwner::StaticClass() {
  // The last list pairs a field name with the function that writes it. Binding passes the
  // component and unbinding passes null, and the cast holds because the entry belongs to this
  // class's own description.
  static const TClassInfo info{
      "TFieldOwner",
      &TComponent::StaticClass(),
      nullptr,
      {},
      {},
      {{"Button1", [](TObject* self, TComponent* v) { static_cast<TFieldOwner*>(self)->Button1 = v; }}}};
  return info;
}

// A constructible class that counts AfterConstruction calls.
int gAfterConstruction = 0;
class TMade : public TComponent {
  NIMBHINT_DECLARE_CLASS(TMade)
 public:
  using TComponent::TComponent;
  void AfterConstruction() override { ++gAfterConstruction; }
};
const TClassInfo& TMade::StaticClass() {
  // Class lookups use this string and not the C++ name, so the registry tests ask for
  // TClassesTestMade. The function in third place is what lets CreateInstance build the class.
  static const TClassInfo info{"TClassesTestMade",
                               &TComponent::StaticClass(),
                               [](TComponent* owner) -> TComponent* { return new TMade(owner); },
                               {},
                               {},
                               {}};
  return info;
}

}  // namespace

TEST(ClassesComponent, OwnedComponentsKeepInsertionOrderAndIndexChecks) {
  // The owner lives on the stack and deletes whatever it still owns at the end of the test, so a
  // and c need no delete.
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  auto* c = new TComponent(&owner);
  ASSERT_EQ(owner.ComponentCount(), 3);
  EXPECT_EQ(owner.Components(0), a);
  EXPECT_EQ(owner.Components(1), b);
  EXPECT_EQ(owner.Components(2), c);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(b->Owner(), &owner);
  // Valid indexes run from 0 to 2, so the count itself is already out of range.
  EXPECT_THROW(owner.Components(3), EListError);
  EXPECT_THROW(owner.Components(-1), EListError);

  delete b;  // leaves the owner's list, the others keep their order
  ASSERT_EQ(owner.ComponentCount(), 2);
  EXPECT_EQ(owner.Components(0), a);
  EXPECT_EQ(owner.Components(1), c);
  EXPECT_EQ(c->ComponentIndex(), 1);
}

TEST(ClassesComponent, OwnerDestroysWhatItOwnsLastInsertedFirst) {
  // Declared outside the block so that it outlives the components that write to it.
  std::vector<std::string> log;
  {
    auto owner = std::make_unique<TLogged>(nullptr, "owner", &log);
    new TLogged(owner.get(), "a", &log);
    auto* b = new TLogged(owner.get(), "b", &log);
    // Owned by b and not by the outer owner, so it goes as part of b's destruction, after b's own
    // tag and before a.
    new TLogged(b, "b.1", &log);
    new TLogged(owner.get(), "c", &log);
  }
  // The owner's own destructor body runs first; its components go afterwards, newest first,
  // each taking its own components along.
  const std::vector<std::string> expected{"owner", "c", "b", "b.1", "a"};
  EXPECT_EQ(log, expected);
}

TEST(ClassesComponent, InsertAndRemoveMoveBetweenOwners) {
  TComponent first(nullptr), second(nullptr);
  auto* c = new TComponent(&first);
  // Inserting a component that already has an owner moves it: it leaves the first list, so it
  // can't be deleted twice.
  second.InsertComponent(c);
  EXPECT_EQ(c->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(second.ComponentCount(), 1);
  second.RemoveComponent(c);
  EXPECT_EQ(c->Owner(), nullptr);
  EXPECT_EQ(c->ComponentIndex(), -1);
  // After RemoveComponent nobody owns c, so the test has to delete it.
  delete c;
}

TEST(ClassesComponent, OwnerHearsOfInsertAndRemove) {
  TWatcher owner(nullptr);
  auto* c = new TComponent(&owner);
  delete c;
  // Two notes: one from the constructor, which inserts c into its owner, and one from the delete.
  ASSERT_EQ(owner.notes.size(), 2u);
  EXPECT_EQ(owner.notes[0].component, c);
  EXPECT_EQ(owner.notes[0].op, TOperation::opInsert);
  EXPECT_EQ(owner.notes[1].op, TOperation::opRemove);
}

TEST(ClassesComponent, FreeNotificationTellsSubscribersOnce) {
  TWatcher watcher(nullptr);
  auto* target = new TComponent(nullptr);
  target->FreeNotification(&watcher);
  target->FreeNotification(&watcher);  // a second subscription changes nothing
  delete target;
  // The watcher doesn't own the target, so there is no insert note, and the double subscription
  // still gives a single remove note.
  ASSERT_EQ(watcher.notes.size(), 1u);
  EXPECT_EQ(watcher.notes[0].component, target);
  EXPECT_EQ(watcher.notes[0].op, TOperation::opRemove);
}

// A subscription has two ends. When the subscriber goes first, the target has to forget it, or its
// own destruction would call into freed memory.
TEST(ClassesComponent, FreeNotificationSurvivesTheSubscriberGoingFirst) {
  auto target = std::make_unique<TComponent>(nullptr);
  {
    TWatcher watcher(nullptr);
    target->FreeNotification(&watcher);
  }
  target.reset();  // must not reach the destroyed watcher (ASan would report it)
  SUCCEED();
}

TEST(ClassesComponent, RemoveFreeNotificationUnsubscribes) {
  TWatcher watcher(nullptr);
  auto* target = new TComponent(nullptr);
  target->FreeNotification(&watcher);
  target->RemoveFreeNotification(&watcher);
  delete target;
  EXPECT_TRUE(watcher.notes.empty());
}

TEST(ClassesComponent, NameBindsTheOwnersFieldAndDestructionClearsIt) {
  TFieldOwner form(nullptr);
  auto* button = new TComponent(&form);
  button->SetName("button1");  // field names compare without case
  EXPECT_EQ(form.Button1, button);
  // A name that matches no field clears the one bound under the old name.
  button->SetName("Other");
  EXPECT_EQ(form.Button1, nullptr);
  button->SetName("Button1");
  EXPECT_EQ(form.Button1, button);
  EXPECT_EQ(form.FindComponent("BUTTON1"), button);
  // Deleting the component takes it out of the owner's list and clears the field, so neither the
  // field nor a search by name can return a dangling pointer.
  delete button;
  EXPECT_EQ(form.Button1, nullptr);
  EXPECT_EQ(form.FindComponent("Button1"), nullptr);
}

TEST(ClassesComponent, NamedComponentInsertedLaterBindsTheField) {
  TFieldOwner form(nullptr);
  auto* button = new TComponent(nullptr);
  // Without an owner there is no field to bind, so the name is just stored. The binding has to
  // happen on insertion, and removal undoes it.
  button->SetName("Button1");
  form.InsertComponent(button);
  EXPECT_EQ(form.Button1, button);
  form.RemoveComponent(button);
  EXPECT_EQ(form.Button1, nullptr);
  delete button;
}

TEST(ClassesComponent, NamesMustBeIdentifiersAndUniqueInTheOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Button1");
  // Names are compared without case, so this one clashes with Button1. The failed call leaves b
  // unnamed.
  EXPECT_THROW(b->SetName("BUTTON1"), EComponentError);
  EXPECT_EQ(b->Name(), "");
  // In turn: a leading digit, a space, a hyphen and a letter outside ASCII.
  for (const char* bad : {"1abc", "a b", "a-b", "ä"}) EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
  b->SetName("_ok2");
  EXPECT_EQ(b->Name(), "_ok2");
  b->SetName("");  // components may be unnamed
  EXPECT_EQ(b->Name(), "");
}

TEST(ClassesComponent, DesigningReachesOwnedComponentsAndLoadedEndsLoading) {
  TComponent owner(nullptr);
  auto* child = new TComponent(&owner);
  // The child was inserted earlier, so the change has to be passed down to components that are
  // already owned, in both directions.
  owner.SetDesigning(true);
  EXPECT_TRUE(owner.HasState(csDesigning));
  EXPECT_TRUE(child->HasState(csDesigning));
  owner.SetDesigning(false);
  EXPECT_FALSE(child->HasState(csDesigning));
  owner.SetLoadingState(true);
  EXPECT_TRUE(owner.HasState(csLoading));
  owner.Loaded();
  EXPECT_FALSE(owner.HasState(csLoading));
}

TEST(ClassesAssign, IncompatibleOrMissingSourcesRaiseConvertErrors) {
  TFont font;
  TBrush brush;
  TPen pen;
  TPicture picture;
  TStringList list;
  struct Case {
    TPersistent* dest;
    TPersistent* source;
    const char* message;
  };
  // The message names the actual classes of source and destination, and a null source is written
  // as nil.
  const Case cases[] = {
      {&font, nullptr, "Cannot assign a nil to a TFont"},
      {&font, &brush, "Cannot assign a TBrush to a TFont"},
      {&brush, &pen, "Cannot assign a TPen to a TBrush"},
      {&pen, nullptr, "Cannot assign a nil to a TPen"},
      {&picture, &font, "Cannot assign a TFont to a TPicture"},
      {&list, &font, "Cannot assign a TFont to a TStringList"},
  };
  for (const Case& c : cases) {
    // Caught by hand because the text matters as well as the type. A missing error is recorded
    // without ending the loop, so the remaining cases still run.
    try {
      c.dest->Assign(c.source);
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(ClassesAssign, FailedFontAssignLeavesTheFontAsItWas) {
  TFont font;
  font.SetName("Arial");
  EXPECT_THROW(font.Assign(nullptr), EConvertError);
  EXPECT_EQ(font.Name(), "Arial");
}

TEST(ClassesTypeInfo, InheritanceAndPropertyOrder) {
  EXPECT_TRUE(TFont::StaticClass().InheritsFrom(&TPersistent::StaticClass()));
  // A class counts as inheriting from itself, while a null class gives false.
  EXPECT_TRUE(TFont::StaticClass().InheritsFrom(&TFont::StaticClass()));
  EXPECT_FALSE(TPersistent::StaticClass().InheritsFrom(&TFont::StaticClass()));
  EXPECT_FALSE(TFont::StaticClass().InheritsFrom(nullptr));
  TFont f;
  EXPECT_TRUE(Is<TGraphicsObject>(&f));
  EXPECT_FALSE(Is<TBrush>(&f));
  EXPECT_EQ(f.ClassName(), "TFont");

  // Ancestors first; a redeclared property keeps the ancestor's place.
  TClassInfo base{"TBaseX", &TComponent::StaticClass(), nullptr, {}, {}, {}};
  base.props = {TPropInfo{"A", TPropKind::Integer}, TPropInfo{"B", TPropKind::Integer}};
  TClassInfo derived{"TDerivedX", &base, nullptr, {}, {}, {}};
  // "a" redeclares the base's "A" with another kind, since property names ignore case.
  derived.props = {TPropInfo{"C", TPropKind::Integer}, TPropInfo{"a", TPropKind::String}};
  std::vector<std::string> names;
  std::vector<TPropKind> kinds;
  for (const TPropInfo* p : derived.AllProps()) {
    names.push_back(p->name);
    kinds.push_back(p->kind);
  }
  // TComponent supplies the first four names, and the base adds A at index 4 and B at 5. The
  // derived "a" replaces A at index 4, and C goes to the end.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Left", "Top", "a", "B", "C"}));
  EXPECT_EQ(kinds[4], TPropKind::String);
  ASSERT_NE(derived.FindProp("b"), nullptr);
  // Searching for "A" finds the derived redeclaration, so the kind is String and not the base's
  // Integer.
  EXPECT_EQ(derived.FindProp("A")->kind, TPropKind::String);
  EXPECT_EQ(derived.FindProp("nope"), nullptr);
}

TEST(ClassesTypeInfo, CreateInstanceRunsAfterConstructionAndRefusesAbstractClasses) {
  TComponent owner(nullptr);
  // The counter is shared by the whole program, so it is reset to make the expected value
  // independent of earlier tests.
  gAfterConstruction = 0;
  TComponent* made = TMade::StaticClass().CreateInstance(&owner);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(gAfterConstruction, 1);
  EXPECT_EQ(made->Owner(), &owner);
  EXPECT_TRUE(Is<TMade>(made));
  // TComponent can't be created through its class description, and the call throws instead of
  // returning null.
  EXPECT_THROW(TComponent::StaticClass().CreateInstance(nullptr), EInvalidOperation);
}

TEST(ClassesRegistry, FindAndGetByNameWithoutCase) {
  RegisterClass(&TMade::StaticClass());
  RegisterClass(&TMade::StaticClass());  // again: no effect
  EXPECT_EQ(FindClass("tclassestestmade"), &TMade::StaticClass());
  EXPECT_EQ(GetClass("TClassesTestMade"), &TMade::StaticClass());
  // FindClass answers an unknown name with null, while GetClass throws an error that carries the
  // name.
  EXPECT_EQ(FindClass("TClassesTestNoSuch"), nullptr);
  try {
    GetClass("TClassesTestNoSuch");
    ADD_FAILURE() << "no error";
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TClassesTestNoSuch not found");
  }
  // A different description under a name already taken is an error, unlike registering the same
  // one twice. Being static, it keeps a valid address after the test ends.
  static const TClassInfo clash{"TClassesTestMade", &TComponent::StaticClass(), nullptr, {}, {}, {}};
  EXPECT_THROW(RegisterClass(&clash), EFilerError);
}

TEST(ClassesStrings, EditingTextAndChangeEvents) {
  TStringList list;
  int changes = 0;
  list.OnChange = TNotifyEvent([&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changes;
  });
  EXPECT_EQ(list.Add("one"), 0);
  EXPECT_EQ(list.Add("two"), 1);
  list.Insert(0, "zero");
  list.Put(2, "TWO");
  list.Delete(1);
  // Five edits, five events: the list goes from one, two to zero, one, two, then its last item
  // becomes TWO and "one" is deleted.
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"zero", "TWO"}));
  EXPECT_EQ(list.IndexOf("two"), 1);
  EXPECT_EQ(list.IndexOf("three"), -1);
  // The last line gets a line end as well.
  EXPECT_EQ(list.Text(), "zero\r\nTWO\r\n");
  EXPECT_THROW(list.Get(2), EListError);
  EXPECT_THROW(list.Insert(5, "x"), EListError);
  EXPECT_THROW(list.Delete(-1), EListError);

  // CR LF, LF and CR each end a line, and CR LF counts as one end. The two pairs after d therefore
  // leave one empty line, and e counts without an end.
  list.SetText("a\r\nb\nc\rd\r\n\r\ne");
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  // A line end at the close of the text does not start another, empty item.
  list.SetText("last\n");
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"last"}));

  TStringList copy;
  copy.Add("old");
  // Assign replaces the contents, so "old" is gone.
  copy.Assign(&list);
  EXPECT_EQ(copy.ToVector(), list.ToVector());
  // Adding a list to itself must copy just the items it had at the start. Following the growing
  // list would never end.
  copy.AddStrings(copy);
  EXPECT_EQ(copy.ToVector(), (std::vector<std::string>{"last", "last"}));
}

TEST(ClassesStrings, SameTextIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(SameText("clMaroon", "CLMAROON"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  // These bytes are the two cases of one letter in Latin-1, but just A to Z are folded, so they
  // count as different.
  EXPECT_FALSE(SameText("\xC4", "\xE4"));  // not ASCII letters
}
