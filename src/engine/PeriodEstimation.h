// What the estimation worker of a real-time identification does: turns the periods the processing
// routine hands over into impulse responses, off the audio thread. The worker's thread, its sets
// and its start and join are the plug-in's EstimationWorker; this is the loop it runs.
#pragma once

class PlugIn;

// The worker's loop, on its thread (EstimationWorker::Start, right after the start of a
// real-time run has made its plans and period sets); returns after the run's last period or when
// the worker is stopped.
void EstimateHandedOverPeriods(PlugIn& plugin);
