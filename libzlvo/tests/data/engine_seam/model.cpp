// Fixture: a project header whose name is also a HiGHS folder name.
#include "model.h"
