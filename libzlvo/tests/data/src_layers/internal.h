// The problem declarations.
#pragma once
