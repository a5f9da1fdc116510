// Placeholder for the save threads until they are built.
#include "files/SaveThreads.h"

void ArmSaveThread(PlugIn&) {}
