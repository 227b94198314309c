/*
 * Keeps the program's resources in a linked list that registration extends without a lock. The
 * BResources methods search it through the two Find overloads and hand out pointers to the
 * registered data itself.
 */
#include "Resources.h"

#include <atomic>
#include <cstring>

namespace {
// Registration runs during static initialisation, possibly from several libraries' objects;
// readers come only after main starts.
constinit std::atomic<kalvo::resource_entry*> gHead{nullptr};
}  // namespace

namespace kalvo {

// Puts the entry at the head of the list. The list keeps the pointer, so the entry must stay
// alive, and it must be registered only once or the list would loop.
void register_resource(resource_entry* entry) noexcept {
  entry->next = gHead.load(std::memory_order_relaxed);
  // A failed exchange stores the current head in entry->next, so the loop needs no body. Release
  // pairs with the acquire in Find, making the entry's fields visible to readers.
  while (!gHead.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                      std::memory_order_relaxed)) {
  }
}

}  // namespace kalvo

// The newest entry comes first, so among duplicates the one registered last wins.
const kalvo::resource_entry* BResources::Find(type_code type, int32 id) {
  for (auto* e = gHead.load(std::memory_order_acquire); e != nullptr; e = e->next)
    if (e->type == type && e->id == id) return e;
  return nullptr;
}

const kalvo::resource_entry* BResources::Find(type_code type, const char* name) {
  // Resources without a name hold "", so an empty search must not match them.
  if (name == nullptr || *name == '\0') return nullptr;
  for (auto* e = gHead.load(std::memory_order_acquire); e != nullptr; e = e->next)
    if (e->type == type && strcmp(e->name, name) == 0) return e;
  return nullptr;
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* size) const {
  const auto* e = Find(type, id);
  if (e == nullptr) return nullptr;
  if (size != nullptr) *size = e->size;
  return e->data;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* size) const {
  const auto* e = Find(type, name);
  if (e == nullptr) return nullptr;
  if (size != nullptr) *size = e->size;
  return e->data;
}

bool BResources::HasResource(type_code type, int32 id) const { return Find(type, id) != nullptr; }
bool BResources::HasResource(type_code type, const char* name) const { return Find(type, name) != nullptr; }

bool BResources::GetResourceInfo(type_code type, int32 id, const char** name, size_t* size) const {
  const auto* e = Find(type, id);
  if (e == nullptr) return false;
  if (name != nullptr) *name = e->name;
  if (size != nullptr) *size = e->size;
  return true;
}

bool BResources::GetResourceInfo(type_code type, const char* name, int32* id, size_t* size) const {
  const auto* e = Find(type, name);
  if (e == nullptr) return false;
  if (id != nullptr) *id = e->id;
  if (size != nullptr) *size = e->size;
  return true;
}
