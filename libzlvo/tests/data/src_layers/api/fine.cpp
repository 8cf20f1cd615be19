// The C entry points may include every layer.
#include "solve/solver.h"
