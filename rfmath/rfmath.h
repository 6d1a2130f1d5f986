#pragma once
// The RF math core: complex and two-port arithmetic of sweep points, byte
// packing of the device protocol, and the numeric classes (polynomial fit,
// cubic spline, per-point moving average). Math only: nothing here includes
// a widget header.
#include "rfmath/bytepack.h"
#include "rfmath/complex.h"
#include "rfmath/cspline.h"
#include "rfmath/movingaver.h"
#include "rfmath/regression.h"
#include "rfmath/twoport.h"
