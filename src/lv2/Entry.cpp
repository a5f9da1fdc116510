// The library's LV2 entry point: the descriptor of the one plug-in and its state interface.
#include "lv2/Wrapper.h"

#include <cstring>
#include <new>

namespace {

using quellin::lv2::Wrapper;

// The handle is the Wrapper pointer that Instantiate returned, so the cast back gives the same
// object.
Wrapper* Of(LV2_Handle h) { return static_cast<Wrapper*>(h); }

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  // No exception may cross into the host: an instance that cannot be made is reported as null.
  try {
    // Create also returns null without throwing, for example when the host offers no urid:map.
    return Wrapper::Create(rate, features);
  } catch (...) {
    return nullptr;
  }
}

// The pointer is only stored here; run() reads or writes through it later, and a null one counts
// as unconnected.
void ConnectPort(LV2_Handle h, uint32_t port, void* data) { Of(h)->Connect(port, data); }
void Activate(LV2_Handle h) { Of(h)->Activate(); }
void Run(LV2_Handle h, uint32_t frames) { Of(h)->Run(frames); }
void Deactivate(LV2_Handle h) { Of(h)->Deactivate(); }
// The destructor joins the control thread before it stops a run and unloads the effect. The handle
// is dead afterwards.
void Cleanup(LV2_Handle h) { delete Of(h); }

LV2_State_Status Save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const* features) {
  try {
    return Of(h)->Save(store, handle, features);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

LV2_State_Status Restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features) {
  try {
    return Of(h)->Restore(retrieve, handle, features);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

const LV2_State_Interface StateInterface = {&Save, &Restore};

// Null tells the host that the extension is not supported.
const void* ExtensionData(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &StateInterface;
  return nullptr;
}

// The functions are matched by position, so their order must follow the fields of LV2_Descriptor.
// The URI is the constant that the bundle's description is written with.
const LV2_Descriptor Descriptor = {quellin::lv2::PluginUri, &Instantiate, &ConnectPort, &Activate,
                                   &Run,                     &Deactivate,  &Cleanup,     &ExtensionData};

}  // namespace

// A host counts up from 0 until it gets null, so index 1 ends its search.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &Descriptor : nullptr;
}
