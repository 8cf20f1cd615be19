// Which enumeration class of zelvo.enums describes the values of a control or attribute.
// The cases come from libzlvo/params/params.tsv (tools/gen_params.py writes enumtable.inc).
#include "runtime/enumtable.h"

#include <zlvo.h>

const char *zpy_getEnumForControlOrAttrib(int id) {
    switch (id) {
#include "runtime/enumtable.inc"
        default: return nullptr;
    }
}
