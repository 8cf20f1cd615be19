// Fixture: HiGHS headers are allowed here.
#include "interfaces/highs_c_api.h"
