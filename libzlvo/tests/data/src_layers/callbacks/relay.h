// A header of the callbacks layer that includes the problem declarations.
#pragma once

#include "internal.h"
