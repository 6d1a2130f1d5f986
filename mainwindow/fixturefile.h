#pragma once
// The fixture networks of the de-embedding: a Touchstone file of one port's
// network read, converted to real and imaginary parts, renormalised to 50
// ohms and resampled by the network spline onto the sweep plan in force.
//
// The file is read into a copy; the port's FixtureNet arrays change only
// when the whole load succeeds.
#include <string>

class NetworkSpline;

namespace fixturefile {

inline constexpr int kMaxLines = 10001;  // data lines of one file
inline constexpr int kMaxFields = 8;     // data fields of one line

// Loads the network of port 1 (port 0) or port 2 (any other value) from
// `path` into Deembedding().FixtureNet. A failure raises rt::Error whose
// description says what was wrong; a spline failure first shows the spline's
// own message.
void LoadNetwork(const std::string& path, int port, NetworkSpline& spline);

}  // namespace fixturefile
