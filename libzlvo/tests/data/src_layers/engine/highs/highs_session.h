// Reaches the problem record through a header of the callbacks layer.
#pragma once

#include "callbacks/relay.h"
