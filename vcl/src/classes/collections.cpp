// Collections and their items.
#include <algorithm>

#include "nimbhint/vcl/classes.h"

namespace vcl {

// Keeps ordered lists of items and reports changes to them. Membership has a single path:
// SetCollection updates both the item's collection_ and the collection's items_, and constructors,
// destructors, Add and Delete all go through it. Changes end in TCollection::Changed, which stays
// silent while updateCount_ is above zero and otherwise calls Update, then OnChange. A collection
// owns its items and deletes those left when it is destroyed.
const TClassInfo& TCollectionItem::StaticClass() {
  static const TClassInfo info{"TCollectionItem", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

const TClassInfo& TCollection::StaticClass() {
  static const TClassInfo info{"TCollection", &TPersistent::StaticClass(), nullptr, {}, {}, {}};
  return info;
}

TCollectionItem::TCollectionItem(TCollection* collection) {
  SetCollection(collection);
}

// Leaving the list here is what lets the loops that delete items_.back() come to an end.
TCollectionItem::~TCollectionItem() {
  SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* c) {
  if (c == collection_) return;
  if (collection_) {
    auto& items = collection_->items_;
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    // Saved because collection_ is cleared before the report, so handlers see the item already
    // detached.
    TCollection* old = collection_;
    collection_ = nullptr;
    old->Changed(nullptr);
  }
  if (c) {
    c->items_.push_back(this);
    collection_ = c;
    // Every joining takes a fresh number, so an item that leaves and returns gets a new ID.
    id_ = c->nextId_++;
    c->Changed(nullptr);
  }
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int i) {
  const int current = Index();
  if (current < 0 || i == current) return;
  auto& items = collection_->items_;
  // The target is the position after the move: in A, B, C, moving A to 2, or to 10, gives B, C, A.
  i = std::clamp(i, 0, int(items.size()) - 1);
  items.erase(items.begin() + current);
  items.insert(items.begin() + i, this);
  collection_->Changed(nullptr);
}

std::string TCollectionItem::DisplayName() const {
  return ClassName();
}

void TCollectionItem::Assign(TPersistent* source) {
  auto* item = dynamic_cast<TCollectionItem*>(source);
  // The classes must be identical; a descendant or null goes to the base, which raises an
  // exception for null.
  if (!item || item->ClassType() != ClassType()) return TPersistent::Assign(source);
  for (const TPropInfo* p : ClassType()->AllProps()) {
    if (p->getOrd && p->setOrd) p->setOrd(this, p->getOrd(item));
    if (p->getFloat && p->setFloat) p->setFloat(this, p->getFloat(item));
    if (p->getStr && p->setStr) p->setStr(this, p->getStr(item));
  }
}

TCollection::TCollection(TClass itemClass, ItemFactory factory, TPersistent* owner)
    : itemClass_(itemClass), factory_(factory), owner_(owner) {}

TCollection::~TCollection() {
  // Never lowered again, so no change is reported during destruction.
  ++updateCount_;
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Items(int i) const {
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return items_[std::size_t(i)];
}

TCollectionItem* TCollection::Add() {
  if (!factory_) throw EInvalidOperation("Cannot add items to this collection");
  TCollectionItem* item = factory_(this);
  // For factories that do not attach the item themselves.
  if (item->Collection() != this) item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int i) {
  // Items checks the range first.
  delete Items(i);
}

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->ID() == id) return item;
  return nullptr;
}

void TCollection::EndUpdate() {
  // Only the outermost call reports, and a surplus call does nothing.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed(nullptr);
}

void TCollection::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TCollection*>(source);
  if (!other || other->itemClass_ != itemClass_) return TPersistent::Assign(source);
  // Without this test, Clear would empty the source as well.
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    // Ends the update on failure too, or later changes would go unreported; items copied so far
    // remain.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed(TCollectionItem* item) {
  if (updateCount_ > 0) return;
  Update(item);
  OnChange(this);
}

}  // namespace vcl
