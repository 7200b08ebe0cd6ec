// The recap steps whose items other monitoring parts write: game-object positions, the
// parameter-delta monitor and the audio-object recap of the performance counters.
// The monitor calls these at their place in a recap (and when their types stop being watched);
// each part fills its own. Called on the registering thread under the global lock, with the
// queue's write lock held.
#pragma once

namespace VxMonitorRecapHooks {

// Marks every registered game object as moved and posts their positions (type 11).
void RecapRegisteredObjectPositions();
// Starts the parameter-delta monitor (type 56); in_bLogGameSyncs also logs game-sync changes.
void EnableDeltaMonitor(bool in_bLogGameSyncs);
// Stops it (type 56 no longer watched).
void DisableDeltaMonitor();
// The deltas that bring a new sink up to date, when the delta monitor runs; clears the monitor's
// delta-recap flag.
void RecapParamDelta();
// Restarts the counters' audio-object frame count and asks the lower engine for its recap (type 57).
void RecapAudioObject();

}  // namespace VxMonitorRecapHooks
