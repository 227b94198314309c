// Typed blobs compiled into the program: the built-in language text ('CSTR' 3000), the
// archived preferences view ('ARCV' "PrefViewRsrc") and the like.
//
// A resource is made from a file at build time with the CMake helper of cmake/Resources.cmake:
//
//   kalvo_resource(TARGET kalvo_app TYPE CSTR ID 3000 NAME "BuiltInText" FILE English.llt)
//
// TYPE is four characters, ID an int32, NAME optional. The file becomes a byte array in a
// generated source (re-made when the file changes) that registers itself before main. The
// helper makes sure the registration is linked even when TARGET is a static library: it adds
// the generated object to the link of every executable that uses TARGET.
//
// BResources() is the program's own table (also BApplication::AppResources()). The data are
// read-only and live as long as the program; nothing is copied.
#pragma once

#include <SupportDefs.h>

namespace kalvo {

// One compiled-in resource; generated code makes them, nothing else should.
struct resource_entry {
  type_code type;
  int32 id;
  const char* name;  // "" when the resource has no name
  const void* data;
  size_t size;
  resource_entry* next;
};

// Links an entry into the program's table. Constant-initialised list head: safe to call from
// any static constructor, whatever the order.
void register_resource(resource_entry* entry) noexcept;

}  // namespace kalvo

class BResources {
 public:
  BResources() = default;

  // The data and their size, or null (size untouched) when there is no such resource.
  const void* LoadResource(type_code type, int32 id, size_t* size) const;
  const void* LoadResource(type_code type, const char* name, size_t* size) const;
  bool HasResource(type_code type, int32 id) const;
  bool HasResource(type_code type, const char* name) const;
  // Either output may be null.
  bool GetResourceInfo(type_code type, int32 id, const char** name, size_t* size) const;
  bool GetResourceInfo(type_code type, const char* name, int32* id, size_t* size) const;

 private:
  static const kalvo::resource_entry* Find(type_code type, int32 id);
  static const kalvo::resource_entry* Find(type_code type, const char* name);
};
