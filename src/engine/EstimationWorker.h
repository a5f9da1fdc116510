// The estimation worker of a real-time identification: the thread that turns the periods the
// processing routine hands over into impulse responses, off the audio thread.
#pragma once

class PlugIn;

// Window thread, right after StartProcessing of a real-time run (its plans and period sets are
// made): starts the run's worker. PlugIn::JoinEstimationWorker stops it (StopProcessing, the
// next start, destruction).
void StartEstimationWorker(PlugIn& plugin);
