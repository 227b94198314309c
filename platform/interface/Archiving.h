// Archiving of interface objects and their instantiation by class name.
//
// An archive is a BMessage whose string "class" names the object's class (most derived
// first, one value per level). instantiate_object() builds an object of the first class
// named, if that class is registered, and only when the whole archive (children included)
// has the field types the classes expect; otherwise it builds nothing and reports the error.
// Built-in classes are always known; a program registers its own with
// register_instantiation().
#pragma once

#include <Message.h>
#include <SupportDefs.h>

class BArchivable {
 public:
  BArchivable() = default;
  explicit BArchivable(BMessage* archive);
  virtual ~BArchivable();
  // Adds "class" and the object's fields. deep: children too.
  virtual status_t Archive(BMessage* archive, bool deep = true) const;
};

using instantiation_func = BArchivable* (*)(BMessage* archive);
// Checks an archive's fields (and its children's) without building anything; B_OK when an
// object can be built from it.
using validation_func = status_t (*)(const BMessage* archive);

// A second registration of a name replaces the first.
void register_instantiation(const char* className, instantiation_func make,
                            validation_func validate = nullptr);
// nullptr and *error (when given) = B_BAD_VALUE for no archive or no "class",
// B_NAME_NOT_FOUND for an unknown class, B_BAD_TYPE for a field of the wrong type.
BArchivable* instantiate_object(BMessage* archive, status_t* error = nullptr);
// B_OK when instantiate_object would succeed.
status_t validate_archive(const BMessage* archive);
// True when the archive's "class" names className at any level.
bool validate_instantiation(const BMessage* archive, const char* className);
