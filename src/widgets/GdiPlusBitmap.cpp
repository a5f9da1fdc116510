// Loading a picture resource into an owned image.
#include "widgets/GdiPlusBitmap.h"

#include <cstring>

namespace widgets {

CGdiPlusBitmap::~CGdiPlusBitmap() = default;

CGdiPlusBitmapResource::~CGdiPlusBitmapResource() { Release(); }

void CGdiPlusBitmapResource::Release() {
  // The image goes before the bytes it was made from.
  Image.reset();
  Block.reset();
  Size = 0;
}

bool CGdiPlusBitmapResource::Load(int id, const char* type, const res::Module* instance) {
  Release();
  res::Resource found;
  if (!res::Find(instance, id, res::TypeFromName(type) == res::Type::Png ? res::Type::Png : res::Type::Bitmap,
                 &found) ||
      !found.data || found.size == 0)
    return false;
  Block = std::make_unique<unsigned char[]>(found.size);
  std::memcpy(Block.get(), found.data, found.size);
  Size = found.size;
  auto image = std::make_unique<plat::Surface>();
  if (!image->DecodePng(Block.get(), Size)) {
    Release();
    return false;
  }
  Image = std::move(image);
  return true;
}

}  // namespace widgets
