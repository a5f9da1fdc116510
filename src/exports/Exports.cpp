// The library's three exports: the display name and default properties, and the creation and
// destruction of plug-in instances.
#include "host/Abi.h"
#include "plugin/PlugIn.h"

#include <cstring>
#include <new>

extern "C" __attribute__((visibility("default"))) void ZRKORBDefProps(char name[12], int32_t* value,
                                                                      void* props) {
  if (name) std::strncpy(name, "Quellin", 12);  // pads the rest of the 12 bytes with zeros
  if (value) *value = 75;
  if (props) {
    const int32_t one = 1;
    auto* bytes = static_cast<unsigned char*>(props);
    std::memcpy(bytes + 0, &one, 4);
    std::memcpy(bytes + 4, &one, 4);
    std::memcpy(bytes + 16, &one, 4);
  }
}

extern "C" __attribute__((visibility("default"))) ZREffect* LoadEffect(HostCallback callback,
                                                                       intptr_t hostValue,
                                                                       intptr_t parentWindow) {
  // No exception may cross into the host: a plug-in that cannot be made is reported as null.
  try {
    PlugIn* p = new (std::nothrow) PlugIn(callback, hostValue, parentWindow);
    return p;
  } catch (...) {
    return nullptr;
  }
}

extern "C" __attribute__((visibility("default"))) int32_t UnLoadEffect(ZREffect* effect) {
  if (effect) effect->Header.Operations->Destroy(effect, 1);
  return 1;
}
