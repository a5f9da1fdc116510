// Finding the plug-in's embedded pictures by resource number and type.
#include "resources/Resources.h"

#include <cstring>

#include "resources/Pictures.h"

namespace res {

struct Module {
  const pictures::Entry* entries;
  int count;
};

namespace {
const Module kThisModule{pictures::kEntries, pictures::kEntryCount};
}  // namespace

// The match is case-sensitive: null and any other name, "png" included, give Bitmap.
Type TypeFromName(const char* name) {
  if (name && std::strcmp(name, "PNG") == 0) return Type::Png;
  if (name && std::strcmp(name, "ICON") == 0) return Type::Icon;
  return Type::Bitmap;
}

const Module* ThisModule() { return &kThisModule; }

bool Find(const Module* module, int id, Type type, Resource* out) {
  if (!module) return false;
  for (int i = 0; i < module->count; ++i) {
    const pictures::Entry& e = module->entries[i];
    // The picture drawer writes types as bare numbers (0 bitmap, 1 PNG, 2 icon), so reordering
    // Type's enumerators would break this match.
    if (e.id != id || e.type != static_cast<int>(type) || e.size == 0) continue;
    // A null out only tests for presence; otherwise it points into the table, with no copy to
    // free.
    if (out) *out = {e.data, e.size};
    return true;
  }
  return false;
}

}  // namespace res
