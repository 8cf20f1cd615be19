// Views of Python arguments walked in lock step (constraints beside their names).
#include <nanobind/nanobind.h>

#include "model/internal.h"
#include "runtime/numpy.h"

namespace {

// Wraps each Python argument in a view, checks that the views have matching shapes, and hands out
// one iterator that steps through them together. makeParallelIterator picks the walk: by the keys
// of the first dictionary, by multi-index for arrays of two or more dimensions, otherwise item by
// item. A caller tests valid() before it reads stepKey() and elementAt(), which return new
// references, and then calls advance(). Inside the walks a failed Python call leaves as
// nanobind::python_error, which carries the pending Python error.
[[noreturn]] void raise(PyObject *type, const char *text) {
    PyErr_SetString(type, text);
    throw nanobind::python_error();
}

[[noreturn]] void rethrow() {
    throw nanobind::python_error();
}

// Passes the result of a Python call through, or throws when it is null. The failed call must have
// left a Python error set, because python_error captures the pending one.
PyObject *check(PyObject *o) {
    if (!o) rethrow();
    return o;
}

// A Python iterator read one item ahead, on first demand; owns the iterator and the item.
class LazyNext {
  public:
    // Takes over the caller's reference to `it`; the destructor drops it.
    explicit LazyNext(PyObject *it) : it_(it) {}
    ~LazyNext() {
        Py_XDECREF(cur_);
        Py_XDECREF(it_);
    }
    LazyNext(const LazyNext &) = delete;
    LazyNext &operator=(const LazyNext &) = delete;
    PyObject *iterator() const { return it_; }
    PyObject *current() {
        fetch();
        return cur_;
    }
    // The first item is fetched before it is dropped, so advancing a fresh iterator over [a, b]
    // lands on b and not on a.
    void advance() {
        fetch();
        // Cleared before the iterator runs again, so cur_ is null and not a released object if
        // PyIter_Next fails.
        Py_CLEAR(cur_);
        cur_ = PyIter_Next(it_);
        // PyIter_Next returns null both at the end and on failure; only a pending error tells them
        // apart.
        if (!cur_ && PyErr_Occurred()) rethrow();
    }

  private:
    void fetch() {
        if (fetched_) return;
        // Set before the read, so an exhausted or failing iterator is not read a second time by
        // current(); a null cur_ then means there is no item.
        fetched_ = true;
        cur_ = PyIter_Next(it_);
        if (!cur_ && PyErr_Occurred()) rethrow();
    }
    PyObject *it_;
    PyObject *cur_ = nullptr;
    bool fetched_ = false;
};

class ScalarContainer : public zpy_ContainerView {
  public:
    using zpy_ContainerView::zpy_ContainerView;
    // Yields the one object once: it is valid until the first advance() drops the reference.
    class Iter : public zpy_ContainerView::Iterator {
      public:
        explicit Iter(PyObject *o) : obj_(newRef(o)) {}
        ~Iter() override { Py_XDECREF(obj_); }
        void advance() override { Py_CLEAR(obj_); }
        PyObject *current() override { return obj_; }
        bool valid() override { return obj_ != nullptr; }

      private:
        PyObject *obj_;
    };
    // One entry, so a scalar matches a one-item list or an array of shape (1,) in
    // checkParallelShapes.
    std::vector<int64_t> shape() override { return {1}; }
    bool isIterable() override { return false; }
    bool isDict() override { return false; }
    std::unique_ptr<Iterator> makeIterator() override { return std::make_unique<Iter>(obj_); }
};

class IterableContainer : public zpy_ContainerView {
  public:
    using zpy_ContainerView::zpy_ContainerView;
    class Iter : public zpy_ContainerView::Iterator {
      public:
        explicit Iter(PyObject *it) : next_(it) {}
        void advance() override { next_.advance(); }
        PyObject *current() override { return next_.current(); }
        // Asking for validity reads the first item if none has been read yet, so this call can run
        // Python code and throw.
        bool valid() override { return next_.current() != nullptr; }

