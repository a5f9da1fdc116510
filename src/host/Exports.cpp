// The library's three exports (placeholder until the plug-in object exists).
#include "host/Abi.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) void ZRKORBDefProps(char name[12], int32_t* value, void* props) {
  std::strncpy(name, "Quellin", 12);
  *value = 75;
  (void)props;
}
extern "C" __attribute__((visibility("default"))) ZREffect* LoadEffect(HostCallback, intptr_t, intptr_t) { return nullptr; }
extern "C" __attribute__((visibility("default"))) int32_t UnLoadEffect(ZREffect*) { return 1; }
