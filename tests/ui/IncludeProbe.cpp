// Compiled only by the include-rule test, with the window's include folders: the plug-in's header
// is visible to the window, the processing routine's is not, so this file must fail on the second.
#include "plugin/PlugIn.h"
#include "engine/Engine.h"
