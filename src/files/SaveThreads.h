// The background save thread of a real-time identification.
#pragma once

class PlugIn;

// Window thread, at the start of a run in mode 1 (after any previous save thread was joined):
// starts the run's save thread, which waits until the processing routine marks the run complete
// and then saves, or ends without saving when the run is cancelled.
void ArmSaveThread(PlugIn& plugin);
