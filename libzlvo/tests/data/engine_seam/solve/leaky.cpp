// Fixture: a HiGHS header outside engine/highs/.
#include "lp_data/HighsLp.h"
