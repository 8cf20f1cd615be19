// Which enumeration class of zelvo.enums describes the values of a control or attribute.
#pragma once

// The class name, or null when the values are plain numbers.
const char *zpy_getEnumForControlOrAttrib(int id);
