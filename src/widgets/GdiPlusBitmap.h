// Holders of one decoded picture for the anti-aliased drawing: CGdiPlusBitmap owns the image;
// CGdiPlusBitmapResource loads it from one of the plug-in's resources and keeps the copy of the
// resource's bytes that the image was decoded from for as long as the image lives.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/Canvas.h"
#include "resources/Resources.h"

namespace widgets {

class CGdiPlusBitmap {
 public:
  CGdiPlusBitmap() = default;
  CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
  CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;
  virtual ~CGdiPlusBitmap();

  // The image, or null when none is held.
  plat::Surface* Bitmap() const { return Image.get(); }
  operator plat::Surface*() const { return Image.get(); }

 protected:
  std::unique_ptr<plat::Surface> Image;
};

class CGdiPlusBitmapResource : public CGdiPlusBitmap {
 public:
  CGdiPlusBitmapResource() = default;
  ~CGdiPlusBitmapResource() override;

  // Loads resource `id`: of type PNG when `type` is "PNG", a BITMAP for any other type string.
  // Whatever was held before is released first. False when the resource is missing, empty or
  // does not decode; nothing is held then.
  bool Load(int id, const char* type, const res::Module* instance = res::ThisModule());

  size_t BlockSize() const { return Size; }

 private:
  void Release();

  std::unique_ptr<unsigned char[]> Block;  // the resource's bytes, behind the image
  size_t Size = 0;
};

}  // namespace widgets
