// BApplication is declared by the application kit; its resource table is the storage kit's.
#include <Application.h>

#include "Resources.h"

BResources* BApplication::AppResources() {
  static BResources resources;
  return &resources;
}