      private:
        LazyNext next_;
    };
    // Arrays report every dimension and other objects a single length. An object without a length,
    // such as a generator, gives {-1}, which checkParallelShapes takes as unknown.
    std::vector<int64_t> shape() override {
        if (PyArray_Check(obj_)) {
            PyArrayObject *a = reinterpret_cast<PyArrayObject *>(obj_);
            std::vector<int64_t> s;
            for (int i = 0; i < PyArray_NDIM(a); ++i) s.push_back(PyArray_DIM(a, i));
            return s;
        }
        Py_ssize_t n = PyObject_Length(obj_);
        if (n < 0) {
            // A missing length is an accepted answer here, so its error must not stay pending and
            // be mistaken for a later failure.
            PyErr_Clear();
            return {-1};
        }
        return {static_cast<int64_t>(n)};
    }
    bool isIterable() override { return true; }
    bool isDict() override { return PyDict_Check(obj_); }
    std::unique_ptr<Iterator> makeIterator() override {
        return std::make_unique<Iter>(check(PyObject_GetIter(obj_)));
    }
};

class ParallelIterator : public ParallelContainers::Iterator {
  public:
    explicit ParallelIterator(std::vector<std::unique_ptr<zpy_ContainerView::Iterator>> its)
        : its_(std::move(its)) {}
    void advance() override {
        for (auto &it : its_) it->advance();
        ++step_;
    }
    PyObject *elementAt(size_t i) override {
        PyObject *o = its_.at(i)->current();
        // An exhausted iterator gives None in place of null, so the caller still gets an owned
        // reference.
        return o ? newRef(o) : newRef(Py_None);
    }
    // The key of an item-by-item walk is the step number, counted from 0.
    PyObject *stepKey() override { return check(PyLong_FromUnsignedLongLong(step_)); }
    // Ends when no iterator has an item left, which also covers a walk over no arguments. If only
    // some have run out it raises: two generators of 2 and 3 items pass the shape check and are
    // caught here on the third step.
    bool valid() override {
        size_t n = 0;
        for (auto &it : its_) n += it->valid() ? 1 : 0;
        if (n == 0) return false;
        if (n == its_.size()) return true;
        raise(zpy_interf_exc, "Arguments have different shapes");
    }

  private:
    std::vector<std::unique_ptr<zpy_ContainerView::Iterator>> its_;
    uint64_t step_ = 0;
};

class DictIterator : public ParallelContainers::Iterator {
  public:
    // Takes over one reference to each dictionary; the keys come from a single iterator, and
    // elementAt looks each key up in the dictionary asked for.
    DictIterator(std::vector<PyObject *> dicts, std::unique_ptr<zpy_ContainerView::Iterator> keys)
        : dicts_(std::move(dicts)), keys_(std::move(keys)) {}
    ~DictIterator() override {
        for (PyObject *d : dicts_) Py_DECREF(d);
    }
    void advance() override { keys_->advance(); }
    PyObject *elementAt(size_t i) override {
        PyObject *key = keys_->current();
        PyObject *v = PyObject_GetItem(dicts_.at(i), key);
        if (!v) {
            if (PyErr_ExceptionMatches(PyExc_KeyError)) {
                // Replaces the plain KeyError with one that names the key. Other errors, for
                // example from comparing keys, go out unchanged.
                PyErr_Clear();
                PyErr_Format(zpy_interf_exc, "No entry in dictionary arg for key %S", key);
            }
            rethrow();
        }
        return v;
    }
    PyObject *stepKey() override { return newRef(keys_->current()); }
    bool valid() override { return keys_->valid(); }

  private:
    std::vector<PyObject *> dicts_;
    std::unique_ptr<zpy_ContainerView::Iterator> keys_;
};

class NumPyIterator : public ParallelContainers::Iterator {
  public:
    explicit NumPyIterator(PyObject *nditer) : next_(nditer) {}
    void advance() override { next_.advance(); }
    // Needs a current item, so an exhausted walk raises here. The result is a plain Python object,
    // because item() unwraps the zero-dimensional array that nditer hands out.
    PyObject *elementAt(size_t i) override {
        PyObject *cur = next_.current();
        if (!cur) raise(zpy_interf_exc, "Arguments have different shapes");
        // nditer yields a tuple for several operands but a bare array for one. The entry is
        // borrowed in both cases and must not be released.
        PyObject *entry =
            PyTuple_Check(cur) ? PyTuple_GetItem(cur, static_cast<Py_ssize_t>(i)) : cur;
        if (!entry) rethrow();
        return check(PyObject_CallMethod(entry, "item", nullptr));
    }
    // Joins the indices with commas, so the multi-index (1, 2) becomes the string "1,2". It
    // matches the current element because next_ has read no further than that item.
    PyObject *stepKey() override {
        PyObject *mi = check(PyObject_GetAttrString(next_.iterator(), "multi_index"));
        std::string key;
        for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(mi); ++k) {
            if (k) key += ",";
            long long at = PyLong_AsLongLong(PyTuple_GET_ITEM(mi, k));
            // -1 is also what a failed conversion returns, so the error state decides.
            if (at == -1 && PyErr_Occurred()) {
                Py_DECREF(mi);
                rethrow();
            }
            key += std::to_string(at);
        }
        Py_DECREF(mi);
        return check(PyUnicode_FromString(key.c_str()));
    }
    bool valid() override { return next_.current() != nullptr; }

