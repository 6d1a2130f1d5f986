#include "platform/textfile.h"
