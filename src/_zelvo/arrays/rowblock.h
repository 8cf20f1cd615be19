// Result rows of the array products kept as one block of compressed rows: each result
// expression's linear part is a row of the block until something needs it as a table, so a
// product writes no hash table and problem.addConstraint reads the rows as they are.
#pragma once

#include "arrays/elements.h"

// A block for the rows of a product with the vector `vec`, when every element of `vec` is a
// variable of one live problem and no two are alike (the rows then need no merging of terms):
// the block holds the variables and room for `entries` entries. Null when the vector does not
// qualify (its elements then take the general road, which reports what is wrong with them);
// null with MemoryError when memory runs out (check PyErr_Occurred).
zpy_LinBlock *zpy_blockForVector(PyArrayObject *vec, size_t entries);

// A new expression of the entries [first, last) of the block (positions strictly increasing),
// its linear part that row. `emptyMap`: a row without entries still gets an (empty) linear
// part. New reference, or null with the error set.
PyObject *zpy_blockRowExpression(zpy_LinBlock *b, size_t first, size_t last, bool emptyMap);

// A new expression of the entries [first, last) of the block in any order, possibly naming
// a variable twice: the terms are summed into a table as every other road sums them.
PyObject *zpy_blockSummedExpression(zpy_LinBlock *b, size_t first, size_t last, bool emptyMap);

// Holds the kernel's reference on a block.
struct zpy_BlockRef {
    zpy_LinBlock *b = nullptr;
    zpy_BlockRef() = default;
    zpy_BlockRef(const zpy_BlockRef &) = delete;
    zpy_BlockRef &operator=(const zpy_BlockRef &) = delete;
    ~zpy_BlockRef() {
        if (b) zpy_releaseLinBlock(b);
    }
};
