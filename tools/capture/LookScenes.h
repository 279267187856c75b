// Composed test shots for judging the scene and mesh programs: each replaces
// the loaded timeline with one scene effect over the whole run, with the
// camera, the sun and the mesh frames set as the parameters' defaults, and
// moves environment probe 0 into the shot.
#pragma once

#include <string>

namespace looks {

// Names of the shots, separated by spaces (for the usage text).
const char* names();

// Installs the shot; false if the name is unknown. Call after loadTimeline
// and before the probes are rendered.
bool install(const std::string& name);

}  // namespace looks
