// The 40 per-problem callback kinds: number, name (as in ZLVOaddcb<name>) and whether the
// kind is raised by the node engine (its registration sends MIP solves there).
//
// One table drives the registration functions (api_callbacks.cpp) and the engine choice
// (callbacks/cb_events.cpp); the number is the index into zo_prob_struct::cbs.
#pragma once

// X(number, name, node_level)
#define ZLVO_CB_KINDS(X)                  \
    X(0, lplog, false)                    \
    X(1, miplog, false)                   \
    X(2, cutlog, true)                    \
    X(3, barlog, false)                   \
    X(4, optnode, true)                   \
    X(5, prenode, true)                   \
    X(6, infnode, true)                   \
    X(7, nodecutoff, true)                \
    X(8, intsol, false)                   \
    X(9, preintsol, true)                 \
    X(10, message, false)                 \
    X(11, mipthread, true)                \
    X(12, destroymt, true)                \
    X(13, bariteration, false)            \
    X(14, presolve, false)                \
    X(15, newnode, true)                  \
    X(16, chgbranchobject, true)          \
    X(17, gapnotify, false)               \
    X(18, usersolnotify, false)           \
    X(19, nodelpsolved, true)             \
    X(20, computerestart, true)           \
    X(21, beforeobjective, false)         \
    X(22, afterobjective, false)          \
    X(23, checktime, false)               \
    X(24, cutround, true)                 \
    X(25, slpcascadeend, false)           \
    X(26, slpcascadestart, false)         \
    X(27, slpcascadevar, false)           \
    X(28, slpcascadevarfail, false)       \
    X(29, slpconstruct, false)            \
    X(30, slpintsol, false)               \
    X(31, slpiterend, false)              \
    X(32, slpiterstart, false)            \
    X(33, slpitervar, false)              \
    X(34, slpdrcol, false)                \
    X(35, msjobstart, false)              \
    X(36, msjobend, false)                \
    X(37, mswinner, false)                \
    X(38, nlpcoefevalerror, false)        \
    X(39, slppreupdatelinearization, false)

namespace zlvo {

enum CbKind : int {
#define ZLVO_CB_ENUM(n, name, node) kCb_##name = n,
    ZLVO_CB_KINDS(ZLVO_CB_ENUM)
#undef ZLVO_CB_ENUM
};

}  // namespace zlvo