  private:
    LazyNext next_;
};

}  // namespace

std::unique_ptr<zpy_ContainerView> zpy_makeContainerView(PyObject *o) {
    // Bytes are walked item by item here; str is one value.
    if (zpy_containerKind(o) == ZPY_NEST_LEAF || PyUnicode_Check(o))
        return std::make_unique<ScalarContainer>(o);
    return std::make_unique<IterableContainer>(o);
}

bool isIterableArg(PyObject *o) {
    return zpy_makeContainerView(o)->isIterable();
}

// Returns the index of the view just added, which is the `i` that elementAt expects for this
// argument.
int appendContainer(std::vector<std::unique_ptr<zpy_ContainerView>> &views, PyObject *o) {
    views.push_back(zpy_makeContainerView(o));
    return static_cast<int>(views.size()) - 1;
}

// Only a zero-dimensional array is unwrapped; everything else comes back as the same object with a
// new reference. A failing item() call returns null with its error set.
PyObject *unwrapNumpyScalar(PyObject *o) {
    if (PyArray_Check(o) && PyArray_NDIM(reinterpret_cast<PyArrayObject *>(o)) == 0)
        return PyObject_CallMethod(o, "item", nullptr);
    return newRef(o);
}

// Requires all views to be dictionaries or none, then equal shapes. Equal sizes do not prove that
// dictionaries share their keys; that shows up only in DictIterator::elementAt.
void checkParallelShapes(std::vector<std::unique_ptr<zpy_ContainerView>> &views) {
    if (views.size() < 2) return;
    bool dict0 = views[0]->isDict();
    for (size_t i = 1; i < views.size(); ++i)
        if (views[i]->isDict() != dict0)
            raise(zpy_interf_exc,
                  "Dictionary arguments are not compatible with other argument types");
    std::vector<int64_t> ref = views[0]->shape();
    for (size_t i = 1; i < views.size(); ++i) {
        std::vector<int64_t> s = views[i]->shape();
        if (ref.size() == 1 && s.size() == 1 && (ref[0] == -1 || s[0] == -1)) {
            // The first known length becomes the reference: {-1}, {3}, {4} sets it to {3} at the
            // second view and raises at the third. An unknown length only matches one-dimensional
            // shapes.
            if (ref[0] == -1 && s[0] != -1) ref = s;
            continue;
        }
        if (s != ref) raise(zpy_interf_exc, "Arguments have different shapes");
    }
}

std::unique_ptr<ParallelContainers::Iterator> makeParallelIterator(
    std::vector<std::unique_ptr<zpy_ContainerView>> &views) {
    checkParallelShapes(views);
    if (views.empty())
        return std::make_unique<ParallelIterator>(
            std::vector<std::unique_ptr<zpy_ContainerView::Iterator>>());
    if (views[0]->isDict()) {
        std::vector<PyObject *> dicts;
        // These references pass to DictIterator, whose destructor releases them.
        for (auto &v : views) dicts.push_back(newRef(v->object()));
        return std::make_unique<DictIterator>(std::move(dicts), views[0]->makeIterator());
    }
    // Only arrays report two or more dimensions, and the shapes were found equal above, so each
    // operand given to nditer is an array of the same shape. One-dimensional arrays take the
    // item-by-item walk below and get step numbers as keys.
    if (views[0]->shape().size() >= 2) {
        PyObject *np = check(PyImport_ImportModule("numpy"));
        PyObject *ops = PyList_New(0);
        for (auto &v : views)
            if (!ops || PyList_Append(ops, v->object()) < 0) {
                Py_XDECREF(ops);
                Py_DECREF(np);
                rethrow();
            }
        // multi_index is what stepKey reads; refs_ok lets nditer accept arrays of Python objects.
        PyObject *flags = Py_BuildValue("[ss]", "multi_index", "refs_ok");
        PyObject *it = flags ? PyObject_CallMethod(np, "nditer", "OO", ops, flags) : nullptr;
        Py_XDECREF(flags);
        Py_DECREF(ops);
        Py_DECREF(np);
        return std::make_unique<NumPyIterator>(check(it));
    }
    std::vector<std::unique_ptr<zpy_ContainerView::Iterator>> its;
    for (auto &v : views) its.push_back(v->makeIterator());
    return std::make_unique<ParallelIterator>(std::move(its));
}
