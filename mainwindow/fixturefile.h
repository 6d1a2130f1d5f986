#pragma once
// The fixture networks of the de-embedding: a Touchstone file of one port's
// network read by the program's Touchstone reader (measfiles/touchstone.h),
// renormalised to 50 ohms and resampled by the network spline onto the sweep
// plan in force.
//
// The file is read into a copy; the port's FixtureNet arrays change only
// when the whole load succeeds.
#include <string>

class NetworkSpline;

namespace fixturefile {

// Loads the network of port 1 (port 0) or port 2 (any other value) from
// `path` into Deembedding().FixtureNet. A failure raises rt::Error whose
// description says what was wrong (the reader's reason names the line and
// the token); a spline failure first shows the spline's own message.
void LoadNetwork(const std::string& path, int port, NetworkSpline& spline);

}  // namespace fixturefile
