#include "rfmath/complex.h"
