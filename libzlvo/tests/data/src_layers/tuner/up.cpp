// Includes a header of the solve layer from the parts layer.
#include "solve/solver.h"
#include "params.h"
