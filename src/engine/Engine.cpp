// Placeholder for the processing routine until it is built.
#include "engine/Engine.h"

int32_t ProcessBlock(PlugIn&, PinFormat**, PinFormat**) { return 1; }
void SplCalibration(PlugIn&) {}
