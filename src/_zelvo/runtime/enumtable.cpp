// Which enumeration class of zelvo.enums describes the values of a control or attribute.
// The cases come from libzlvo/params/params.tsv (tools/gen_params.py writes enumtable.inc).
#include "runtime/enumtable.h"

const char *zpy_getEnumForControlOrAttrib(int id) {
    switch (id) {
#include "enumtable.inc"
        default: return nullptr;
    }
}
