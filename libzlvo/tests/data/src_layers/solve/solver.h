// A header of the solve layer.
#pragma once
