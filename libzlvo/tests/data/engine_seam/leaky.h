// Fixture: a HiGHS header outside engine/highs/, angle brackets.
#include <Highs.h>
