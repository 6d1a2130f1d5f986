#include "calibration/sweepplan.h"
