/*
 * zlvo.h - C API of libzlvo, the solver library behind the zelvo Python module.
 *
 * Every function returns an int status (0 = success) and, on failure, records
 * a last error (code + text starting with the function name) on the object it
 * was called on.  Array arguments of the *_witharraysizes forms are each
 * followed by their element count as int64_t.
 *
 * Self-contained C header: usable from C and C++.
 */
#ifndef ZLVO_H
#define ZLVO_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(ZLVO_BUILDING)
/* The build of the DLL itself has to define ZLVO_BUILDING so that its functions are exported. If
   it were left undefined there, the functions would be marked as imported in the very module that
   defines them, and this header would not put them in the export table. */
#define ZLVO_API __declspec(dllexport)
#else
/* Programs that only use the DLL leave ZLVO_BUILDING undefined and land here. The attribute tells
   the compiler that the function lives in another module, so a call can go directly through the
   import table instead of through a small jump stub. */
#define ZLVO_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
/* Keeps these functions in the dynamic symbol table even when the library is compiled with
   -fvisibility=hidden. In such a build a function declared without ZLVO_API would link inside the
   library but stay invisible to the programs and modules that load it. */
#define ZLVO_API __attribute__((visibility("default")))
#else
#define ZLVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles ---- */
struct zo_prob_struct;
/* The structs are declared but not defined, so a caller can hold pointers to them but cannot take
   their size, copy them by value or reach a field. Their layout can therefore change without
   callers being recompiled. */
struct tagZSLPproblem;
/* This declaration has to stand at file scope before the prototypes that name the struct. In C, a
   struct tag first seen inside a parameter list belongs to that one prototype, and the callback
   types and the ZLVO_bo_ functions below would then each take a different, incompatible type. */
struct zo_user_branch_entity_s;
struct zo_poolcut_s;
/* Handlers receive pointers of this type without knowing which kind of object is behind them;
   ZLVOgetobjecttypename takes the same pointer and gives back a type name as text. */
struct zo_object_s;

/* The typedef hides a pointer, which has two effects. Writing const ZLVOprob makes the handle
   constant and not the problem behind it. A function that takes a ZLVOprob gets a copy of the
   pointer, so it cannot change the caller's variable; ZLVOcreateprob therefore takes the address
   of the handle. */
typedef struct zo_prob_struct *ZLVOprob; /* problem */
/* A separate pointer type from ZLVOprob, so the compiler reports a ZSLP call made with the wrong
   one of the two handles. ZSLPcreateprob works with both at once. */
typedef struct tagZSLPproblem *ZSLPprob; /* nonlinear problem attached to a ZLVOprob */
/* The functions and callback types below spell out the struct pointer instead of using this name.
   The two are the same type, so variables declared either way can be mixed freely. */
typedef struct zo_user_branch_entity_s *ZLVObranchobj; /* branching entity (convenience name) */
/* Unlike the other handle names this typedef is the struct itself and not a pointer to it. An
   array of cut handles is thus PoolCut **, and an array that a function promises not to modify is
   PoolCut *const *. */
typedef struct zo_poolcut_s PoolCut;                   /* cut-pool entry; handles are PoolCut* */
typedef struct zo_object_s ZLVOobject_s; /* any library object, seen by message handlers */

/* Value record of ZLVOslpgetcolinfo / ZLVOslpgetrowinfo. */
typedef struct zo_alltypes {
    /* The members share the same bytes, so one value at a time is held and kind says which. With
       kind 1, reading value.d would turn the bits of an integer into an unrelated double; with
       kind 0 neither member has a meaning. */
    union {
        int i;
        double d;
    } value;  /* 8 bytes */
    /* Standing after the union, this field lies at offset 8. Where double is aligned to 8 bytes
       the record is padded to 16 bytes (8 + 4 + 4), and a binding that lays the struct out by hand
       has to reproduce that size. */
    int kind; /* 0 none, 1 int (value.i), 2 double (value.d) */
} zo_alltypes;

/* ---- Return codes ---- */
#define ZLVO_OK 0
/* Callers can treat 0 as success and other values as failure, as the benchmarks do with rc != 0.
   The values are not consecutive, so they cannot be used to index a table of messages without
   gaps. */
#define ZLVO_RC_FAIL 1           /* general failure */
#define ZLVO_RC_INVALID 2        /* invalid argument */
/* Distinct from ZLVO_RC_INVALID, so a caller can tell an index outside the model from an argument
   that is wrong in itself. */
#define ZLVO_RC_RANGE 3          /* index out of range */
/* ZSLPinit has two codes for the same outcome, this one and ZLVO_RC_NOSLP2 (352). A caller that
   wants to carry on without the nonlinear layer has to accept both, since a test for 4 alone would
   treat 352 as an unexpected error. */
#define ZLVO_RC_NOSLP 4          /* ZSLPinit only: nonlinear layer unavailable */
/* Covers a result that does not exist at the moment, which is different from a bad request: the
   same call may succeed later, for instance once a solve has produced a solution. */
#define ZLVO_RC_NOTAVAIL 5       /* no solution, basis, ray, IIS, context... */
#define ZLVO_RC_NOMEM 6          /* out of memory */
#define ZLVO_RC_FILE 7           /* file not found, unreadable, unwritable or unparsable */
#define ZLVO_RC_UNSUPPORTED 8    /* not supported by libzlvo */
/* A NULL or destroyed handle is reported by a code, and there is then no object on which the usual
   last error could be recorded. The return value is what the caller has to go by. */
#define ZLVO_RC_BADHANDLE 10     /* invalid, NULL, destroyed or expired handle */
#define ZLVO_RC_NOTINIT 11       /* library not initialised */
#define ZLVO_RC_NOTALLOWED 12    /* not allowed on this handle or in this state */
/* A test for nonzero would count this value as a failure. It does no harm in the benchmarks, which
   check ZLVOinit with != 0 or not at all, because this library returns 0 when it succeeds. */
#define ZLVO_RC_INIT_OK2 32      /* ZLVOinit only: also success (libzlvo returns 0) */
#define ZLVO_RC_NOSLP2 352       /* ZSLPinit only: nonlinear layer unavailable */
/* Keeps the number taken so that an error raised by the Python module itself cannot be confused
   with one that came from a library function. */
#define ZLVO_RC_MODULE_ERROR 884 /* reserved for the Python module; never returned */
/* Tells a caller that the handle is good but busy. ZLVOisprobinuse asks about the same state
   without attempting the operation first. */
#define ZLVO_RC_INUSE 1056       /* problem held by a running solve */

/* ---- Buffer caps ---- */
#define ZLVO_MAXERRORLEN 511 /* last-error text bytes, NUL excluded */
/* ZLVOgetversion receives a bare pointer with no size, so the function cannot check the room it
   was given. The caller has to size the buffer in advance, and this constant exists for that. */
#define ZLVO_MAXVERSIONLEN 16
#define ZLVO_MAXBANNERLEN 512
/* ZLVOgetprobname has no size argument either, so a buffer picked by guesswork could be overrun by
   a long name. The constant gives the caller a fixed length to plan for. */
#define ZLVO_MAXPROBNAMELEN 1024
/* Matters most for ZLVOgetstrcontrol, which writes to a bare buffer. ZLVOgetstringcontrol and
   ZLVOgetstringattrib take the buffer size and report a length, so they do not depend on the
   caller knowing this limit. */
#define ZLVO_MAXSTRINGLEN 1023 /* string controls/attributes */
#define ZLVO_MAXNAMELEN 8192   /* entity names */
/* This is an ordinary finite double, so isinf() is false for it, and comparisons with it should be
   >= or <= rather than a test for true infinity. The benchmarks pass it as the upper bound of a
   free-above column, and the direct HiGHS path turns every upper bound of at least 1e20 into
   INFINITY because HiGHS expects the IEEE value. */
#define ZLVO_INFINITY 1.0e20

/* ---- Control and attribute ids (generated from libzlvo/params/params.tsv) ---- */
#include "zlvo_ids.h"

/* ---- Other fixed values ---- */
#define ZLVO_FORMULA_NOCOL (-1000) /* formula column meaning "not attached to a column" */
/* The two state values are single bits, bit 0 here and bit 29 below, and are to be tested with &
   and not with ==. A state with both set is 0x20000001, which equals neither constant. */
#define ZLVO_SLPSTATE_CONSTRUCTED 0x1
#define ZLVO_SLPSTATE_PRESOLVED 0x20000000
/* The flag values share no bits, so they can be combined: 32 | 1 = 33 marks an integer control and
   32 | 2 = 34 a double one. A test of the type has to mask with & first, because 33 ==
   ZLVO_CALIST_INT is false. */
#define ZLVO_CALIST_CONTROL 32 /* ZLVOgetcalist flags */
#define ZLVO_CALIST_INT 1
#define ZLVO_CALIST_DOUBLE 2
/* Integer and double have the same values as the ZLVO_CALIST flags above, but these codes also
   cover strings and have no control bit. A code from ZLVOgetcalist_d can be compared with == where
   a flag from ZLVOgetcalist has to be masked. */
#define ZLVO_TYPE_INT 1 /* ZLVOgetcalist_d type codes, ParameterType */
#define ZLVO_TYPE_DOUBLE 2
#define ZLVO_TYPE_STRING 4
/* Not interchangeable with ZLVO_CALIST_CONTROL: the control bit is 16 in this set and 32 in that
   one. Both bits together give 16 + 1024 = 1040. */
#define ZLVO_CONTROLCODE_CONTROL 16 /* ZSLPcontrolcode bits */
#define ZLVO_CONTROLCODE_TYPED 1024
/* These are the values for the type argument of the naming functions such as ZLVOaddnames,
   ZLVOgetnamelist and ZLVOgetindex. They run from 1 to 8, so a zero left in an uninitialised or
   cleared variable matches none of them. */
#define ZLVO_NAMES_ROWS 1 /* name types */
#define ZLVO_NAMES_COLUMNS 2
#define ZLVO_NAMES_SETS 3
#define ZLVO_NAMES_PWLCONS 4
#define ZLVO_NAMES_GENCONS 5
#define ZLVO_NAMES_OBJECTIVES 6
#define ZLVO_NAMES_USERFUNCS 7
#define ZLVO_NAMES_INTERNALFUNCS 8
/* A handler should look at the type before it looks at the text, since a value of zero or below
   asks for a flush and is not a message to print. */
#define ZLVO_MSG_INFO 1 /* message types; <= 0 = flush */
#define ZLVO_MSG_DETAIL 2
#define ZLVO_MSG_WARNING 3
#define ZLVO_MSG_ERROR 4
/* The numbering skips 8, so the set is not a dense range from 1 to 9. The values suit the reason
   argument of ZLVOinterrupt and ZSLPinterrupt. */
#define ZLVO_STOP_TIMELIMIT 1 /* interrupt / stop reasons */
#define ZLVO_STOP_CTRLC 2
#define ZLVO_STOP_NODELIMIT 3
#define ZLVO_STOP_ITERLIMIT 4
#define ZLVO_STOP_MIPGAP 5
#define ZLVO_STOP_SOLLIMIT 6
#define ZLVO_STOP_CALLBACKFAIL 7
#define ZLVO_STOP_USER 9

/* ---- Solve statuses (attributes lpstatus, mipstatus, solvestatus, solstatus) ---- */
#define ZLVO_LP_UNSTARTED 0
/* The LP and MIP status sets use the same small numbers for different outcomes, so a status must
   be compared with the set it came from. The value 1 is an optimal LP here, but for a MIP it means
   that the LP was not optimal. */
#define ZLVO_LP_OPTIMAL 1
#define ZLVO_LP_INFEAS 2
/* Cutoff has two values in this set, this one and ZLVO_LP_CUTOFF_IN_DUAL (6), so code that handles
   pruned problems has to test for both. */
#define ZLVO_LP_CUTOFF 3
#define ZLVO_LP_UNFINISHED 4
#define ZLVO_LP_UNBOUNDED 5
#define ZLVO_LP_CUTOFF_IN_DUAL 6
#define ZLVO_LP_UNSOLVED 7
#define ZLVO_LP_NONCONVEX 8
#define ZLVO_MIP_NOT_LOADED 0
#define ZLVO_MIP_LP_NOT_OPTIMAL 1
/* The 2 that stands for an LP solved to optimality within a MIP is the value of infeasible in the
   LP set, so a shared switch over both attributes would give the opposite answer. */
#define ZLVO_MIP_LP_OPTIMAL 2
#define ZLVO_MIP_NO_SOL_FOUND 3
/* Values 3 to 6 split along two questions: whether a solution is known and whether the search is
   finished. With 3 there is no solution yet, with 4 there is one but optimality is not
   established, and 5 and 6 are the finished outcomes. */
#define ZLVO_MIP_SOLUTION 4
#define ZLVO_MIP_INFEAS 5
#define ZLVO_MIP_OPTIMAL 6
#define ZLVO_MIP_UNBOUNDED 7
#define ZLVO_SOLVESTATUS_UNSTARTED 0
/* ZLVOoptimize reports through two separate values: this set says how the run ended, and the
   solution status below says what it found. A stopped run may still have found a feasible point,
   so neither value can stand in for the other. */
#define ZLVO_SOLVESTATUS_STOPPED 1
#define ZLVO_SOLVESTATUS_FAILED 2
/* The build benchmark marks a row "stopped" whenever the solve status differs from 3, so a failed
   run and one that never started are flagged along with one that hit the time limit. */
#define ZLVO_SOLVESTATUS_COMPLETED 3
#define ZLVO_SOLSTATUS_NOTFOUND 0 /* also the solution getters' availability codes */
/* As an availability code this tells the caller how good the returned vector is. Code that needs a
   proven optimum has to ask for 1, and code that can use any solution has to accept both 1 and 2. */
#define ZLVO_SOLSTATUS_OPTIMAL 1
#define ZLVO_SOLSTATUS_FEASIBLE 2
/* The same outcome has yet another number here: infeasible is 3 in this set, 2 for an LP and 5 for
   a MIP. */
#define ZLVO_SOLSTATUS_INFEASIBLE 3
#define ZLVO_SOLSTATUS_UNBOUNDED 4

/* ---- Callback and handler types ---- */
/* Environment message handler (return value ignored; msgtype <= 0 = flush). */
typedef int (*ZLVOmsghandler)(ZLVOobject_s *obj, void *data, void *thread, const char *msg, int len,
                              int msgtype);
/* User functions registered with ZSLPadduserfunction. */
typedef double (*ZSLPuserfunc2)(const double *x, void *ctx);
/* The value and the derivatives leave through pointers, which frees the return value to be an int.
   In ZSLPuserfunc2 the return value is the function value itself. Because the return types differ,
   calling a function through the wrong one of the two types is undefined behaviour, and
   ZSLPadduserfunction cannot catch it since it takes a void pointer. */
typedef int (*ZSLPuserfunc5)(const double *x, const double *deltas, double *value, double *derivs,
                             void *ctx);
/* Strong-branch callback. */
typedef int (*ZLVOstrongbranchcb_fn)(ZLVOprob cbprob, void *entry, int branch);

/* Per-problem callback kinds (ZLVOaddcb* / ZLVOremovecb*). */
/* BEGIN types: written by tools/gen_callbacks.py from the kind table */
typedef int (*ZLVOcb_lplog)(ZLVOprob, void *);                    /* kind 0 */
/* The typedefs up to the end marker are generated, so a new kind or a changed signature belongs in
   the kind table. An edit made only here would be lost the next time the generator runs, and would
   no longer agree with the registration block further down. */
typedef int (*ZLVOcb_miplog)(ZLVOprob, void *);                   /* kind 1 */
typedef int (*ZLVOcb_cutlog)(ZLVOprob, void *);                   /* kind 2 */
typedef int (*ZLVOcb_barlog)(ZLVOprob, void *);                   /* kind 3 */
/* This kind returns void, so the callback answers by writing through infeas. The int-returning
   kinds above have only a return value to answer with, which is why the two groups cannot share
   one function. */
typedef void (*ZLVOcb_optnode)(ZLVOprob, void *, int *infeas);    /* kind 4 */
typedef void (*ZLVOcb_prenode)(ZLVOprob, void *, int *nodinfeas); /* kind 5 */
typedef void (*ZLVOcb_infnode)(ZLVOprob, void *);                 /* kind 6 */
/* The node number is passed by value and so is information only. Kinds whose callback can
   influence the search receive a pointer instead. */
typedef void (*ZLVOcb_nodecutoff)(ZLVOprob, void *, int node);    /* kind 7 */
typedef void (*ZLVOcb_intsol)(ZLVOprob, void *);                  /* kind 8 */
/* The solution can be refused or its cutoff changed through the two pointers, while soltype is
   passed by value and is only for reading. Compare ZLVOcb_intsol, which has no such pointers and
   can therefore only observe. */
typedef void (*ZLVOcb_preintsol)(ZLVOprob, void *, int soltype, int *reject,
                                 double *cutoff); /* kind 9 */
/* The text comes with its length, so a handler can copy or write it without calling strlen. Its
   return type is void, unlike that of the environment handler ZLVOmsghandler, which is int, so one
   function cannot serve as both. */
typedef void (*ZLVOcb_message)(ZLVOprob, void *, const char *msg, int length,
                               int msgtype);                                /* kind 10 */
/* Two problem handles arrive: the first is the one every kind receives, and thread_prob is the
   handle for the thread. Code that keeps data per thread needs the second, because the first alone
   does not tell threads apart. */
typedef void (*ZLVOcb_mipthread)(ZLVOprob, void *, ZLVOprob thread_prob);   /* kind 11 */
typedef void (*ZLVOcb_destroymt)(ZLVOprob, void *);                         /* kind 12 */
/* The action goes back through the pointer. A callback that only wants to watch the iterations
   leaves the value as it found it. */
typedef void (*ZLVOcb_bariteration)(ZLVOprob, void *, int *barrier_action); /* kind 13 */
typedef void (*ZLVOcb_presolve)(ZLVOprob, void *);                          /* kind 14 */
/* All three node details are passed by value, so this kind reports the new node and has no way to
   alter it. */
typedef void (*ZLVOcb_newnode)(ZLVOprob, void *, int parentnode, int newnode,
                               int branch); /* kind 15 */
/* The current branching entity comes in as a plain pointer, while newobject is a pointer to a
   pointer, so the callback can put another entity in its place. Writing to obranch itself would
   only change the callback's local copy. */
typedef void (*ZLVOcb_chgbranchobject)(ZLVOprob, void *, struct zo_user_branch_entity_s *obranch,
                                       struct zo_user_branch_entity_s **newobject); /* kind 16 */
/* The four targets are in and out values: the callback can read the ones in force and write the
   ones to be used next. A callback that reacts to one gap has to move its target, or it keeps the
   threshold that was just reached. */
typedef void (*ZLVOcb_gapnotify)(ZLVOprob, void *, double *relgapnotifytarget,
                                 double *absgapnotifytarget, double *absgapnotifyobjtarget,
                                 double *absgapnotifyboundtarget); /* kind 17 */
/* The name is what links the report to a particular submission, since ZLVOaddmipsol also takes a
   name. A caller that submits several solutions under one name cannot tell their reports apart. */
typedef void (*ZLVOcb_usersolnotify)(ZLVOprob, void *, const char *solname,
                                     int status);                                /* kind 18 */
typedef void (*ZLVOcb_nodelpsolved)(ZLVOprob, void *);                           /* kind 19 */
typedef void (*ZLVOcb_computerestart)(ZLVOprob, void *);                         /* kind 20 */
typedef void (*ZLVOcb_beforeobjective)(ZLVOprob, void *);                        /* kind 21 */
typedef void (*ZLVOcb_afterobjective)(ZLVOprob, void *);                         /* kind 22 */
/* This is the one int-returning kind between the void kinds 4 to 22 and kind 24, so a void
   function written like its neighbours does not match the type. */
typedef int (*ZLVOcb_checktime)(ZLVOprob, void *);                               /* kind 23 */
/* The cut setting comes in by value and the wish for the next step goes out through action, so
   changing ifzelvocuts inside the callback has no effect outside it. */
typedef void (*ZLVOcb_cutround)(ZLVOprob, void *, int ifzelvocuts, int *action); /* kind 24 */
/* From this kind to the last one the callbacks return int. They take the ZLVOprob handle although
   they concern the nonlinear layer, which sets them apart from the ZSLPcb_ types below. */
typedef int (*ZLVOcb_slpcascadeend)(ZLVOprob, void *);                           /* kind 25 */
typedef int (*ZLVOcb_slpcascadestart)(ZLVOprob, void *);                         /* kind 26 */
typedef int (*ZLVOcb_slpcascadevar)(ZLVOprob, void *, int colindex);             /* kind 27 */
typedef int (*ZLVOcb_slpcascadevarfail)(ZLVOprob, void *, int colindex);         /* kind 28 */
typedef int (*ZLVOcb_slpconstruct)(ZLVOprob, void *);                            /* kind 29 */
typedef int (*ZLVOcb_slpintsol)(ZLVOprob, void *);                               /* kind 30 */
typedef int (*ZLVOcb_slpiterend)(ZLVOprob, void *);                              /* kind 31 */
typedef int (*ZLVOcb_slpiterstart)(ZLVOprob, void *);                            /* kind 32 */
typedef int (*ZLVOcb_slpitervar)(ZLVOprob, void *, int colindex);                /* kind 33 */
/* drcolvalue and the two bounds are copies, and newvalue is the one pointer, so a replacement
   value has to be stored there to have any effect. The pointer stands between doubles, which lets
   the compiler catch most misplaced arguments. */
typedef int (*ZLVOcb_slpdrcol)(ZLVOprob, void *, int colindex, int drcolindex, double drcolvalue,
                               double *newvalue, double vlb, double vub); /* kind 34 */
/* The same shape as ZLVOcb_msjobend, so one function fits both kinds. It then needs its user
   pointer, or some state of its own, to know which event it was called for. */
typedef int (*ZLVOcb_msjobstart)(ZLVOprob, void *, void *jobdata, const char *description,
                                 int *status); /* kind 35 */
typedef int (*ZLVOcb_msjobend)(ZLVOprob, void *, void *jobdata, const char *description,
                               int *status); /* kind 36 */
/* Has no status pointer, unlike the start and end kinds, so this callback receives the winning job
   but cannot answer about it. */
typedef int (*ZLVOcb_mswinner)(ZLVOprob, void *, void *jobdata,
                               const char *description);                              /* kind 37 */
/* Row comes before column here. Both are plain ints, so a handler that declares them the other way
   round compiles and reports the wrong place. */
typedef int (*ZLVOcb_nlpcoefevalerror)(ZLVOprob, void *, int rowindex, int colindex); /* kind 38 */
typedef int (*ZLVOcb_slppreupdatelinearization)(ZLVOprob, void *, int *ifrepeat);     /* kind 39 */
/* END types */

/* Nonlinear-layer callbacks (ZSLPsetcb*). */
typedef int (*ZSLPcb_cascadeend)(ZSLPprob, void *);
/* These types mirror the slp kinds above but receive a ZSLPprob. A function written for one family
   must not be cast to the other: it would be called with a handle of the wrong type and use it as
   if it were its own. */
typedef int (*ZSLPcb_cascadestart)(ZSLPprob, void *);
typedef int (*ZSLPcb_cascadevar)(ZSLPprob, void *, int col);
typedef int (*ZSLPcb_cascadevarfail)(ZSLPprob, void *, int col);
typedef int (*ZSLPcb_coefevalerror)(ZSLPprob, void *, int row, int col);
typedef int (*ZSLPcb_construct)(ZSLPprob, void *);
/* Destroy, slpend, slpnode and slpstart occur in this family only. Code that moves from these
   setters to the ZLVOaddcb functions finds no kind of the same name for them. */
typedef int (*ZSLPcb_destroy)(ZSLPprob, void *);
typedef int (*ZSLPcb_drcol)(ZSLPprob, void *, int col, int detcol, double detval, double *newval,
                            double lb, double ub);
typedef int (*ZSLPcb_iterend)(ZSLPprob, void *);
typedef int (*ZSLPcb_iterstart)(ZSLPprob, void *);
typedef int (*ZSLPcb_itervar)(ZSLPprob, void *, int col);
typedef int (*ZSLPcb_msjobend)(ZSLPprob, void *, void *job, const char *desc, int *status);
typedef int (*ZSLPcb_msjobstart)(ZSLPprob, void *, void *job, const char *desc, int *status);
typedef int (*ZSLPcb_mswinner)(ZSLPprob, void *, void *job, const char *desc);
typedef int (*ZSLPcb_preupdatelinearization)(ZSLPprob, void *, int *ifrepeat);
typedef int (*ZSLPcb_slpend)(ZSLPprob, void *);
typedef int (*ZSLPcb_slpnode)(ZSLPprob, void *, int *nodeaction);
typedef int (*ZSLPcb_slpstart)(ZSLPprob, void *);
/* The one type in this family that returns void; the others return int. Its parameters after the
   handle match ZLVOcb_message exactly. */
typedef void (*ZSLPcb_message)(ZSLPprob, void *, const char *msg, int len, int msgtype);
typedef int (*ZSLPcb_intsol)(ZSLPprob, void *);
/* Differs from ZLVOcb_optnode in two ways, the handle type and the int return, so even a callback
   that ignores its handle needs a separate function. */
typedef int (*ZSLPcb_optnode)(ZSLPprob, void *, int *infeas);
typedef int (*ZSLPcb_prenode)(ZSLPprob, void *, int *infeas);

/* ---- Global environment and library life ---- */
ZLVO_API int ZLVOinit(const char *path);
/* The benchmarks call this last, after every problem they created has been destroyed. That order
   keeps the problem handles from outliving the library state they depend on. */
ZLVO_API int ZLVOfree(void);
/* Takes no path, unlike ZLVOinit. The nonlinear layer can be missing while the rest of the library
   works, so the result of this call has to be judged on its own and need not end the program. */
ZLVO_API int ZSLPinit(void);
ZLVO_API int ZSLPfree(void);
/* The parameter type is ZLVOmsghandler written out in full. The data pointer is handed back to the
   handler as its second argument, so whatever it points to has to stay alive until the handler is
   removed. */
ZLVO_API int ZLVO_ge_addcbmsghandler(int (*fn)(ZLVOobject_s *obj, void *data, void *thread,
                                               const char *msg, int len, int msgtype),
                                     void *data, int priority);
/* A registration returns no id, so a handler is identified by its function and data pointer
   together. The caller has to keep both values to be able to remove it, and the same function can
   be registered with different data and still be told apart. */
ZLVO_API int ZLVO_ge_removecbmsghandler(int (*fn)(ZLVOobject_s *, void *, void *, const char *, int,
                                                  int),
                                        void *data);
/* The name is returned as a pointer to constant text, so the caller supplies no buffer and must
   neither modify nor free it. */
ZLVO_API int ZLVOgetobjecttypename(ZLVOobject_s *obj, const char **name);
ZLVO_API int ZLVOgetversion(char *buf);
/* Returns the version in three numbers, which can be compared in order: major first, then minor,
   then build. Comparing version strings instead would place 10 before 9. */
ZLVO_API int ZLVOgetversionnumbers(int *major, int *minor, int *build);
ZLVO_API int ZLVOgetbanner(char *buf);
ZLVO_API int ZLVOgetcheckedmode(int *mode);
ZLVO_API int ZLVOsetcheckedmode(int mode);
ZLVO_API int ZLVO_ge_getdebugmode(int *mode);
ZLVO_API int ZLVO_ge_setdebugmode(int mode);
ZLVO_API int ZLVO_ge_getcomputeallowed(int *allow);
ZLVO_API int ZLVO_ge_setcomputeallowed(int allow);
/* One of the settings without a matching getter in this group, so a caller that wants to restore
   the earlier value has to remember what it set. */
ZLVO_API int ZLVO_ge_setarchconsistency(int consistent);
/* Serves calls that have no problem to record an error on, such as a failing ZLVOinit or
   ZLVOcreateprob. It takes the size of the buffer and returns the length of the text, where the
   per-problem function relies on a fixed cap. */
ZLVO_API int ZLVO_ge_getlasterror(int *code, char *buf, int size, int *len);

/* ---- Problem life, names, in-use state, interrupt ---- */
/* Life, in-use, interrupt, errors */
ZLVO_API int ZLVOcreateprob(ZLVOprob *out);
/* The handle is passed by value, so the caller's variable still holds the old address afterwards.
   Setting it to NULL prevents a later use by mistake; ZLVOgetlasterror, in particular, has to be
   called before this, as the error text is kept on the problem. */
ZLVO_API int ZLVOdestroyprob(ZLVOprob prob);
/* Takes the address of the problem handle and not the handle itself, so an argument of type
   ZLVOprob is reported by the compiler. The result goes into out, and the two handles then belong
   together. */
ZLVO_API int ZSLPcreateprob(ZSLPprob *out, ZLVOprob *prob);
ZLVO_API int ZSLPdestroyprob(ZSLPprob slp);
/* The destination comes first, as in memcpy. Both arguments have the same type, so swapping them
   compiles and overwrites the problem that was meant to be copied. The destination is passed by
   value and must already have been created. */
ZLVO_API int ZLVOcopyprob(ZLVOprob dest, ZLVOprob src, const char *name);
ZLVO_API int ZSLPcopyprob(ZSLPprob dest, ZSLPprob src, const char *name);
ZLVO_API int ZLVOisprobinuse(ZLVOprob prob, int *inuse);
/* Returns a status like any other call and does not hand back the outcome of the solve. The
   solve's own result still has to be read from the function that started it. */
ZLVO_API int ZLVOinterrupt(ZLVOprob prob, int reason);
ZLVO_API int ZSLPinterrupt(ZSLPprob slp, int reason);
/* The buffer has no size argument, so it needs at least ZLVO_MAXERRORLEN + 1 = 512 bytes, one of
   them for the terminating NUL; the benchmark allows 513. This form yields only the text, so the
   error number has to be taken from the return value of the call that failed. */
ZLVO_API int ZLVOgetlasterror(ZLVOprob prob, char *buf);
/* Returns the code together with the text, unlike the ZLVOprob version. The order of the arguments
   is code first and then buffer, and the buffer again has to be sized without the function's help. */
ZLVO_API int ZSLPgetlasterror(ZSLPprob slp, int *code, char *buf);
/* Problem name */
ZLVO_API int ZLVOsetprobname(ZLVOprob prob, const char *name);
ZLVO_API int ZLVOgetprobname(ZLVOprob prob, char *buf);
/* Entity names and lookup */
ZLVO_API int ZLVOaddnames(ZLVOprob prob, int type, const char *names, int first, int last);
/* Names are handed over as one block of characters and not as an array of pointers. The block
   therefore has two sizes, its bytes and the number of names in it, and the two cannot be derived
   from each other without walking through the text. */
ZLVO_API int ZLVOaddnames_witharraysizes(ZLVOprob prob, int type, const char *names, int64_t nbytes,
                                         int64_t nnames, int first, int last);
ZLVO_API int ZLVOaddsetnames(ZLVOprob prob, const char *names, int first, int last);
/* Takes the room available and reports the room needed, so a caller can start with a small buffer
   and repeat the call with a larger one when needed exceeds size. This avoids allocating
   ZLVO_MAXNAMELEN bytes for every name. */
ZLVO_API int ZLVOgetnamesafe(ZLVOprob prob, int type, int index, char *buf, int size, int *needed);
ZLVO_API int ZLVOgetnames(ZLVOprob prob, int type, char *buf, int first, int last);
/* maxbytes limits what is written and nbytes reports the size of the list. Comparing the two shows
   whether the buffer was large enough; ZLVOgetnames has no limit argument and leaves that to the
   caller. */
ZLVO_API int ZLVOgetnamelist(ZLVOprob prob, int type, char *names, int maxbytes, int *nbytes,
                             int first, int last);
ZLVO_API int ZLVOgetnamelist_witharraysizes(ZLVOprob prob, int type, char *names, int64_t nbytes,
                                            int64_t nnames, int maxbytes, int *nbytes_out,
                                            int first, int last);
/* The type is part of the lookup, so a row and a column that carry the same name are found
   separately. The result goes to index, which keeps the return value free for the status. */
ZLVO_API int ZLVOgetindex(ZLVOprob prob, int type, const char *name, int *index);

/* ---- Controls and attributes ---- */
ZLVO_API int ZLVOgetcalist(const int **ids, const char *const **names, const int **flags);
/* The results are pointers to constant arrays that the library lends out, so the caller passes
   addresses of pointers, allocates nothing and must not free them. Position i in the id, name and
   type arrays describes the same entry. */
ZLVO_API int ZLVOgetcalist_d(const int **ids, const char *const **names, const int **typecodes);
ZLVO_API int ZSLPgetcalist(const int **ids, const char *const **names, const int **flags);
ZLVO_API int ZSLPgetLScalist(const int **ids, const char *const **names, const int **flags);
/* The id is a pointer although it comes first, so both id and code are outputs and the name is the
   input. The call needs no problem handle and can be used before one exists. */
ZLVO_API int ZSLPcontrolcode(int *id, const char *name, int *code);
/* Gives the id together with the type, and the type decides which getter or setter fits: an id
   that names a double must go to ZLVOgetdblcontrol and not to ZLVOgetintcontrol. */
ZLVO_API int ZLVOgetcontrolinfo(ZLVOprob prob, const char *name, int *id, int *type);
ZLVO_API int ZLVOgetattribinfo(ZLVOprob prob, const char *name, int *id, int *type);
ZLVO_API int ZLVOgetintcontrol(ZLVOprob prob, int id, int *value);
/* The benchmarks silence the output with this call before the model is loaded, so no log output
   falls into the timed part. A control id works only with the function of its own type, and both
   are plain ints, so the compiler does not notice an id of another type. */
ZLVO_API int ZLVOsetintcontrol(ZLVOprob prob, int id, int value);
ZLVO_API int ZLVOgetintcontrol64(ZLVOprob prob, int id, int64_t *value);
/* Needed for values beyond 2147483647. Passing such a value to the int version would convert it on
   the way in, and the function would have no means of noticing. */
ZLVO_API int ZLVOsetintcontrol64(ZLVOprob prob, int id, int64_t value);
ZLVO_API int ZLVOgetdblcontrol(ZLVOprob prob, int id, double *value);
/* An integer literal is converted to double here, but an integer control passed to this function
   is still the wrong kind of id. The benchmark sets its time limit this way, before the clock
   starts. */
ZLVO_API int ZLVOsetdblcontrol(ZLVOprob prob, int id, double value);
/* The older form with a bare buffer. ZLVOgetstringcontrol below does the same job with a size and
   a returned length, so it is the one to use when the length is not known beforehand. */
ZLVO_API int ZLVOgetstrcontrol(ZLVOprob prob, int id, char *buf);
ZLVO_API int ZLVOgetstringcontrol(ZLVOprob prob, int id, char *buf, int size, int *len);
ZLVO_API int ZLVOsetstrcontrol(ZLVOprob prob, int id, const char *value);
ZLVO_API int ZLVOgetintattrib(ZLVOprob prob, int id, int *value);
ZLVO_API int ZLVOgetintattrib64(ZLVOprob prob, int id, int64_t *value);
/* Attributes are results and have getters but no setters. The build benchmark reads ZLVO_OBJVAL
   through this call after the solve and before the problem is destroyed, since the value goes with
   the problem. */
ZLVO_API int ZLVOgetdblattrib(ZLVOprob prob, int id, double *value);
ZLVO_API int ZLVOgetstringattrib(ZLVOprob prob, int id, char *buf, int size, int *len);
/* Reads a control that belongs to one objective of a problem with several. The objective index
   comes before the control id, and both are ints, so a swapped pair compiles. */
ZLVO_API int ZLVOgetobjintcontrol(ZLVOprob prob, int objidx, int id, int *value);
ZLVO_API int ZLVOgetobjintcontrol64(ZLVOprob prob, int objidx, int id, int64_t *value);
ZLVO_API int ZLVOgetobjdblcontrol(ZLVOprob prob, int objidx, int id, double *value);
ZLVO_API int ZLVOsetobjintcontrol(ZLVOprob prob, int objidx, int id, int value);
ZLVO_API int ZLVOsetobjintcontrol64(ZLVOprob prob, int objidx, int id, int64_t value);
ZLVO_API int ZLVOsetobjdblcontrol(ZLVOprob prob, int objidx, int id, double value);
/* The second argument numbers a solve and not an objective, unlike in the control functions just
   above. With several objectives handled in one solve the two counts differ, so an objective index
   cannot simply be reused here. */
ZLVO_API int ZLVOgetobjintattrib64(ZLVOprob prob, int solveidx, int id, int64_t *value);
ZLVO_API int ZLVOgetobjdblattrib(ZLVOprob prob, int solveidx, int id, double *value);
ZLVO_API int ZLVOsetdefaults(ZLVOprob prob);
/* Resets one control where ZLVOsetdefaults resets them as a group, which lets a caller undo a
   single change without losing the rest of its settings. */
ZLVO_API int ZLVOsetdefaultcontrol(ZLVOprob prob, int id);
ZLVO_API int ZLVOdumpcontrols(ZLVOprob prob);
/* Destination first and source second, as in ZLVOcopyprob. The settings of dest are the ones that
   are overwritten. */
ZLVO_API int ZLVOcopycontrols(ZLVOprob dest, ZLVOprob src);
ZLVO_API int ZLVOgetmessagestatus(ZLVOprob prob, int msgcode, int *status);
ZLVO_API int ZLVOsetmessagestatus(ZLVOprob prob, int msgcode, int status);

/* ---- Model store: loading, adding, deleting, changing ---- */
/* Whole-problem loaders. Every loader replaces the model */
ZLVO_API int ZLVOloadlp(ZLVOprob prob, const char *probname, int ncols, int nrows,
                        const char *rowtype, const double *rhs, const double *rng,
                        const double *objcoef, const int *start, const int *collen,
                        const int *rowind, const double *rowcoef, const double *lb,
                        const double *ub);
/* The offsets in start are 64-bit while row indices and column lengths stay int, so a model can
   hold more than 2147483647 coefficients as long as its row and column counts fit an int. An int
   offset array must not be cast to this type: the offsets 0, 5 would be read as one number. */
ZLVO_API int ZLVOloadlp64(ZLVOprob prob, const char *probname, int ncols, int nrows,
                          const char *rowtype, const double *rhs, const double *rng,
                          const double *objcoef, const int64_t *start, const int *collen,
                          const int *rowind, const double *rowcoef, const double *lb,
                          const double *ub);
/* The first fourteen arguments are those of ZLVOloadlp64 in the same order, and the quadratic
   objective follows as a count and three parallel arrays. The other loaders keep that common start
   too, so moving from one to the next means appending arguments. */
ZLVO_API int ZLVOloadqp64(ZLVOprob prob, const char *probname, int ncols, int nrows,
                          const char *rowtype, const double *rhs, const double *rng,
                          const double *objcoef, const int64_t *start, const int *collen,
                          const int *rowind, const double *rowcoef, const double *lb,
                          const double *ub, int64_t nobjq, const int *objqcol1, const int *objqcol2,
                          const double *objqcoef);
/* Quadratic rows come after the quadratic objective. qrowind has int elements and nrowqcoefs
   64-bit ones although they describe the same rows, so the two arrays need different element types
   in the caller. */
ZLVO_API int ZLVOloadqcqp64(ZLVOprob prob, const char *probname, int ncols, int nrows,
                            const char *rowtype, const double *rhs, const double *rng,
                            const double *objcoef, const int64_t *start, const int *collen,
                            const int *rowind, const double *rowcoef, const double *lb,
                            const double *ub, int64_t nobjq, const int *objqcol1,
                            const int *objqcol2, const double *objqcoef, int nqrows,
                            const int *qrowind, const int64_t *nrowqcoefs, const int *rowqcol1,
                            const int *rowqcol2, const double *rowqcoef);
/* Two separate groups follow the LP part: entities (coltype, entind, limit) and sets (settype,
   setstart, setind, refval). Both counts come first, nentities and then nsets, and swapping them
   compiles but makes the arrays be read with the wrong lengths. */
ZLVO_API int ZLVOloadmip64(ZLVOprob prob, const char *probname, int ncols, int nrows,
                           const char *rowtype, const double *rhs, const double *rng,
                           const double *objcoef, const int64_t *start, const int *collen,
                           const int *rowind, const double *rowcoef, const double *lb,
                           const double *ub, int nentities, int nsets, const char *coltype,
                           const int *entind, const double *limit, const char *settype,
                           const int64_t *setstart, const int *setind, const double *refval);
/* The quadratic objective stands before the entities. limit and refval belong to different groups,
   one value per entity and one per set member, so their lengths have no relation to each other. */
ZLVO_API int ZLVOloadmiqp64(ZLVOprob prob, const char *probname, int ncols, int nrows,
                            const char *rowtype, const double *rhs, const double *rng,
                            const double *objcoef, const int64_t *start, const int *collen,
                            const int *rowind, const double *rowcoef, const double *lb,
                            const double *ub, int64_t nobjq, const int *objqcol1,
                            const int *objqcol2, const double *objqcoef, int nentities, int nsets,
                            const char *coltype, const int *entind, const double *limit,
                            const char *settype, const int64_t *setstart, const int *setind,
                            const double *refval);
/* The most general loader: the LP arguments, then the quadratic objective, the quadratic rows, and
   finally entities and sets, 33 arguments in all. Since most are int or double pointers, the
   compiler finds few misplaced ones, and the grouping is the best guide to the order. */
ZLVO_API int ZLVOloadmiqcqp64(ZLVOprob prob, const char *probname, int ncols, int nrows,
                              const char *rowtype, const double *rhs, const double *rng,
                              const double *objcoef, const int64_t *start, const int *collen,
                              const int *rowind, const double *rowcoef, const double *lb,
                              const double *ub, int64_t nobjq, const int *objqcol1,
                              const int *objqcol2, const double *objqcoef, int nqrows,
                              const int *qrowind, const int64_t *nrowqcoefs, const int *rowqcol1,
                              const int *rowqcol2, const double *rowqcoef, int nentities, int nsets,
                              const char *coltype, const int *entind, const double *limit,
                              const char *settype, const int64_t *setstart, const int *setind,
                              const double *refval);
/* With the benchmark's defaults of 200000 columns and 5 entries each, start holds 200001 offsets
   and rowind and rowcoef 1000000 entries. start[j] is 5j, so column 2 occupies positions 10 to 14.
   The closing entry is what gives the last column its end, because collen is passed as null with a
   count of 0 and the function has no argument for the total. The same handle is loaded again on
   every repeat, which works because a load replaces the model. */
ZLVO_API int ZLVOloadlp64_witharraysizes(ZLVOprob prob, const char *probname, int ncols, int nrows,
                                         char *rowtype, int64_t rowtype_n, double *rhs,
                                         int64_t rhs_n, double *rng, int64_t rng_n, double *objcoef,
                                         int64_t objcoef_n, int64_t *start, int64_t start_n,
                                         int *collen, int64_t collen_n, int *rowind,
                                         int64_t rowind_n, double *rowcoef, int64_t rowcoef_n,
                                         double *lb, int64_t lb_n, double *ub, int64_t ub_n);
/* nobjq says how many terms there are, and the counts behind the three arrays say how long each
   array is. They are separate facts, so a caller passes both even where they are equal. */
ZLVO_API int ZLVOloadqp64_witharraysizes(
    ZLVOprob prob, const char *probname, int ncols, int nrows, char *rowtype, int64_t rowtype_n,
    double *rhs, int64_t rhs_n, double *rng, int64_t rng_n, double *objcoef, int64_t objcoef_n,
    int64_t *start, int64_t start_n, int *collen, int64_t collen_n, int *rowind, int64_t rowind_n,
    double *rowcoef, int64_t rowcoef_n, double *lb, int64_t lb_n, double *ub, int64_t ub_n,
    int64_t nobjq, int *objqcol1, int64_t objqcol1_n, int *objqcol2, int64_t objqcol2_n,
    double *objqcoef, int64_t objqcoef_n);
/* The setstart array has its own count, which is not nsets in general: with a closing offset, as
   the benchmark uses for columns, an offset array has one entry more than the number of items it
   describes. */
ZLVO_API int ZLVOloadmip64_witharraysizes(
    ZLVOprob prob, const char *probname, int ncols, int nrows, char *rowtype, int64_t rowtype_n,
    double *rhs, int64_t rhs_n, double *rng, int64_t rng_n, double *objcoef, int64_t objcoef_n,
    int64_t *start, int64_t start_n, int *collen, int64_t collen_n, int *rowind, int64_t rowind_n,
    double *rowcoef, int64_t rowcoef_n, double *lb, int64_t lb_n, double *ub, int64_t ub_n,
    int nentities, int nsets, char *coltype, int64_t coltype_n, int *entind, int64_t entind_n,
    double *limit, int64_t limit_n, char *settype, int64_t settype_n, int64_t *setstart,
    int64_t setstart_n, int *setind, int64_t setind_n, double *refval, int64_t refval_n);
/* An array and its count always stand next to each other, so adding or leaving out an array means
   changing two arguments. Omitting just the count shifts everything after it, often into types
   that still convert silently. */
ZLVO_API int ZLVOloadmiqp64_witharraysizes(
    ZLVOprob prob, const char *probname, int ncols, int nrows, char *rowtype, int64_t rowtype_n,
    double *rhs, int64_t rhs_n, double *rng, int64_t rng_n, double *objcoef, int64_t objcoef_n,
    int64_t *start, int64_t start_n, int *collen, int64_t collen_n, int *rowind, int64_t rowind_n,
    double *rowcoef, int64_t rowcoef_n, double *lb, int64_t lb_n, double *ub, int64_t ub_n,
    int64_t nobjq, int *objqcol1, int64_t objqcol1_n, int *objqcol2, int64_t objqcol2_n,
    double *objqcoef, int64_t objqcoef_n, int nentities, int nsets, char *coltype,
    int64_t coltype_n, int *entind, int64_t entind_n, double *limit, int64_t limit_n, char *settype,
    int64_t settype_n, int64_t *setstart, int64_t setstart_n, int *setind, int64_t setind_n,
    double *refval, int64_t refval_n);
/* The row-related counts differ in what they measure: qrowind and nrowqcoefs have an entry per
   quadratic row, while rowqcol1, rowqcol2 and rowqcoef have one per term over all those rows
   together. */
ZLVO_API int ZLVOloadqcqp64_witharraysizes(
    ZLVOprob prob, const char *probname, int ncols, int nrows, char *rowtype, int64_t rowtype_n,
    double *rhs, int64_t rhs_n, double *rng, int64_t rng_n, double *objcoef, int64_t objcoef_n,
    int64_t *start, int64_t start_n, int *collen, int64_t collen_n, int *rowind, int64_t rowind_n,
    double *rowcoef, int64_t rowcoef_n, double *lb, int64_t lb_n, double *ub, int64_t ub_n,
    int64_t nobjq, int *objqcol1, int64_t objqcol1_n, int *objqcol2, int64_t objqcol2_n,
    double *objqcoef, int64_t objqcoef_n, int nqrows, int *qrowind, int64_t qrowind_n,
    int64_t *nrowqcoefs, int64_t nrowqcoefs_n, int *rowqcol1, int64_t rowqcol1_n, int *rowqcol2,
    int64_t rowqcol2_n, double *rowqcoef, int64_t rowqcoef_n);
/* Model dimensions are int and array lengths int64_t. Computing a length from int values, such as
   rows times columns, overflows before it is widened, so one factor has to be converted first:
   50000 * 50000 already exceeds the int range. */
ZLVO_API int ZLVOloadmiqcqp64_witharraysizes(
    ZLVOprob prob, const char *probname, int ncols, int nrows, char *rowtype, int64_t rowtype_n,
    double *rhs, int64_t rhs_n, double *rng, int64_t rng_n, double *objcoef, int64_t objcoef_n,
    int64_t *start, int64_t start_n, int *collen, int64_t collen_n, int *rowind, int64_t rowind_n,
    double *rowcoef, int64_t rowcoef_n, double *lb, int64_t lb_n, double *ub, int64_t ub_n,
    int64_t nobjq, int *objqcol1, int64_t objqcol1_n, int *objqcol2, int64_t objqcol2_n,
    double *objqcoef, int64_t objqcoef_n, int nqrows, int *qrowind, int64_t qrowind_n,
    int64_t *nrowqcoefs, int64_t nrowqcoefs_n, int *rowqcol1, int64_t rowqcol1_n, int *rowqcol2,
    int64_t rowqcol2_n, double *rowqcoef, int64_t rowqcoef_n, int nentities, int nsets,
    char *coltype, int64_t coltype_n, int *entind, int64_t entind_n, double *limit, int64_t limit_n,
    char *settype, int64_t settype_n, int64_t *setstart, int64_t setstart_n, int *setind,
    int64_t setind_n, double *refval, int64_t refval_n);
/* Rows */
ZLVO_API int ZLVOaddrows64(ZLVOprob prob, int nrows, int64_t ncoefs, const char *rowtype,
                           const double *rhs, const double *rng, const int64_t *start,
                           const int *colind, const double *rowcoef);
/* An array that is not used is passed as a null pointer with a count of 0, as the load benchmark
   does for rng and collen. A nonzero count next to a null pointer would claim elements that do not
   exist. */
ZLVO_API int ZLVOaddrows64_witharraysizes(ZLVOprob prob, int nrows, int64_t ncoefs, char *rowtype,
                                          int64_t rowtype_n, double *rhs, int64_t rhs_n,
                                          double *rng, int64_t rng_n, int64_t *start,
                                          int64_t start_n, int *colind, int64_t colind_n,
                                          double *rowcoef, int64_t rowcoef_n);
/* Rows are picked by an explicit index list, so the rows to remove need not be neighbours.
   ZLVOdelindicators works by a first and last index instead. */
ZLVO_API int ZLVOdelrows(ZLVOprob prob, int n, const int *rowind);
/* The sized forms take plain pointers where the basic forms take pointers to const. An array
   declared const can be given to ZLVOdelrows directly, but needs a cast or a copy here, and C++
   refuses it outright. */
ZLVO_API int ZLVOdelrows_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n);
/* The arrays run in parallel, entry k of rhs belonging to entry k of rowind. With n = 2, rowind
   {4, 1} and rhs {10, 3}, row 4 gets 10 and row 1 gets 3. An rhs array laid out by row number
   would assign the wrong values. */
ZLVO_API int ZLVOchgrhs(ZLVOprob prob, int n, const int *rowind, const double *rhs);
ZLVO_API int ZLVOchgrhs_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                       double *rhs, int64_t rhs_n);
/* Shares its shape with ZLVOchgrhs, so calling the one for the other compiles. This call passes
   range widths and that one passes right-hand sides, the two values that ZLVOaddrows64 takes as
   rng and rhs. */
ZLVO_API int ZLVOchgrhsrange(ZLVOprob prob, int n, const int *rowind, const double *rng);
ZLVO_API int ZLVOchgrhsrange_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                            double *rng, int64_t rng_n);
/* The letters are those used when rows are added. The benchmark uses L for at most, G for at least
   and E for equal to the right-hand side; its HiGHS path writes the same three as bounds, L with
   no lower bound, G with no upper bound and E with both equal to rhs. */
ZLVO_API int ZLVOchgrowtype(ZLVOprob prob, int n, const int *rowind, const char *rowtype);
ZLVO_API int ZLVOchgrowtype_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                           char *rowtype, int64_t rowtype_n);
ZLVO_API int ZLVOclearrowflags_witharraysizes(ZLVOprob prob, int *flags, int64_t flags_n, int first,
                                              int last);
/* Columns */
ZLVO_API int ZLVOaddcols(ZLVOprob prob, int ncols, int ncoefs, const double *objcoef,
                         const int *start, const int *rowind, const double *rowcoef,
                         const double *lb, const double *ub);
/* The benchmarks add their columns with ncoefs 0 and null for start, rowind and rowcoef, leaving
   the coefficients to the rows added afterwards. The columns have to come first in that scheme,
   because the rows refer to them by index. objcoef, lb and ub have one entry per new column. */
ZLVO_API int ZLVOaddcols64(ZLVOprob prob, int ncols, int64_t ncoefs, const double *objcoef,
                           const int64_t *start, const int *rowind, const double *rowcoef,
                           const double *lb, const double *ub);
/* The per-column arrays (objcoef, lb, ub) and the per-coefficient arrays (rowind, rowcoef) have
   unrelated lengths. The separate counts let each be stated correctly even when the new columns
   bring no coefficients. */
ZLVO_API int ZLVOaddcols64_witharraysizes(ZLVOprob prob, int ncols, int64_t ncoefs, double *objcoef,
                                          int64_t objcoef_n, int64_t *start, int64_t start_n,
                                          int *rowind, int64_t rowind_n, double *rowcoef,
                                          int64_t rowcoef_n, double *lb, int64_t lb_n, double *ub,
                                          int64_t ub_n);
/* The list holds column indices of the model and not positions within an earlier list. ZLVOdelrows
   has the same signature, so the compiler does not notice when a column list goes to the row
   function. */
ZLVO_API int ZLVOdelcols(ZLVOprob prob, int n, const int *colind);
ZLVO_API int ZLVOdelcols_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n);
/* The bound type is given per entry and not per call, so a single call can mix different kinds of
   bound change. The three arrays have to be of length n and in the same order. */
ZLVO_API int ZLVOchgbounds(ZLVOprob prob, int n, const int *colind, const char *bndtype,
                           const double *bndval);
ZLVO_API int ZLVOchgbounds_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                          char *bndtype, int64_t bndtype_n, double *bndval,
                                          int64_t bndval_n);
/* The n-queens benchmark turns all its columns into binaries with one call: for n = 16 that is 256
   indices and 256 letters B. The columns exist already at that point, with bounds 0 and 1, because
   a type can only be changed for a column that has been added. */
ZLVO_API int ZLVOchgcoltype(ZLVOprob prob, int n, const int *colind, const char *coltype);
ZLVO_API int ZLVOchgcoltype_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                           char *coltype, int64_t coltype_n);
/* The limits are matched to columns through colind, in the same way as the limit array of the
   loaders is matched through entind. */
ZLVO_API int ZLVOchgglblimit(ZLVOprob prob, int n, const int *colind, const double *limit);
ZLVO_API int ZLVOchgglblimit_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                            double *limit, int64_t limit_n);
/* Matrix coefficients and scaling */
ZLVO_API int ZLVOchgcoef(ZLVOprob prob, int row, int col, double coef);
/* Coefficients are given as row, column and value triples, so no offsets are needed and the
   entries may lie anywhere in the matrix. The number of triples is an int here, and the 64-bit
   form is the one for longer lists. */
ZLVO_API int ZLVOchgmcoef(ZLVOprob prob, int n, const int *rowind, const int *colind,
                          const double *rowcoef);
/* Only this sized version takes a 64-bit number of triples. Splitting a long list into several
   int-sized calls is the alternative with ZLVOchgmcoef. */
ZLVO_API int ZLVOchgmcoef64_witharraysizes(ZLVOprob prob, int64_t n, int *rowind, int64_t rowind_n,
                                           int *colind, int64_t colind_n, double *rowcoef,
                                           int64_t rowcoef_n);
/* The scale factors are integers, unlike most numeric data in this interface, and rows come before
   columns. ZLVOgetscale_witharraysizes returns them in the same form and order. */
ZLVO_API int ZLVOscale_witharraysizes(ZLVOprob prob, int *rowscale, int64_t rowscale_n,
                                      int *colscale, int64_t colscale_n);
/* Objectives */
ZLVO_API int ZLVOchgobjsense(ZLVOprob prob, int sense);
/* The benchmark sets the objective's constant with column index -1 and the negated value: a
   constant of 2.5 is passed as -2.5. Without the minus sign the reported objective would be off by
   twice the constant, 5 in this example, while the solution itself would stay the same. */
ZLVO_API int ZLVOchgobj(ZLVOprob prob, int n, const int *colind, const double *objcoef);
ZLVO_API int ZLVOchgobj_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                       double *objcoef, int64_t objcoef_n);
/* The objective index comes before the number of entries and both are ints. Reversing them
   compiles, and would then read as many array entries as the objective index says. */
ZLVO_API int ZLVOchgobjn(ZLVOprob prob, int objidx, int n, const int *colind,
                         const double *objcoef);
ZLVO_API int ZLVOchgobjn_witharraysizes(ZLVOprob prob, int objidx, int n, int *colind,
                                        int64_t colind_n, double *objcoef, int64_t objcoef_n);
/* Priority is an int and weight a double, and they follow the coefficient arrays. A fractional
   priority is cut to a whole number by the conversion, so fine distinctions between objectives
   belong in the weight. */
ZLVO_API int ZLVOaddobj(ZLVOprob prob, int n, const int *colind, const double *objcoef,
                        int priority, double weight);
ZLVO_API int ZLVOaddobj_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                       double *objcoef, int64_t objcoef_n, int priority,
                                       double weight);
ZLVO_API int ZLVOdelobj(ZLVOprob prob, int objidx);
/* Sets a single quadratic coefficient by value. Each pair costs a call, which is why the benchmark
   hands over its whole Hessian with ZLVOchgmqobj64 instead. */
ZLVO_API int ZLVOchgqobj(ZLVOprob prob, int col1, int col2, double coef);
ZLVO_API int ZLVOchgmqobj(ZLVOprob prob, int n, const int *col1, const int *col2,
                          const double *coef);
/* The coefficients follow the form 1/2 x'Qx, so a diagonal entry is twice the factor of the
   square. The benchmark wants alpha y^2 and passes 2 alpha: with N = 40 an inner point has alpha =
   0.0125, the entry is 0.025, and half of that restores 0.0125. The pairs name one triangle only,
   and the call is skipped when there are none. */
ZLVO_API int ZLVOchgmqobj64(ZLVOprob prob, int64_t n, const int *col1, const int *col2,
                            const double *coef);
ZLVO_API int ZLVOchgmqobj64_witharraysizes(ZLVOprob prob, int64_t n, int *col1, int64_t col1_n,
                                           int *col2, int64_t col2_n, double *coef, int64_t coef_n);
/* Quadratic rows */
ZLVO_API int ZLVOaddqmatrix64(ZLVOprob prob, int row, int64_t n, const int *col1, const int *col2,
                              const double *coef);
/* The row is given once and applies to the whole list of terms, so each quadratic row needs its
   own call. This differs from the loaders, which take the terms of all quadratic rows in one set
   of arrays. */
ZLVO_API int ZLVOaddqmatrix64_witharraysizes(ZLVOprob prob, int row, int64_t n, int *col1,
                                             int64_t col1_n, int *col2, int64_t col2_n,
                                             double *coef, int64_t coef_n);
ZLVO_API int ZLVOdelqmatrix(ZLVOprob prob, int row);
/* Three indices of the same type stand in a row: the constraint first and then the two columns.
   The objective's version, ZLVOchgqobj, has only the two columns, so a call changed from one to
   the other needs the extra index in front. */
ZLVO_API int ZLVOchgqrowcoeff(ZLVOprob prob, int row, int col1, int col2, double coef);
/* Special ordered sets */
ZLVO_API int ZLVOaddsets(ZLVOprob prob, int nsets, int ncoefs, const char *settype,
                         const int *start, const int *colind, const double *refval);
/* start marks where each set begins in colind and refval, which run in parallel. Two sets of 3 and
   2 members give ncoefs 5 and offsets 0 and 3. */
ZLVO_API int ZLVOaddsets64(ZLVOprob prob, int nsets, int64_t ncoefs, const char *settype,
                           const int64_t *start, const int *colind, const double *refval);
/* ncoefs is the number of members over all the sets together, and it should agree with the counts
   for colind and refval rather than with the number of sets. */
ZLVO_API int ZLVOaddsets64_witharraysizes(ZLVOprob prob, int nsets, int64_t ncoefs, char *settype,
                                          int64_t settype_n, int64_t *start, int64_t start_n,
                                          int *colind, int64_t colind_n, double *refval,
                                          int64_t refval_n);
ZLVO_API int ZLVOdelsets(ZLVOprob prob, int n, const int *setind);
ZLVO_API int ZLVOdelsets_witharraysizes(ZLVOprob prob, int n, int *setind, int64_t setind_n);
/* Indicator constraints */
ZLVO_API int ZLVOsetindicators(ZLVOprob prob, int n, const int *rowind, const int *colind,
                               const int *complement);
/* An indicator links an existing row to an existing column, and the three arrays give one row, one
   column and one complement value per link. Row and column arrays are both int, so their order has
   to be watched. */
ZLVO_API int ZLVOsetindicators_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                              int *colind, int64_t colind_n, int *complement,
                                              int64_t complement_n);
/* Takes a range of row positions instead of an index list, so rows that lie apart need one call
   each, and an indicator inside the range cannot be spared. */
ZLVO_API int ZLVOdelindicators(ZLVOprob prob, int first, int last);
/* PWL and general constraints */
ZLVO_API int ZLVOaddpwlcons64(ZLVOprob prob, int npwl, int64_t npoints, const int *col,
                              const int *resultant, const int64_t *start, const double *xval,
                              const double *yval);
/* col and resultant have one entry per function, while xval and yval have one per breakpoint over
   all functions. Two functions with 3 and 2 points give npwl 2, npoints 5 and offsets 0 and 3, so
   the second function starts at position 3. */
ZLVO_API int ZLVOaddpwlcons64_witharraysizes(ZLVOprob prob, int npwl, int64_t npoints, int *col,
                                             int64_t col_n, int *resultant, int64_t resultant_n,
                                             int64_t *start, int64_t start_n, double *xval,
                                             int64_t xval_n, double *yval, int64_t yval_n);
/* The indices count piecewise linear constraints and not rows. They are a numbering of their own,
   as are those of ZLVOdelgencons, so an index of one list means something else in the other. */
ZLVO_API int ZLVOdelpwlcons(ZLVOprob prob, int n, const int *pwlind);
ZLVO_API int ZLVOdelpwlcons_witharraysizes(ZLVOprob prob, int n, int *pwlind, int64_t pwlind_n);
/* Each constraint has two variable-length parts, columns and constants, and so there are two
   offset arrays. A constraint with 2 columns and no constant followed by one with 3 columns and 1
   constant gives colstart 0, 2 and valstart 0, 0, with ncols 5 and nvals 1. The equal offsets in
   valstart are correct and mark an empty part. */
ZLVO_API int ZLVOaddgencons64(ZLVOprob prob, int ncons, int64_t ncols, int64_t nvals,
                              const int *contype, const int *resultant, const int64_t *colstart,
                              const int *colind, const int64_t *valstart, const double *val);
/* ncols and nvals are totals over all constraints in the call, not the number of columns in the
   model. They measure colind and val. */
ZLVO_API int ZLVOaddgencons64_witharraysizes(ZLVOprob prob, int ncons, int64_t ncols, int64_t nvals,
                                             int *contype, int64_t contype_n, int *resultant,
                                             int64_t resultant_n, int64_t *colstart,
                                             int64_t colstart_n, int *colind, int64_t colind_n,
                                             int64_t *valstart, int64_t valstart_n, double *val,
                                             int64_t val_n);
ZLVO_API int ZLVOdelgencons(ZLVOprob prob, int n, const int *conind);
ZLVO_API int ZLVOdelgencons_witharraysizes(ZLVOprob prob, int n, int *conind, int64_t conind_n);

/* ---- Queries of the model store ---- */
/* Rows, columns, coefficients */
ZLVO_API int ZLVOgetlb(ZLVOprob prob, double *lb, int first, int last);
/* In a getter the array is written, so its count describes room and not content. It has to cover
   the requested range, and stating more than was allocated would defeat its purpose. */
ZLVO_API int ZLVOgetlb_witharraysizes(ZLVOprob prob, double *lb, int64_t lb_n, int first, int last);
ZLVO_API int ZLVOgetub(ZLVOprob prob, double *ub, int first, int last);
ZLVO_API int ZLVOgetub_witharraysizes(ZLVOprob prob, double *ub, int64_t ub_n, int first, int last);
/* Returns the linear coefficients only, in the same layout as the bounds. A quadratic part has to
   be fetched separately with ZLVOgetmqobj64. */
ZLVO_API int ZLVOgetobj(ZLVOprob prob, double *obj, int first, int last);
ZLVO_API int ZLVOgetobj_witharraysizes(ZLVOprob prob, double *obj, int64_t obj_n, int first,
                                       int last);
ZLVO_API int ZLVOgetobjn(ZLVOprob prob, int objidx, double *obj, int first, int last);
ZLVO_API int ZLVOgetobjn_witharraysizes(ZLVOprob prob, int objidx, double *obj, int64_t obj_n,
                                        int first, int last);
/* The right-hand side alone does not describe a row. Its type from ZLVOgetrowtype says on which
   side the value limits the row, and ZLVOgetrhsrange adds the width of a range row. */
ZLVO_API int ZLVOgetrhs(ZLVOprob prob, double *rhs, int first, int last);
ZLVO_API int ZLVOgetrhs_witharraysizes(ZLVOprob prob, double *rhs, int64_t rhs_n, int first,
                                       int last);
ZLVO_API int ZLVOgetrhsrange(ZLVOprob prob, double *rng, int first, int last);
ZLVO_API int ZLVOgetrhsrange_witharraysizes(ZLVOprob prob, double *rng, int64_t rng_n, int first,
                                            int last);
/* The letters are written as single characters into an array. The declaration promises no
   terminating NUL, so the result should be used by length and not as a C string. */
ZLVO_API int ZLVOgetrowtype(ZLVOprob prob, char *rowtype, int first, int last);
ZLVO_API int ZLVOgetrowtype_witharraysizes(ZLVOprob prob, char *rowtype, int64_t rowtype_n,
                                           int first, int last);
ZLVO_API int ZLVOgetcoltype(ZLVOprob prob, char *coltype, int first, int last);
ZLVO_API int ZLVOgetcoltype_witharraysizes(ZLVOprob prob, char *coltype, int64_t coltype_n,
                                           int first, int last);
/* The int version for models whose offsets fit an int. The element type of start has to match the
   function: an int64_t array filled as ints would have two offsets packed into each element. */
ZLVO_API int ZLVOgetrows(ZLVOprob prob, int *start, int *colind, double *rowcoef, int maxcoefs,
                         int *ncoefs, int first, int last);
/* maxcoefs limits colind and rowcoef, while start is sized by the number of rows asked for. ncoefs
   is an output, so comparing it with maxcoefs shows whether the arrays had enough room. A caller
   can also fetch a large matrix in blocks of rows by moving first and last. */
ZLVO_API int ZLVOgetrows64(ZLVOprob prob, int64_t *start, int *colind, double *rowcoef,
                           int64_t maxcoefs, int64_t *ncoefs, int first, int last);
ZLVO_API int ZLVOgetrows64_witharraysizes(ZLVOprob prob, int64_t *start, int64_t start_n,
                                          int *colind, int64_t colind_n, double *rowcoef,
                                          int64_t rowcoef_n, int64_t maxcoefs, int64_t *ncoefs,
                                          int first, int last);
/* Gives the same matrix by columns, so the index array holds rows. This is the layout the loaders
   take, whereas ZLVOgetrows64 gives the layout of ZLVOaddrows64; mixing them up would transpose
   the matrix. */
ZLVO_API int ZLVOgetcols64(ZLVOprob prob, int64_t *start, int *rowind, double *colcoef,
                           int64_t maxcoefs, int64_t *ncoefs, int first, int last);
ZLVO_API int ZLVOgetcols64_witharraysizes(ZLVOprob prob, int64_t *start, int64_t start_n,
                                          int *rowind, int64_t rowind_n, double *colcoef,
                                          int64_t colcoef_n, int64_t maxcoefs, int64_t *ncoefs,
                                          int first, int last);
/* Row first, then column. Reading a matrix element by element costs a call per position including
   the zeros, so the row and column getters suit larger extracts better. */
ZLVO_API int ZLVOgetcoef(ZLVOprob prob, int row, int col, double *coef);
ZLVO_API int ZLVOgetrowflags_witharraysizes(ZLVOprob prob, int *flags, int64_t flags_n, int first,
                                            int last);
/* Quadratic parts */
ZLVO_API int ZLVOgetqobj(ZLVOprob prob, int col1, int col2, double *coef);
ZLVO_API int ZLVOgetmqobj(ZLVOprob prob, int *start, int *colind, double *coef, int maxcoefs,
                          int *ncoefs, int first, int last);
/* The result is row-wise with offsets, although ZLVOchgmqobj64 takes index pairs. What was read
   here cannot be passed back unchanged: the offsets first have to be expanded into one
   first-column index per entry. */
ZLVO_API int ZLVOgetmqobj64(ZLVOprob prob, int64_t *start, int *colind, double *coef,
                            int64_t maxcoefs, int64_t *ncoefs, int first, int last);
ZLVO_API int ZLVOgetmqobj64_witharraysizes(ZLVOprob prob, int64_t *start, int64_t start_n,
                                           int *colind, int64_t colind_n, double *coef,
                                           int64_t coef_n, int64_t maxcoefs, int64_t *ncoefs,
                                           int first, int last);
ZLVO_API int ZLVOgetqrowcoeff(ZLVOprob prob, int row, int col1, int col2, double *coef);
/* The offsets are int in both forms of this function, and no 64-bit variant is declared. Code
   shared with ZLVOgetmqobj64 therefore needs two offset arrays of different types. */
ZLVO_API int ZLVOgetqrowqmatrix(ZLVOprob prob, int row, int *start, int *colind, double *coef,
                                int maxcoefs, int *ncoefs, int first, int last);
ZLVO_API int ZLVOgetqrowqmatrix_witharraysizes(ZLVOprob prob, int row, int *start, int64_t start_n,
                                               int *colind, int64_t colind_n, double *coef,
                                               int64_t coef_n, int maxcoefs, int *ncoefs, int first,
                                               int last);
/* Returns the terms as column pairs, the layout that ZLVOaddqmatrix64 accepts, but with an int
   count. There is no limit argument, so the arrays must be large enough before the call; nterms
   tells how much of them was filled. */
ZLVO_API int ZLVOgetqrowqmatrixtriplets(ZLVOprob prob, int row, int *nterms, int *col1, int *col2,
                                        double *coef);
ZLVO_API int ZLVOgetqrowqmatrixtriplets_witharraysizes(ZLVOprob prob, int row, int *nterms,
                                                       int *col1, int64_t col1_n, int *col2,
                                                       int64_t col2_n, double *coef,
                                                       int64_t coef_n);
/* Lists the rows that have a quadratic part, so the other rows need not be asked one by one.
   rowind has no limit argument, and the number of rows in the model is a sufficient size for it. */
ZLVO_API int ZLVOgetqrows(ZLVOprob prob, int *nqrows, int *rowind);
ZLVO_API int ZLVOgetqrows_witharraysizes(ZLVOprob prob, int *nqrows, int *rowind, int64_t rowind_n);
/* Entities, sets, indicators, PWL and general constraints */
ZLVO_API int ZLVOgetmipentities64(ZLVOprob prob, int *nentities, int *nsets, char *coltype,
                                  int *colind, double *limit, char *settype, int64_t *start,
                                  int *setcols, double *refval);
/* nentities and nsets are outputs and have no count behind them, while the arrays do. The entity
   arrays and the set arrays have different lengths, as in ZLVOloadmip64. */
ZLVO_API int ZLVOgetmipentities64_witharraysizes(ZLVOprob prob, int *nentities, int *nsets,
                                                 char *coltype, int64_t coltype_n, int *colind,
                                                 int64_t colind_n, double *limit, int64_t limit_n,
                                                 char *settype, int64_t settype_n, int64_t *start,
                                                 int64_t start_n, int *setcols, int64_t setcols_n,
                                                 double *refval, int64_t refval_n);
/* Row numbers are not returned because the range runs over rows: the position in the arrays
   identifies the row. In ZLVOsetindicators the rows are listed explicitly, so the result of this
   call cannot be passed there without adding them. */
ZLVO_API int ZLVOgetindicators(ZLVOprob prob, int *colind, int *complement, int first, int last);
ZLVO_API int ZLVOgetindicators_witharraysizes(ZLVOprob prob, int *colind, int64_t colind_n,
                                              int *complement, int64_t complement_n, int first,
                                              int last);
/* Both arrays of points are limited by the single maxpoints, while col, resultant and start are
   sized by the number of constraints in the range. */
ZLVO_API int ZLVOgetpwlcons64(ZLVOprob prob, int *col, int *resultant, int64_t *start, double *xval,
                              double *yval, int64_t maxpoints, int64_t *npoints, int first,
                              int last);
ZLVO_API int ZLVOgetpwlcons64_witharraysizes(ZLVOprob prob, int *col, int64_t col_n, int *resultant,
                                             int64_t resultant_n, int64_t *start, int64_t start_n,
                                             double *xval, int64_t xval_n, double *yval,
                                             int64_t yval_n, int64_t maxpoints, int64_t *npoints,
                                             int first, int last);
/* Two limits and two returned totals are needed, one pair for the columns and one for the
   constants. Either part can be the one that does not fit, so both totals have to be checked
   against their limits. */
ZLVO_API int ZLVOgetgencons64(ZLVOprob prob, int *contype, int *resultant, int64_t *colstart,
                              int *colind, int64_t maxcols, int64_t *ncols, int64_t *valstart,
                              double *val, int64_t maxvals, int64_t *nvals, int first, int last);
ZLVO_API int ZLVOgetgencons64_witharraysizes(ZLVOprob prob, int *contype, int64_t contype_n,
                                             int *resultant, int64_t resultant_n, int64_t *colstart,
                                             int64_t colstart_n, int *colind, int64_t colind_n,
                                             int64_t maxcols, int64_t *ncols, int64_t *valstart,
                                             int64_t valstart_n, double *val, int64_t val_n,
                                             int64_t maxvals, int64_t *nvals, int first, int last);

/* ---- Solves and solutions ---- */
/* Solves and MIP actions */
ZLVO_API int ZLVOoptimize(ZLVOprob prob, const char *flags, int *solvestatus, int *solstatus);
/* Unlike ZLVOoptimize this returns no solve status through its arguments. A return value of 0 says
   that the call worked and not that the problem has an optimum, so the status attributes have to
   be read afterwards. */
ZLVO_API int ZLVOlpoptimize(ZLVOprob prob, const char *flags);
ZLVO_API int ZLVOmipoptimize(ZLVOprob prob, const char *flags);
/* The result goes to status and not to the return value, so a crossover that did not deliver can
   still come with a return value of 0. */
ZLVO_API int ZLVOcrossoverlpsol(ZLVOprob prob, int *status);
ZLVO_API int ZLVOtriggerrestart(ZLVOprob prob, int *status);
ZLVO_API int ZLVOfixmipentities(ZLVOprob prob, int options);
/* Solution vectors and single values */
ZLVO_API int ZLVOgetsolution(ZLVOprob prob, int *status, double *x, int first, int last);
/* Like its neighbours it has two results to check: the return value tells whether the call was
   valid, and status tells whether a vector was available. With ZLVO_SOLSTATUS_NOTFOUND in status
   the array should not be used, even if the return value is 0. */
ZLVO_API int ZLVOgetduals(ZLVOprob prob, int *status, double *duals, int first, int last);
ZLVO_API int ZLVOgetslacks(ZLVOprob prob, int *status, double *slacks, int first, int last);
ZLVO_API int ZLVOgetredcosts(ZLVOprob prob, int *status, double *djs, int first, int last);
/* Returns the four vectors in the order x, slack, duals, djs. All are double pointers, but x and
   djs have one entry per column and slack and duals one per row, so a swapped pair can overrun the
   shorter array. */
ZLVO_API int ZLVOgetlpsol(ZLVOprob prob, double *x, double *slack, double *duals, double *djs);
ZLVO_API int ZLVOgetlpsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                         int64_t slack_n, double *duals, int64_t duals_n,
                                         double *djs, int64_t djs_n);
/* Has no duals or reduced costs, which belong to an LP solution. No status is passed back either,
   so the absence of a solution can only show in the return value. */
ZLVO_API int ZLVOgetmipsol(ZLVOprob prob, double *x, double *slack);
/* The column comes before the row, against the row-then-column order of ZLVOgetcoef and
   ZLVOgetbasisval. The two ints can be swapped without a diagnostic. x and dj belong to the
   column, slack and dual to the row. */
ZLVO_API int ZLVOgetlpsolval(ZLVOprob prob, int col, int row, double *x, double *slack,
                             double *dual, double *dj);
ZLVO_API int ZLVOgetmipsolval(ZLVOprob prob, int col, int row, double *x, double *slack);
/* The status comes last here and second in ZLVOgetsolution, so the two calls are not built alike
   although both report on a solution. */
ZLVO_API int ZLVOgetlastbarsol(ZLVOprob prob, double *x, double *slack, double *duals, double *djs,
                               int *status);
ZLVO_API int ZLVOgetlastbarsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                              int64_t slack_n, double *duals, int64_t duals_n,
                                              double *djs, int64_t djs_n, int *status);
/* Solution input and solution checks */
ZLVO_API int ZLVOloadlpsol(ZLVOprob prob, const double *x, const double *slack, const double *duals,
                           const double *djs, int *status);
/* Takes the vectors in the order in which ZLVOgetlpsol returns them, so a solution can be read
   from one problem and loaded into another with the same arrays. status is an output and says what
   became of the vectors. */
ZLVO_API int ZLVOloadlpsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                          int64_t slack_n, double *duals, int64_t duals_n,
                                          double *djs, int64_t djs_n, int *status);
/* Takes a full vector with one value per column. For a solution known only in some columns,
   ZLVOaddmipsol accepts a list of indices. */
ZLVO_API int ZLVOloadmipsol(ZLVOprob prob, const double *x, int *status);
ZLVO_API int ZLVOloadmipsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, int *status);
/* The values come before the column indices, the reverse of ZLVOchgobj and similar calls. The
   different pointer types let the compiler catch a swap. The name is what a ZLVOcb_usersolnotify
   callback can use to recognise this solution. */
ZLVO_API int ZLVOaddmipsol(ZLVOprob prob, int n, const double *solval, const int *colind,
                           const char *name);
ZLVO_API int ZLVOaddmipsol_witharraysizes(ZLVOprob prob, int n, double *solval, int64_t solval_n,
                                          int *colind, int64_t colind_n, const char *name);
ZLVO_API int ZLVOcalcobjective(ZLVOprob prob, const double *solution, double *objval);
ZLVO_API int ZLVOcalcobjective_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                              double *objval);
/* Like ZLVOcalcobjective but for one objective chosen by index, which allows a single solution to
   be rated under each objective in turn without solving again. */
ZLVO_API int ZLVOcalcobjn(ZLVOprob prob, int objidx, const double *solution, double *objval);
ZLVO_API int ZLVOcalcobjn_witharraysizes(ZLVOprob prob, int objidx, double *solution,
                                         int64_t solution_n, double *objval);
/* The solution comes before the duals in this call, and property selects the one number that is
   returned. Asking for several properties means repeating the call with the same vectors. */
ZLVO_API int ZLVOcalcsolinfo(ZLVOprob prob, const double *solution, const double *duals,
                             int property, double *value);
ZLVO_API int ZLVOcalcsolinfo_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                            double *duals, int64_t duals_n, int property,
                                            double *value);
/* The first array is const and is read, the second is written. They differ in length as well, one
   entry per column for the solution and one per row for the slacks. */
ZLVO_API int ZLVOcalcslacks(ZLVOprob prob, const double *solution, double *slacks);
ZLVO_API int ZLVOcalcslacks_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                           double *slacks, int64_t slacks_n);
/* The duals come first and the solution second, the opposite of ZLVOcalcsolinfo. Both are const
   double pointers, so a swap compiles and mixes vectors of different lengths. */
ZLVO_API int ZLVOcalcreducedcosts(ZLVOprob prob, const double *duals, const double *solution,
                                  double *djs);
ZLVO_API int ZLVOcalcreducedcosts_witharraysizes(ZLVOprob prob, double *duals, int64_t duals_n,
                                                 double *solution, int64_t solution_n, double *djs,
                                                 int64_t djs_n);
/* The order is primal columns, primal rows, dual rows, dual columns, so rows and columns change
   places between the two halves. Both the counts and the arrays follow it. All are int pointers,
   and assuming column then row throughout would exchange the last two results. */
ZLVO_API int ZLVOgetinfeas(ZLVOprob prob, int *npcols, int *nprows, int *ndrows, int *ndcols,
                           int *pcols, int *prows, int *drows, int *dcols);
ZLVO_API int ZLVOgetinfeas_witharraysizes(ZLVOprob prob, int *npcols, int *nprows, int *ndrows,
                                          int *ndcols, int *pcols, int64_t pcols_n, int *prows,
                                          int64_t prows_n, int *drows, int64_t drows_n, int *dcols,
                                          int64_t dcols_n);
/* Has the same arguments in the same order as ZLVOgetinfeas, so code that compares the two can
   share its arrays, provided the first result has been used before they are filled again. */
ZLVO_API int ZLVOgetscaledinfeas(ZLVOprob prob, int *npcols, int *nprows, int *ndrows, int *ndcols,
                                 int *pcols, int *prows, int *drows, int *dcols);
ZLVO_API int ZLVOgetscaledinfeas_witharraysizes(ZLVOprob prob, int *npcols, int *nprows,
                                                int *ndrows, int *ndcols, int *pcols,
                                                int64_t pcols_n, int *prows, int64_t prows_n,
                                                int *drows, int64_t drows_n, int *dcols,
                                                int64_t dcols_n);
/* Rays and unboundedness */
ZLVO_API int ZLVOgetdualray(ZLVOprob prob, double *ray, int *hasray);
ZLVO_API int ZLVOgetdualray_witharraysizes(ZLVOprob prob, double *ray, int64_t ray_n, int *hasray);
/* A problem need not have a ray, so hasray has to be examined before the array is used. A primal
   ray has one entry per column and a dual ray one per row, and the two calls therefore need
   different array lengths. */
ZLVO_API int ZLVOgetprimalray(ZLVOprob prob, double *ray, int *hasray);
ZLVO_API int ZLVOgetprimalray_witharraysizes(ZLVOprob prob, double *ray, int64_t ray_n,
                                             int *hasray);
ZLVO_API int ZLVOgetunbvec(ZLVOprob prob, int *seq);
/* Bases */
ZLVO_API int ZLVOgetbasis(ZLVOprob prob, int *rowstat, int *colstat);
/* Row statuses come before column statuses here and in ZLVOloadbasis. Both arrays are int, so the
   order is not checked by the compiler; the separate counts at least allow their different lengths
   to be stated. */
ZLVO_API int ZLVOgetbasis_witharraysizes(ZLVOprob prob, int *rowstat, int64_t rowstat_n,
                                         int *colstat, int64_t colstat_n);
/* Takes the arrays in the form ZLVOgetbasis delivers them. Saving a basis before a change and
   loading it again lets a later solve start from it, as long as the arrays still match the number
   of rows and columns. */
ZLVO_API int ZLVOloadbasis(ZLVOprob prob, const int *rowstat, const int *colstat);
ZLVO_API int ZLVOloadbasis_witharraysizes(ZLVOprob prob, int *rowstat, int64_t rowstat_n,
                                          int *colstat, int64_t colstat_n);
/* The row comes first in this call and the column second, while ZLVOgetlpsolval has them the other
   way round. */
ZLVO_API int ZLVOgetbasisval(ZLVOprob prob, int row, int col, int *rowstat, int *colstat);
/* Directives and secure vectors */
ZLVO_API int ZLVOloaddirs(ZLVOprob prob, int n, const int *colind, const int *priority,
                          const char *dir, const double *uppseudo, const double *downpseudo);
/* The directions are characters here and ints in ZLVOloadbranchdirs, so an array prepared for one
   cannot be used for the other. The up value comes before the down value, and both are double
   arrays. */
ZLVO_API int ZLVOloaddirs_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                         int *priority, int64_t priority_n, char *dir,
                                         int64_t dir_n, double *uppseudo, int64_t uppseudo_n,
                                         double *downpseudo, int64_t downpseudo_n);
/* Has the same arguments as ZLVOloaddirs. The name of the call is all that separates directives
   for the original columns from those for the presolved problem, whose column numbers can differ. */
ZLVO_API int ZLVOloadpresolvedirs(ZLVOprob prob, int n, const int *colind, const int *priority,
                                  const char *dir, const double *uppseudo,
                                  const double *downpseudo);
ZLVO_API int ZLVOloadpresolvedirs_witharraysizes(ZLVOprob prob, int n, int *colind,
                                                 int64_t colind_n, int *priority,
                                                 int64_t priority_n, char *dir, int64_t dir_n,
                                                 double *uppseudo, int64_t uppseudo_n,
                                                 double *downpseudo, int64_t downpseudo_n);
ZLVO_API int ZLVOloadbranchdirs(ZLVOprob prob, int n, const int *colind, const int *dir);
ZLVO_API int ZLVOloadbranchdirs_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                               int *dir, int64_t dir_n);
/* n is an output and no limit is passed, so the arrays must already have room for all directives.
   Their number cannot exceed what was loaded, unless directives also came from a file through
   ZLVOreaddirs. */
ZLVO_API int ZLVOgetdirs(ZLVOprob prob, int *n, int *colind, int *priority, char *dir,
                         double *uppseudo, double *downpseudo);
ZLVO_API int ZLVOgetdirs_witharraysizes(ZLVOprob prob, int *n, int *colind, int64_t colind_n,
                                        int *priority, int64_t priority_n, char *dir, int64_t dir_n,
                                        double *uppseudo, int64_t uppseudo_n, double *downpseudo,
                                        int64_t downpseudo_n);
/* Two independent lists with a count each, rows first. An entry in one has no partner in the
   other, so the lists may have different lengths. */
ZLVO_API int ZLVOloadsecurevecs(ZLVOprob prob, int nrows, int ncols, const int *rowind,
                                const int *colind);
ZLVO_API int ZLVOloadsecurevecs_witharraysizes(ZLVOprob prob, int nrows, int ncols, int *rowind,
                                               int64_t rowind_n, int *colind, int64_t colind_n);

/* ---- Analysis ---- */
/* Irreducible infeasible subsystems */
ZLVO_API int ZLVOiisfirst(ZLVOprob prob, int mode, int *status);
/* Has no mode argument, so it continues the search that ZLVOiisfirst began, and that call has to
   come first. status reports the outcome of the search separately from the return value. */
ZLVO_API int ZLVOiisnext(ZLVOprob prob, int *status);
ZLVO_API int ZLVOiisall(ZLVOprob prob);
ZLVO_API int ZLVOiisclear(ZLVOprob prob);
ZLVO_API int ZLVOiisstatus(ZLVOprob prob, int *count, int *nrows, int *ncols, double *suminf,
                           int *numinf);
/* The counts show which arguments are arrays: nrows, ncols, suminf and numinf each have one, and
   count is a single number. In ZLVOgetiisdata the arguments nrows and ncols are single numbers,
   although they have the same names and types. */
ZLVO_API int ZLVOiisstatus_witharraysizes(ZLVOprob prob, int *count, int *nrows, int64_t nrows_n,
                                          int *ncols, int64_t ncols_n, double *suminf,
                                          int64_t suminf_n, int *numinf, int64_t numinf_n);
ZLVO_API int ZLVOgetiisdata(ZLVOprob prob, int iis, int *nrows, int *ncols, int *rowind,
                            int *colind, char *contype, char *bndtype, double *duals, double *djs,
                            char *isolrows, char *isolcols);
/* The array lengths follow nrows and ncols of the subsystem: rowind, contype, duals and isolrows
   go with the rows, and colind, bndtype, djs and isolcols with the columns. */
ZLVO_API int ZLVOgetiisdata_witharraysizes(ZLVOprob prob, int iis, int *nrows, int *ncols,
                                           int *rowind, int64_t rowind_n, int *colind,
                                           int64_t colind_n, char *contype, int64_t contype_n,
                                           char *bndtype, int64_t bndtype_n, double *duals,
                                           int64_t duals_n, double *djs, int64_t djs_n,
                                           char *isolrows, int64_t isolrows_n, char *isolcols,
                                           int64_t isolcols_n);
ZLVO_API int ZLVOiisisolations(ZLVOprob prob, int iis);
ZLVO_API int ZLVOiisprint(ZLVOprob prob, int iis);
/* Infeasibility repair */
ZLVO_API int ZLVOrepairinfeas(ZLVOprob prob, int *status, char penalty, char phase2, char flags,
                              double lepref, double gepref, double lbpref, double ubpref,
                              double delta);
/* Takes one preference per row or column where ZLVOrepairinfeas takes a single double for each
   kind. The order of the tail differs as well: phase2, delta and flags follow the arrays, and
   flags is a string here but one character there. */
ZLVO_API int ZLVOrepairweightedinfeas(ZLVOprob prob, int *status, const double *lepref,
                                      const double *gepref, const double *lbpref,
                                      const double *ubpref, char phase2, double delta,
                                      const char *flags);
ZLVO_API int ZLVOrepairweightedinfeas_witharraysizes(ZLVOprob prob, int *status, double *lepref,
                                                     int64_t lepref_n, double *gepref,
                                                     int64_t gepref_n, double *lbpref,
                                                     int64_t lbpref_n, double *ubpref,
                                                     int64_t ubpref_n, char phase2, double delta,
                                                     const char *flags);
/* Adds four arrays of relaxation limits after the four of preferences, in the same order of le,
   ge, lb and ub. All eight are const double pointers, and the first two of each group have row
   length and the last two column length. */
ZLVO_API int ZLVOrepairweightedinfeasbounds(ZLVOprob prob, int *status, const double *lepref,
                                            const double *gepref, const double *lbpref,
                                            const double *ubpref, const double *lerelax,
                                            const double *gerelax, const double *lbrelax,
                                            const double *ubrelax, char phase2, double delta,
                                            const char *flags);
ZLVO_API int ZLVOrepairweightedinfeasbounds_witharraysizes(
    ZLVOprob prob, int *status, double *lepref, int64_t lepref_n, double *gepref, int64_t gepref_n,
    double *lbpref, int64_t lbpref_n, double *ubpref, int64_t ubpref_n, double *lerelax,
    int64_t lerelax_n, double *gerelax, int64_t gerelax_n, double *lbrelax, int64_t lbrelax_n,
    double *ubrelax, int64_t ubrelax_n, char phase2, double delta, const char *flags);
/* Sensitivity */
ZLVO_API int ZLVOobjsa(ZLVOprob prob, int n, const int *colind, double *lower, double *upper);
/* The columns to analyse are listed in colind, and lower and upper are filled in the order of that
   list. With colind {7, 2}, lower[0] belongs to column 7 and not to column 0. */
ZLVO_API int ZLVOobjsa_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                      double *lower, int64_t lower_n, double *upper,
                                      int64_t upper_n);
/* The same signature as ZLVOobjsa, but the indices are rows. A column list passed by mistake
   compiles and, where the numbers also exist as rows, gives plausible but unrelated ranges. */
ZLVO_API int ZLVOrhssa(ZLVOprob prob, int n, const int *rowind, double *lower, double *upper);
ZLVO_API int ZLVOrhssa_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                      double *lower, int64_t lower_n, double *upper,
                                      int64_t upper_n);
/* Each column has two bounds and each bound a range, which makes four result arrays: first the
   range of the lower bound, then that of the upper bound. */
ZLVO_API int ZLVObndsa(ZLVOprob prob, int n, const int *colind, double *lblower, double *lbupper,
                       double *ublower, double *ubupper);
ZLVO_API int ZLVObndsa_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                      double *lblower, int64_t lblower_n, double *lbupper,
                                      int64_t lbupper_n, double *ublower, int64_t ublower_n,
                                      double *ubupper, int64_t ubupper_n);
/* An iteration limit stands between the index list and the results, so the effort per call is
   bounded and the results are estimates and not exact ranges. */
ZLVO_API int ZLVOestimaterowdualranges(ZLVOprob prob, int n, const int *rowind, int iterlim,
                                       double *mindual, double *maxdual);
ZLVO_API int ZLVOestimaterowdualranges_witharraysizes(ZLVOprob prob, int n, int *rowind,
                                                      int64_t rowind_n, int iterlim,
                                                      double *mindual, int64_t mindual_n,
                                                      double *maxdual, int64_t maxdual_n);
/* Basis, tableau and pivots */
ZLVO_API int ZLVObtran(ZLVOprob prob, double *vec);
/* The vector is both input and output, as the single non-const pointer shows. A caller that still
   needs the original values has to copy them before the call. */
ZLVO_API int ZLVObtran_witharraysizes(ZLVOprob prob, double *vec, int64_t vec_n);
ZLVO_API int ZLVOftran(ZLVOprob prob, double *vec);
ZLVO_API int ZLVOftran_witharraysizes(ZLVOprob prob, double *vec, int64_t vec_n);
/* dense is overwritten in place, and ind and nz describe where its nonzeros are. With them a
   caller can visit only those positions, which pays off when the result is sparse. */
ZLVO_API int ZLVOsparsebtran_witharraysizes(ZLVOprob prob, double *dense, int64_t dense_n, int *ind,
                                            int64_t ind_n, int *nz);
ZLVO_API int ZLVOsparseftran_witharraysizes(ZLVOprob prob, double *dense, int64_t dense_n, int *ind,
                                            int64_t ind_n, int *nz);
ZLVO_API int ZLVOgetpivotorder(ZLVOprob prob, int *pivotorder);
ZLVO_API int ZLVOgetpivotorder_witharraysizes(ZLVOprob prob, int *pivotorder, int64_t pivotorder_n);
/* outlist is limited by maxpiv and npiv returns how many candidates there are, so comparing the
   two shows whether the list is complete. The entering variable is chosen by the caller, and the
   call only reports. */
ZLVO_API int ZLVOgetpivots(ZLVOprob prob, int enter, int *outlist, double *x, double *objval,
                           int *npiv, int maxpiv);
ZLVO_API int ZLVOgetpivots_witharraysizes(ZLVOprob prob, int enter, int *outlist, int64_t outlist_n,
                                          double *x, int64_t x_n, double *objval, int *npiv,
                                          int maxpiv);
/* Changes the basis, unlike ZLVOgetpivots, which only looks. A typical sequence asks there for the
   leaving candidates and passes one of them here together with the same entering variable. */
ZLVO_API int ZLVOpivot(ZLVOprob prob, int enter, int leave);
/* The three ints type, norm and scaled select what is measured and are not checked against each
   other by the compiler. One number is returned per call. */
ZLVO_API int ZLVObasisstability(ZLVOprob prob, int type, int norm, int scaled, double *value);
/* Presolve and postsolve */
ZLVO_API int ZLVOgetpresolvemap(ZLVOprob prob, int *rowmap, int *colmap);
/* Maps connect the two numberings of a problem, before and after presolve. They are needed
   whenever an index found in one has to be used in the other, since presolve may remove or reorder
   rows and columns. */
ZLVO_API int ZLVOgetpresolvemap_witharraysizes(ZLVOprob prob, int *rowmap, int64_t rowmap_n,
                                               int *colmap, int64_t colmap_n);
/* Has the argument order of ZLVOgetlpsol, but the vectors belong to the presolved problem. Their
   lengths follow the presolved dimensions and their positions cannot be read as original row or
   column numbers. */
ZLVO_API int ZLVOgetpresolvesol(ZLVOprob prob, double *x, double *slack, double *duals,
                                double *djs);
ZLVO_API int ZLVOgetpresolvesol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                               int64_t slack_n, double *duals, int64_t duals_n,
                                               double *djs, int64_t djs_n);
ZLVO_API int ZLVOgetpresolvebasis(ZLVOprob prob, int *rowstat, int *colstat);
ZLVO_API int ZLVOgetpresolvebasis_witharraysizes(ZLVOprob prob, int *rowstat, int64_t rowstat_n,
                                                 int *colstat, int64_t colstat_n);
/* The arrays must have the dimensions of the presolved problem. A basis from ZLVOgetbasis has the
   same types and would be accepted by the compiler. */
ZLVO_API int ZLVOloadpresolvebasis(ZLVOprob prob, const int *rowstat, const int *colstat);
ZLVO_API int ZLVOloadpresolvebasis_witharraysizes(ZLVOprob prob, int *rowstat, int64_t rowstat_n,
                                                  int *colstat, int64_t colstat_n);
/* Goes from the original to the presolved space, and ZLVOpostsolvesol_witharraysizes goes back
   with the two arrays exchanged. Both are plain double pointers, so neither their order nor the
   choice of function is checked. */
ZLVO_API int ZLVOpresolvesol_witharraysizes(ZLVOprob prob, double *origx, int64_t origx_n,
                                            double *prex, int64_t prex_n);
ZLVO_API int ZLVOpostsolvesol_witharraysizes(ZLVOprob prob, double *prex, int64_t prex_n,
                                             double *origx, int64_t origx_n);
ZLVO_API int ZLVOpostsolve(ZLVOprob prob);
/* Input and output use separate arrays: the original row is given with const pointers, and its
   presolved form is written to colind, rowcoef and rhs. The translated row can have more entries
   than the original, which is why maxcoefs is a limit of its own and not norigcoefs. status has to
   be checked before the result is used. */
ZLVO_API int ZLVOpresolverow(ZLVOprob prob, char rowtype, int norigcoefs, const int *origcolind,
                             const double *origrowcoef, double origrhs, int maxcoefs, int *ncoefs,
                             int *colind, double *rowcoef, double *rhs, int *status);
ZLVO_API int ZLVOpresolverow_witharraysizes(ZLVOprob prob, char rowtype, int norigcoefs,
                                            int *origcolind, int64_t origcolind_n,
                                            double *origrowcoef, int64_t origrowcoef_n,
                                            double origrhs, int maxcoefs, int *ncoefs, int *colind,
                                            int64_t colind_n, double *rowcoef, int64_t rowcoef_n,
                                            double *rhs, int *status);
ZLVO_API int ZLVOgetscale_witharraysizes(ZLVOprob prob, int *rowscale, int64_t rowscale_n,
                                         int *colscale, int64_t colscale_n);
/* Strong branching */
ZLVO_API int ZLVOstrongbranch(ZLVOprob prob, int nbnds, const int *colind, const char *bndtype,
                              const double *bndval, int iterlim, double *objval, int *status);
/* objval and status are arrays although their names are singular, as their counts show. Each
   candidate bound change needs its own result, so both should have room for nbnds entries. */
ZLVO_API int ZLVOstrongbranch_witharraysizes(ZLVOprob prob, int nbnds, int *colind,
                                             int64_t colind_n, char *bndtype, int64_t bndtype_n,
                                             double *bndval, int64_t bndval_n, int iterlim,
                                             double *objval, int64_t objval_n, int *status,
                                             int64_t status_n);
/* The callback parameter is ZLVOstrongbranchcb_fn written out, and entry is returned to it
   unchanged as its second argument. The data behind entry only has to live until this call
   returns, because the callback belongs to the call and is not registered. */
ZLVO_API int ZLVOstrongbranchcb(ZLVOprob prob, int nbnds, const int *colind, const char *bndtype,
                                const double *bndval, int iterlim, double *objval, int *status,
                                int (*cb)(ZLVOprob cbprob, void *entry, int branch), void *entry);
ZLVO_API int ZLVOstrongbranchcb_witharraysizes(ZLVOprob prob, int nbnds, int *colind,
                                               int64_t colind_n, char *bndtype, int64_t bndtype_n,
                                               double *bndval, int64_t bndval_n, int iterlim,
                                               double *objval, int64_t objval_n, int *status,
                                               int64_t status_n, int (*cb)(ZLVOprob, void *, int),
                                               void *entry);
/* Tuning */
ZLVO_API int ZLVOtune(ZLVOprob prob, const char *flags);
/* Works on a file that lists the problems, so ifmip and sense have to be passed: there is one
   setting of each for the whole set. The order of the two ints is not checked. */
ZLVO_API int ZLVOtuneprobsetfile(ZLVOprob prob, const char *setfile, int ifmip, int sense);

/* ---- Files ---- */
ZLVO_API int ZLVOreadprob(ZLVOprob prob, const char *filename, const char *flags);
/* Reading and writing share one signature, so a wrong choice between them compiles and can
   overwrite the file that was to be read. */
ZLVO_API int ZLVOwriteprob(ZLVOprob prob, const char *filename, const char *flags);
ZLVO_API int ZSLPwriteprob(ZSLPprob slp, const char *filename, const char *flags);
ZLVO_API int ZLVOreadbasis(ZLVOprob prob, const char *filename, const char *flags);
/* A basis file holds statuses and no solution values. Keeping both means writing the solution with
   one of the functions below as well. */
ZLVO_API int ZLVOwritebasis(ZLVOprob prob, const char *filename, const char *flags);
ZLVO_API int ZLVOreadbinsol(ZLVOprob prob, const char *filename, const char *flags);
/* Has a reading counterpart, as the slx form does. ZLVOwritesol and ZLVOwriteprtsol have none
   here, so a solution that must be read back should be written in the binary or slx form. */
ZLVO_API int ZLVOwritebinsol(ZLVOprob prob, const char *filename, const char *flags);
ZLVO_API int ZLVOreadslxsol(ZLVOprob prob, const char *filename, const char *flags);
ZLVO_API int ZLVOwriteslxsol(ZLVOprob prob, const char *filename, const char *flags);
ZLVO_API int ZSLPwriteslxsol(ZSLPprob slp, const char *filename, const char *flags);
ZLVO_API int ZLVOwritesol(ZLVOprob prob, const char *filename, const char *flags);
ZLVO_API int ZLVOwriteprtsol(ZLVOprob prob, const char *filename, const char *flags);
ZLVO_API int ZLVOreaddirs(ZLVOprob prob, const char *filename);
ZLVO_API int ZLVOwritedirs(ZLVOprob prob, const char *filename);
ZLVO_API int ZLVOsaveas(ZLVOprob prob, const char *filename);
/* The second argument is a problem name, while ZLVOsaveas takes a file name, so the two strings
   are not meant to be the same thing in every case. */
ZLVO_API int ZLVOrestore(ZLVOprob prob, const char *probname, const char *flags);
/* The subsystem number comes before the file name and filetype after it, so the two ints are kept
   apart. The flags come last, as in the other file functions. */
ZLVO_API int ZLVOiiswrite(ZLVOprob prob, int iis, const char *filename, int filetype,
                          const char *flags);
ZLVO_API int ZLVOtunerreadmethod(ZLVOprob prob, const char *methodfile);
ZLVO_API int ZLVOtunerwritemethod(ZLVOprob prob, const char *methodfile);
/* Takes no flags and applies to one problem. Each problem that should log to a file needs its own
   call. */
ZLVO_API int ZLVOsetlogfile(ZLVOprob prob, const char *filename);

/* ---- Callbacks ---- */
/* Registration protocol */
/* Current kinds 0–39: registration functions, callback types, what they steer, and the event that
 * raises them */
/* BEGIN registration: written by tools/gen_callbacks.py from the kind table */
ZLVO_API int ZLVOaddcblplog(ZLVOprob prob, ZLVOcb_lplog fn, void *user, int priority);
/* A function and its user pointer together identify the registration, since adding one returns no
   number to refer to. The priority is not needed for removal. This holds for every add and remove
   pair in the block, and the caller has to keep the user pointer for as long as the registration
   exists. */
ZLVO_API int ZLVOremovecblplog(ZLVOprob prob, ZLVOcb_lplog fn, void *user);
/* Each kind has its own function type, which is what lets the compiler reject a callback with the
   wrong parameters. A cast at this point would silence the check and lead to a call through the
   wrong type. */
ZLVO_API int ZLVOaddcbmiplog(ZLVOprob prob, ZLVOcb_miplog fn, void *user, int priority);
ZLVO_API int ZLVOremovecbmiplog(ZLVOprob prob, ZLVOcb_miplog fn, void *user);
ZLVO_API int ZLVOaddcbcutlog(ZLVOprob prob, ZLVOcb_cutlog fn, void *user, int priority);
ZLVO_API int ZLVOremovecbcutlog(ZLVOprob prob, ZLVOcb_cutlog fn, void *user);
ZLVO_API int ZLVOaddcbbarlog(ZLVOprob prob, ZLVOcb_barlog fn, void *user, int priority);
ZLVO_API int ZLVOremovecbbarlog(ZLVOprob prob, ZLVOcb_barlog fn, void *user);
ZLVO_API int ZLVOaddcboptnode(ZLVOprob prob, ZLVOcb_optnode fn, void *user, int priority);
ZLVO_API int ZLVOremovecboptnode(ZLVOprob prob, ZLVOcb_optnode fn, void *user);
ZLVO_API int ZLVOaddcbprenode(ZLVOprob prob, ZLVOcb_prenode fn, void *user, int priority);
ZLVO_API int ZLVOremovecbprenode(ZLVOprob prob, ZLVOcb_prenode fn, void *user);
ZLVO_API int ZLVOaddcbinfnode(ZLVOprob prob, ZLVOcb_infnode fn, void *user, int priority);
ZLVO_API int ZLVOremovecbinfnode(ZLVOprob prob, ZLVOcb_infnode fn, void *user);
ZLVO_API int ZLVOaddcbnodecutoff(ZLVOprob prob, ZLVOcb_nodecutoff fn, void *user, int priority);
ZLVO_API int ZLVOremovecbnodecutoff(ZLVOprob prob, ZLVOcb_nodecutoff fn, void *user);
ZLVO_API int ZLVOaddcbintsol(ZLVOprob prob, ZLVOcb_intsol fn, void *user, int priority);
ZLVO_API int ZLVOremovecbintsol(ZLVOprob prob, ZLVOcb_intsol fn, void *user);
ZLVO_API int ZLVOaddcbpreintsol(ZLVOprob prob, ZLVOcb_preintsol fn, void *user, int priority);
ZLVO_API int ZLVOremovecbpreintsol(ZLVOprob prob, ZLVOcb_preintsol fn, void *user);
/* Problem messages reach callbacks of this kind, while handlers added with ZLVO_ge_addcbmsghandler
   belong to the environment. A program that installs both has to expect to see the same text twice
   or filter it. */
ZLVO_API int ZLVOaddcbmessage(ZLVOprob prob, ZLVOcb_message fn, void *user, int priority);
ZLVO_API int ZLVOremovecbmessage(ZLVOprob prob, ZLVOcb_message fn, void *user);
ZLVO_API int ZLVOaddcbmipthread(ZLVOprob prob, ZLVOcb_mipthread fn, void *user, int priority);
ZLVO_API int ZLVOremovecbmipthread(ZLVOprob prob, ZLVOcb_mipthread fn, void *user);
ZLVO_API int ZLVOaddcbdestroymt(ZLVOprob prob, ZLVOcb_destroymt fn, void *user, int priority);
ZLVO_API int ZLVOremovecbdestroymt(ZLVOprob prob, ZLVOcb_destroymt fn, void *user);
/* Several callbacks may be registered for one kind, which is why a priority is passed with each.
   Two that write to the same output, as barrier_action here, can override each other, so their
   order matters. */
ZLVO_API int ZLVOaddcbbariteration(ZLVOprob prob, ZLVOcb_bariteration fn, void *user, int priority);
ZLVO_API int ZLVOremovecbbariteration(ZLVOprob prob, ZLVOcb_bariteration fn, void *user);
ZLVO_API int ZLVOaddcbpresolve(ZLVOprob prob, ZLVOcb_presolve fn, void *user, int priority);
ZLVO_API int ZLVOremovecbpresolve(ZLVOprob prob, ZLVOcb_presolve fn, void *user);
ZLVO_API int ZLVOaddcbnewnode(ZLVOprob prob, ZLVOcb_newnode fn, void *user, int priority);
ZLVO_API int ZLVOremovecbnewnode(ZLVOprob prob, ZLVOcb_newnode fn, void *user);
ZLVO_API int ZLVOaddcbchgbranchobject(ZLVOprob prob, ZLVOcb_chgbranchobject fn, void *user,
                                      int priority);
ZLVO_API int ZLVOremovecbchgbranchobject(ZLVOprob prob, ZLVOcb_chgbranchobject fn, void *user);
ZLVO_API int ZLVOaddcbgapnotify(ZLVOprob prob, ZLVOcb_gapnotify fn, void *user, int priority);
ZLVO_API int ZLVOremovecbgapnotify(ZLVOprob prob, ZLVOcb_gapnotify fn, void *user);
ZLVO_API int ZLVOaddcbusersolnotify(ZLVOprob prob, ZLVOcb_usersolnotify fn, void *user,
                                    int priority);
ZLVO_API int ZLVOremovecbusersolnotify(ZLVOprob prob, ZLVOcb_usersolnotify fn, void *user);
ZLVO_API int ZLVOaddcbnodelpsolved(ZLVOprob prob, ZLVOcb_nodelpsolved fn, void *user, int priority);
ZLVO_API int ZLVOremovecbnodelpsolved(ZLVOprob prob, ZLVOcb_nodelpsolved fn, void *user);
ZLVO_API int ZLVOaddcbcomputerestart(ZLVOprob prob, ZLVOcb_computerestart fn, void *user,
                                     int priority);
ZLVO_API int ZLVOremovecbcomputerestart(ZLVOprob prob, ZLVOcb_computerestart fn, void *user);
ZLVO_API int ZLVOaddcbbeforeobjective(ZLVOprob prob, ZLVOcb_beforeobjective fn, void *user,
                                      int priority);
ZLVO_API int ZLVOremovecbbeforeobjective(ZLVOprob prob, ZLVOcb_beforeobjective fn, void *user);
ZLVO_API int ZLVOaddcbafterobjective(ZLVOprob prob, ZLVOcb_afterobjective fn, void *user,
                                     int priority);
ZLVO_API int ZLVOremovecbafterobjective(ZLVOprob prob, ZLVOcb_afterobjective fn, void *user);
ZLVO_API int ZLVOaddcbchecktime(ZLVOprob prob, ZLVOcb_checktime fn, void *user, int priority);
ZLVO_API int ZLVOremovecbchecktime(ZLVOprob prob, ZLVOcb_checktime fn, void *user);
ZLVO_API int ZLVOaddcbcutround(ZLVOprob prob, ZLVOcb_cutround fn, void *user, int priority);
ZLVO_API int ZLVOremovecbcutround(ZLVOprob prob, ZLVOcb_cutround fn, void *user);
/* The slp kinds are registered on the ZLVOprob, so they need no ZSLPprob handle. The older setters
   at the end of the section do. */
ZLVO_API int ZLVOaddcbslpcascadeend(ZLVOprob prob, ZLVOcb_slpcascadeend fn, void *user,
                                    int priority);
ZLVO_API int ZLVOremovecbslpcascadeend(ZLVOprob prob, ZLVOcb_slpcascadeend fn, void *user);
ZLVO_API int ZLVOaddcbslpcascadestart(ZLVOprob prob, ZLVOcb_slpcascadestart fn, void *user,
                                      int priority);
ZLVO_API int ZLVOremovecbslpcascadestart(ZLVOprob prob, ZLVOcb_slpcascadestart fn, void *user);
ZLVO_API int ZLVOaddcbslpcascadevar(ZLVOprob prob, ZLVOcb_slpcascadevar fn, void *user,
                                    int priority);
ZLVO_API int ZLVOremovecbslpcascadevar(ZLVOprob prob, ZLVOcb_slpcascadevar fn, void *user);
ZLVO_API int ZLVOaddcbslpcascadevarfail(ZLVOprob prob, ZLVOcb_slpcascadevarfail fn, void *user,
                                        int priority);
ZLVO_API int ZLVOremovecbslpcascadevarfail(ZLVOprob prob, ZLVOcb_slpcascadevarfail fn, void *user);
ZLVO_API int ZLVOaddcbslpconstruct(ZLVOprob prob, ZLVOcb_slpconstruct fn, void *user, int priority);
ZLVO_API int ZLVOremovecbslpconstruct(ZLVOprob prob, ZLVOcb_slpconstruct fn, void *user);
ZLVO_API int ZLVOaddcbslpintsol(ZLVOprob prob, ZLVOcb_slpintsol fn, void *user, int priority);
ZLVO_API int ZLVOremovecbslpintsol(ZLVOprob prob, ZLVOcb_slpintsol fn, void *user);
ZLVO_API int ZLVOaddcbslpiterend(ZLVOprob prob, ZLVOcb_slpiterend fn, void *user, int priority);
ZLVO_API int ZLVOremovecbslpiterend(ZLVOprob prob, ZLVOcb_slpiterend fn, void *user);
ZLVO_API int ZLVOaddcbslpiterstart(ZLVOprob prob, ZLVOcb_slpiterstart fn, void *user, int priority);
ZLVO_API int ZLVOremovecbslpiterstart(ZLVOprob prob, ZLVOcb_slpiterstart fn, void *user);
ZLVO_API int ZLVOaddcbslpitervar(ZLVOprob prob, ZLVOcb_slpitervar fn, void *user, int priority);
ZLVO_API int ZLVOremovecbslpitervar(ZLVOprob prob, ZLVOcb_slpitervar fn, void *user);
ZLVO_API int ZLVOaddcbslpdrcol(ZLVOprob prob, ZLVOcb_slpdrcol fn, void *user, int priority);
ZLVO_API int ZLVOremovecbslpdrcol(ZLVOprob prob, ZLVOcb_slpdrcol fn, void *user);
ZLVO_API int ZLVOaddcbmsjobstart(ZLVOprob prob, ZLVOcb_msjobstart fn, void *user, int priority);
ZLVO_API int ZLVOremovecbmsjobstart(ZLVOprob prob, ZLVOcb_msjobstart fn, void *user);
ZLVO_API int ZLVOaddcbmsjobend(ZLVOprob prob, ZLVOcb_msjobend fn, void *user, int priority);
ZLVO_API int ZLVOremovecbmsjobend(ZLVOprob prob, ZLVOcb_msjobend fn, void *user);
ZLVO_API int ZLVOaddcbmswinner(ZLVOprob prob, ZLVOcb_mswinner fn, void *user, int priority);
ZLVO_API int ZLVOremovecbmswinner(ZLVOprob prob, ZLVOcb_mswinner fn, void *user);
ZLVO_API int ZLVOaddcbnlpcoefevalerror(ZLVOprob prob, ZLVOcb_nlpcoefevalerror fn, void *user,
                                       int priority);
ZLVO_API int ZLVOremovecbnlpcoefevalerror(ZLVOprob prob, ZLVOcb_nlpcoefevalerror fn, void *user);
ZLVO_API int ZLVOaddcbslppreupdatelinearization(ZLVOprob prob, ZLVOcb_slppreupdatelinearization fn,
                                                void *user, int priority);
ZLVO_API int ZLVOremovecbslppreupdatelinearization(ZLVOprob prob,
                                                   ZLVOcb_slppreupdatelinearization fn, void *user);
/* END registration */
/* Deprecated nonlinear setters ZSLPsetcb* */
ZLVO_API int ZSLPsetcbcascadeend(ZSLPprob slp, ZSLPcb_cascadeend fn, void *user, int priority);
/* These setters take a ZSLPprob and have no removing counterpart in this header. A callback that
   must be taken away again is better registered with the ZLVOaddcb function of the matching kind,
   where one exists. */
ZLVO_API int ZSLPsetcbcascadestart(ZSLPprob slp, ZSLPcb_cascadestart fn, void *user, int priority);
ZLVO_API int ZSLPsetcbcascadevar(ZSLPprob slp, ZSLPcb_cascadevar fn, void *user, int priority);
ZLVO_API int ZSLPsetcbcascadevarfail(ZSLPprob slp, ZSLPcb_cascadevarfail fn, void *user,
                                     int priority);
ZLVO_API int ZSLPsetcbcoefevalerror(ZSLPprob slp, ZSLPcb_coefevalerror fn, void *user,
                                    int priority);
ZLVO_API int ZSLPsetcbconstruct(ZSLPprob slp, ZSLPcb_construct fn, void *user, int priority);
ZLVO_API int ZSLPsetcbdestroy(ZSLPprob slp, ZSLPcb_destroy fn, void *user, int priority);
ZLVO_API int ZSLPsetcbdrcol(ZSLPprob slp, ZSLPcb_drcol fn, void *user, int priority);
ZLVO_API int ZSLPsetcbiterend(ZSLPprob slp, ZSLPcb_iterend fn, void *user, int priority);
ZLVO_API int ZSLPsetcbiterstart(ZSLPprob slp, ZSLPcb_iterstart fn, void *user, int priority);
ZLVO_API int ZSLPsetcbitervar(ZSLPprob slp, ZSLPcb_itervar fn, void *user, int priority);
ZLVO_API int ZSLPsetcbmsjobend(ZSLPprob slp, ZSLPcb_msjobend fn, void *user, int priority);
ZLVO_API int ZSLPsetcbmsjobstart(ZSLPprob slp, ZSLPcb_msjobstart fn, void *user, int priority);
ZLVO_API int ZSLPsetcbmswinner(ZSLPprob slp, ZSLPcb_mswinner fn, void *user, int priority);
ZLVO_API int ZSLPsetcbpreupdatelinearization(ZSLPprob slp, ZSLPcb_preupdatelinearization fn,
                                             void *user, int priority);
ZLVO_API int ZSLPsetcbslpend(ZSLPprob slp, ZSLPcb_slpend fn, void *user, int priority);
ZLVO_API int ZSLPsetcbslpnode(ZSLPprob slp, ZSLPcb_slpnode fn, void *user, int priority);
ZLVO_API int ZSLPsetcbslpstart(ZSLPprob slp, ZSLPcb_slpstart fn, void *user, int priority);
/* Sets the message callback of the nonlinear handle. Its type returns void, so a function that
   returns an int, like those for the other setters, does not fit. */
ZLVO_API int ZSLPsetcbmessage(ZSLPprob slp, ZSLPcb_message fn, void *user, int priority);
ZLVO_API int ZSLPsetcbintsol(ZSLPprob slp, ZSLPcb_intsol fn, void *user, int priority);
ZLVO_API int ZSLPsetcboptnode(ZSLPprob slp, ZSLPcb_optnode fn, void *user, int priority);
ZLVO_API int ZSLPsetcbprenode(ZSLPprob slp, ZSLPcb_prenode fn, void *user, int priority);
/* Callback-time queries */
ZLVO_API int ZLVOgetcallbacksolution(ZLVOprob prob, int *status, double *x, int first, int last);
/* Meant for use while a callback runs. The availability has to be read from status each time,
   because it depends on the point in the solve at which the callback was raised and can differ
   between two calls on the same problem. */
ZLVO_API int ZLVOgetcallbackduals(ZLVOprob prob, int *status, double *duals, int first, int last);
ZLVO_API int ZLVOgetcallbackslacks(ZLVOprob prob, int *status, double *slacks, int first, int last);
ZLVO_API int ZLVOgetcallbackredcosts(ZLVOprob prob, int *status, double *djs, int first, int last);
/* Works in the presolved column numbering, so first, last and the positions in x are not original
   column numbers. The versions for presolved vectors exist only with array counts. */
ZLVO_API int ZLVOgetcallbackpresolvesolution_witharraysizes(ZLVOprob prob, int *status, double *x,
                                                            int64_t x_n, int first, int last);
ZLVO_API int ZLVOgetcallbackpresolveduals_witharraysizes(ZLVOprob prob, int *status, double *duals,
                                                         int64_t duals_n, int first, int last);
ZLVO_API int ZLVOgetcallbackpresolveslacks_witharraysizes(ZLVOprob prob, int *status,
                                                          double *slacks, int64_t slacks_n,
                                                          int first, int last);
ZLVO_API int ZLVOgetcallbackpresolveredcosts_witharraysizes(ZLVOprob prob, int *status, double *djs,
                                                            int64_t djs_n, int first, int last);

/* ---- Branching objects ---- */
/* Branches one branching object may hold: each becomes a child node of the node it is stored
   at, so a count beyond this is no search anyone can run, only memory. */
#define ZLVO_MAXBRANCHES 100000
/* The object is tied to a problem at creation, and isoriginal tells in which of the two column
   numberings its bounds and rows are given. That choice applies to the whole object, so one object
   cannot mix original and presolved indices. */
ZLVO_API int ZLVO_bo_create(struct zo_user_branch_entity_s **out, ZLVOprob prob, int isoriginal);
/* Takes the object by value, so the caller's pointer keeps its old address afterwards and must not
   be used again. */
ZLVO_API int ZLVO_bo_destroy(struct zo_user_branch_entity_s *bo);
/* Hands the finished object over, so the branches, bounds and rows have to be added before this
   call. status carries the verdict on the object, apart from the return value; ZLVO_bo_validate
   has the same form and can be used to ask first. */
ZLVO_API int ZLVO_bo_store(struct zo_user_branch_entity_s *bo, int *status);
ZLVO_API int ZLVO_bo_validate(struct zo_user_branch_entity_s *bo, int *status);
/* Makes room for branches that the later calls address by number. It has to come before
   ZLVO_bo_addbounds or ZLVO_bo_addrows for those branches, and a count above ZLVO_MAXBRANCHES is
   outside the accepted range. */
ZLVO_API int ZLVO_bo_addbranches(struct zo_user_branch_entity_s *bo, int nbranches);
ZLVO_API int ZLVO_bo_getbranches(struct zo_user_branch_entity_s *bo, int *nbranches);
ZLVO_API int ZLVO_bo_setpriority(struct zo_user_branch_entity_s *bo, int priority);
ZLVO_API int ZLVO_bo_setpreferredbranch(struct zo_user_branch_entity_s *bo, int branch);
ZLVO_API int ZLVO_bo_getid(struct zo_user_branch_entity_s *bo, int *id);
/* The bound types come before the column indices here, while ZLVOchgbounds has the indices first.
   The pointer types differ, so the compiler reports a call copied from one to the other. */
ZLVO_API int ZLVO_bo_addbounds(struct zo_user_branch_entity_s *bo, int branch, int n,
                               const char *bndtype, const int *colind, const double *bndval);
ZLVO_API int ZLVO_bo_addbounds_witharraysizes(struct zo_user_branch_entity_s *bo, int branch, int n,
                                              char *bndtype, int64_t bndtype_n, int *colind,
                                              int64_t colind_n, double *bndval, int64_t bndval_n);
/* n returns how many bounds the branch has and maxbounds limits how many are written, so a count
   above the limit means the lists are incomplete. */
ZLVO_API int ZLVO_bo_getbounds(struct zo_user_branch_entity_s *bo, int branch, int *n,
                               int maxbounds, char *bndtype, int *colind, double *bndval);
ZLVO_API int ZLVO_bo_getbounds_witharraysizes(struct zo_user_branch_entity_s *bo, int branch,
                                              int *n, int maxbounds, char *bndtype,
                                              int64_t bndtype_n, int *colind, int64_t colind_n,
                                              double *bndval, int64_t bndval_n);
/* Offsets and the coefficient count are int in this call, unlike the 64-bit ones of ZLVOaddrows64.
   On a little-endian machine 64-bit offsets 0, 5 read as ints would give 0, 0, 5, 0, so the array
   has to be converted and not cast. */
ZLVO_API int ZLVO_bo_addrows(struct zo_user_branch_entity_s *bo, int branch, int nrows, int ncoefs,
                             const char *rowtype, const double *rhs, const int *start,
                             const int *colind, const double *rowcoef);
ZLVO_API int ZLVO_bo_addrows_witharraysizes(struct zo_user_branch_entity_s *bo, int branch,
                                            int nrows, int ncoefs, char *rowtype, int64_t rowtype_n,
                                            double *rhs, int64_t rhs_n, int *start, int64_t start_n,
                                            int *colind, int64_t colind_n, double *rowcoef,
                                            int64_t rowcoef_n);
/* Rows and coefficients are limited separately, by maxrows and maxcoefs, and both totals are
   returned. Each limit stands directly after the total it belongs to. */
ZLVO_API int ZLVO_bo_getrows(struct zo_user_branch_entity_s *bo, int branch, int *nrows,
                             int maxrows, int *ncoefs, int maxcoefs, char *rowtype, double *rhs,
                             int *start, int *colind, double *rowcoef);
ZLVO_API int ZLVO_bo_getrows_witharraysizes(struct zo_user_branch_entity_s *bo, int branch,
                                            int *nrows, int maxrows, int *ncoefs, int maxcoefs,
                                            char *rowtype, int64_t rowtype_n, double *rhs,
                                            int64_t rhs_n, int *start, int64_t start_n, int *colind,
                                            int64_t colind_n, double *rowcoef, int64_t rowcoef_n);
/* Adds cuts by handle, so they must already be in the pool, for example from ZLVOstorecuts64. The
   array is read only: its type does not allow the function to replace the handles. */
ZLVO_API int ZLVO_bo_addcuts(struct zo_user_branch_entity_s *bo, int branch, int n,
                             PoolCut *const *cuts);
ZLVO_API int ZLVO_bo_addcuts_witharraysizes(struct zo_user_branch_entity_s *bo, int branch, int n,
                                            PoolCut **cuts, int64_t cuts_n);
/* Errors of the branching functions are recorded on the branching object and not on its problem,
   so ZLVOgetlasterror would not show them. They have to be read before the object is destroyed. */
ZLVO_API int ZLVO_bo_getlasterror(struct zo_user_branch_entity_s *bo, int *code, char *buf,
                                  int size, int *len);

/* ---- Cuts and the cut pool ---- */
ZLVO_API int ZLVOaddcuts64(ZLVOprob prob, int ncuts, const int *cuttype, const char *rowtype,
                           const double *rhs, const int64_t *start, const int *colind,
                           const double *cutcoef);
/* Cuts are laid out like the rows of ZLVOaddrows64, with a type number per cut in front and no
   ranges. The type is a label chosen by the caller, which later lets groups of cuts be selected by
   cuttype and interp. */
ZLVO_API int ZLVOaddcuts64_witharraysizes(ZLVOprob prob, int ncuts, int *cuttype, int64_t cuttype_n,
                                          char *rowtype, int64_t rowtype_n, double *rhs,
                                          int64_t rhs_n, int64_t *start, int64_t start_n,
                                          int *colind, int64_t colind_n, double *cutcoef,
                                          int64_t cutcoef_n);
/* Stores cuts without adding them to a problem and returns a handle for each in cutind. That
   output stands in the middle of the inputs, between the offsets and the column indices. The
   handles are what ZLVOloadcuts and ZLVO_bo_addcuts need later, so the caller has to keep them. */
ZLVO_API int ZLVOstorecuts64(ZLVOprob prob, int ncuts, int nodups, const int *cuttype,
                             const char *rowtype, const double *rhs, const int64_t *start,
                             PoolCut **cutind, const int *colind, const double *cutcoef);
ZLVO_API int ZLVOstorecuts64_witharraysizes(ZLVOprob prob, int ncuts, int nodups, int *cuttype,
                                            int64_t cuttype_n, char *rowtype, int64_t rowtype_n,
                                            double *rhs, int64_t rhs_n, int64_t *start,
                                            int64_t start_n, PoolCut **cutind, int64_t cutind_n,
                                            int *colind, int64_t colind_n, double *cutcoef,
                                            int64_t cutcoef_n);
/* globalvalid applies to all cuts of the call, so cuts valid everywhere and cuts valid in a
   subtree need separate calls. No handles are returned, and the caller cannot address these cuts
   afterwards. */
ZLVO_API int ZLVOaddmanagedcuts64_witharraysizes(ZLVOprob prob, int globalvalid, int ncuts,
                                                 char *rowtype, int64_t rowtype_n, double *rhs,
                                                 int64_t rhs_n, int64_t *start, int64_t start_n,
                                                 int *colind, int64_t colind_n, double *cutcoef,
                                                 int64_t cutcoef_n);
/* Brings stored cuts into the problem by handle. The selection is made by cuttype and interp
   together with an explicit list of handles. */
ZLVO_API int ZLVOloadcuts(ZLVOprob prob, int cuttype, int interp, int ncuts, PoolCut *const *cuts);
ZLVO_API int ZLVOloadcuts_witharraysizes(ZLVOprob prob, int cuttype, int interp, int ncuts,
                                         PoolCut **cuts, int64_t cuts_n);
/* Removes cuts from the active problem, with basis and delta as further conditions. ZLVOdelcpcuts
   has neither of them and works on the pool, after which the handles of the removed cuts must not
   be used any more. */
ZLVO_API int ZLVOdelcuts(ZLVOprob prob, int basis, int cuttype, int interp, double delta, int ncuts,
                         PoolCut *const *cuts);
ZLVO_API int ZLVOdelcuts_witharraysizes(ZLVOprob prob, int basis, int cuttype, int interp,
                                        double delta, int ncuts, PoolCut **cuts, int64_t cuts_n);
ZLVO_API int ZLVOdelcpcuts(ZLVOprob prob, int cuttype, int interp, int ncuts, PoolCut *const *cuts);
ZLVO_API int ZLVOdelcpcuts_witharraysizes(ZLVOprob prob, int cuttype, int interp, int ncuts,
                                          PoolCut **cuts, int64_t cuts_n);
/* Here the array is PoolCut ** without const, because the function writes handles into it. maxcuts
   limits how many are written and ncuts returns how many there are. */
ZLVO_API int ZLVOgetcutlist(ZLVOprob prob, int cuttype, int interp, int *ncuts, int maxcuts,
                            PoolCut **cuts);
ZLVO_API int ZLVOgetcutlist_witharraysizes(ZLVOprob prob, int cuttype, int interp, int *ncuts,
                                           int maxcuts, PoolCut **cuts, int64_t cuts_n);
/* Searches the pool and not the active problem, and returns a violation for each cut in viol. The
   two arrays run in parallel, so sorting cuts by violation has to move the handles along. */
ZLVO_API int ZLVOgetcpcutlist(ZLVOprob prob, int cuttype, int interp, double delta, int *ncuts,
                              int maxcuts, PoolCut **cuts, double *viol);
ZLVO_API int ZLVOgetcpcutlist_witharraysizes(ZLVOprob prob, int cuttype, int interp, double delta,
                                             int *ncuts, int maxcuts, PoolCut **cuts,
                                             int64_t cuts_n, double *viol, int64_t viol_n);
/* The right-hand sides come last, after the coefficients, whereas ZLVOaddcuts64 takes them
   straight after the row types. Both are double pointers, so an argument list copied from that
   call would compile in part and exchange the two results. */
ZLVO_API int ZLVOgetcpcuts64(ZLVOprob prob, PoolCut *const *cuts, int ncuts, int64_t maxcoefs,
                             int *cuttype, char *rowtype, int64_t *start, int *colind,
                             double *cutcoef, double *rhs);
ZLVO_API int ZLVOgetcpcuts64_witharraysizes(ZLVOprob prob, PoolCut **cuts, int64_t cuts_n,
                                            int ncuts, int64_t maxcoefs, int *cuttype,
                                            int64_t cuttype_n, char *rowtype, int64_t rowtype_n,
                                            int64_t *start, int64_t start_n, int *colind,
                                            int64_t colind_n, double *cutcoef, int64_t cutcoef_n,
                                            double *rhs, int64_t rhs_n);
/* Translates handles into positions, with entry i of cutmap belonging to handle i. A handle stays
   the same while its cut moves or is dropped, so the positions hold only for the moment of the
   call. */
ZLVO_API int ZLVOgetcutmap(ZLVOprob prob, int ncuts, PoolCut *const *cuts, int *cutmap);
ZLVO_API int ZLVOgetcutmap_witharraysizes(ZLVOprob prob, int ncuts, PoolCut **cuts, int64_t cuts_n,
                                          int *cutmap, int64_t cutmap_n);
ZLVO_API int ZLVOgetcutslack(ZLVOprob prob, PoolCut *cut, double *slack);
/* Names rows that are already in the model, so they must have been added first.
   ZLVOloaddelayedrows has the same signature, and the two calls give the listed rows different
   roles. */
ZLVO_API int ZLVOloadmodelcuts(ZLVOprob prob, int nrows, const int *rowind);
ZLVO_API int ZLVOloadmodelcuts_witharraysizes(ZLVOprob prob, int nrows, int *rowind,
                                              int64_t rowind_n);
ZLVO_API int ZLVOloaddelayedrows(ZLVOprob prob, int nrows, const int *rowind);
ZLVO_API int ZLVOloaddelayedrows_witharraysizes(ZLVOprob prob, int nrows, int *rowind,
                                                int64_t rowind_n);

/* ---- Nonlinear layer ---- */
/* Nonlinear controls and attributes, handle access */
ZLVO_API int ZSLPgetintcontrol(ZSLPprob slp, int id, int *value);
/* Nonlinear controls are reached through the ZSLPprob handle. An id valid here is an int like the
   others, and the compiler does not see when it is used with the wrong family of functions. */
ZLVO_API int ZSLPgetdblcontrol(ZSLPprob slp, int id, double *value);
ZLVO_API int ZSLPgetstrcontrol(ZSLPprob slp, int id, char *buf);
ZLVO_API int ZSLPsetintcontrol(ZSLPprob slp, int id, int value);
ZLVO_API int ZSLPsetdblcontrol(ZSLPprob slp, int id, double value);
ZLVO_API int ZSLPgetintattrib(ZSLPprob slp, int id, int *value);
ZLVO_API int ZSLPgetdblattrib(ZSLPprob slp, int id, double *value);
/* The one attribute getter that returns a pointer. The caller passes the address of a void pointer
   and has to convert the result to the type that belongs to the id. */
ZLVO_API int ZSLPgetptrattrib(ZSLPprob slp, int id, void **value);
/* Destination first, then source, in the same order as ZLVOcopycontrols. */
ZLVO_API int ZSLPcopycontrols(ZSLPprob dest, ZSLPprob src);
/* Row formulas */
ZLVO_API int ZLVOnlpchgformula(ZLVOprob prob, int row, int parsed, const int *type,
                               const double *value);
/* A formula is a list of tokens held in two parallel arrays, a kind in type and a number in value.
   parsed tells in which order the tokens come, so a list written for one setting must not be
   passed with the other. */
ZLVO_API int ZLVOnlpchgformula_witharraysizes(ZLVOprob prob, int row, int parsed, int *type,
                                              int64_t type_n, double *value, int64_t value_n);
/* Takes the formula as text and needs no token arrays, at the cost of having it parsed.
   ZLVOnlpgetformulastr is its counterpart for reading. */
ZLVO_API int ZLVOnlpchgformulastr(ZLVOprob prob, int row, const char *formula);
/* The formulas of several rows share one pair of token arrays, and formulastart marks where each
   begins. These offsets are int, unlike the 64-bit offsets of the linear matrix. */
ZLVO_API int ZLVOnlpaddformulas_witharraysizes(ZLVOprob prob, int nrows, int *rowind,
                                               int64_t rowind_n, int *formulastart,
                                               int64_t formulastart_n, int parsed, int *type,
                                               int64_t type_n, double *value, int64_t value_n);
/* Takes the same arguments as the adding form. The difference lies in what happens to formulas
   that are already there, so changing the one name for the other alters the model and not the
   syntax. */
ZLVO_API int ZLVOnlploadformulas_witharraysizes(ZLVOprob prob, int nrows, int *rowind,
                                                int64_t rowind_n, int *formulastart,
                                                int64_t formulastart_n, int parsed, int *type,
                                                int64_t type_n, double *value, int64_t value_n);
ZLVO_API int ZLVOnlpdelformulas_witharraysizes(ZLVOprob prob, int nrows, int *rowind,
                                               int64_t rowind_n);
/* maxtypes limits both token arrays and ntypes returns the length of the formula. parsed has to be
   the same as in the call that will take the tokens back. */
ZLVO_API int ZLVOnlpgetformula(ZLVOprob prob, int row, int parsed, int maxtypes, int *ntypes,
                               int *type, double *value);
ZLVO_API int ZLVOnlpgetformula_witharraysizes(ZLVOprob prob, int row, int parsed, int maxtypes,
                                              int *ntypes, int *type, int64_t type_n, double *value,
                                              int64_t value_n);
/* maxbytes covers the whole buffer and nbytes returns the size of the text, so a formula of
   unknown length can be fetched in two steps. */
ZLVO_API int ZLVOnlpgetformulastr(ZLVOprob prob, int row, char *buf, int maxbytes, int *nbytes);
ZLVO_API int ZLVOnlpgetformularows_witharraysizes(ZLVOprob prob, int *nrows, int *rowind,
                                                  int64_t rowind_n);
/* Evaluates a formula that is passed in and is not stored in the model, so nothing has to be added
   first and no row is changed. */
ZLVO_API int ZLVOnlpevaluateformula_witharraysizes(ZLVOprob prob, int parsed, int *type,
                                                   int64_t type_n, double *value, int64_t value_n,
                                                   double *result);
ZLVO_API int ZSLPevaluateformula(ZSLPprob slp, int parsed, const int *type, const double *value,
                                 double *result);
/* SLP coefficients */
ZLVO_API int ZSLPaddcoefs(ZSLPprob slp, int n, const int *rowind, const int *colind,
                          const double *factor, const int *formulastart, int parsed,
                          const int *type, const double *value);
/* Has the same arguments as ZSLPaddcoefs. Each coefficient is a factor times a formula placed at a
   row and column, with the formulas packed into shared token arrays and located by formulastart. */
ZLVO_API int ZSLPloadcoefs(ZSLPprob slp, int n, const int *rowind, const int *colind,
                           const double *factor, const int *formulastart, int parsed,
                           const int *type, const double *value);
ZLVO_API int ZSLPdelcoefs(ZSLPprob slp, int n, const int *rowind, const int *colind);
/* Returns positions only. The factor and the formula at each position have to be fetched one by
   one with ZSLPgetcoefformula. */
ZLVO_API int ZSLPgetcoefs(ZSLPprob slp, int *n, int *rowind, int *colind);
/* The factor is a single number passed by address, so the caller needs a variable for it and
   cannot write a bare literal. The row comes before the column here, but not in the ZSLPchgdf
   group below. */
ZLVO_API int ZSLPchgcoef(ZSLPprob slp, int row, int col, const double *factor, int parsed,
                         const int *type, const double *value);
ZLVO_API int ZSLPchgccoef(ZSLPprob slp, int row, int col, const double *factor,
                          const char *formula);
/* Limits the text with maxbytes but does not return its length, so a cut-off formula cannot be
   recognised from the arguments. ZLVOslpgetcoefstr adds nbytes for this purpose. */
ZLVO_API int ZSLPgetccoef(ZSLPprob slp, int row, int col, double *factor, char *buf, int maxbytes);
ZLVO_API int ZSLPgetcoefformula(ZSLPprob slp, int row, int col, double *factor, int parsed,
                                int maxtypes, int *ntypes, int *type, double *value);
/* Returns the value of the stored coefficient at the current values of the variables, so the
   result changes when those values do. */
ZLVO_API int ZSLPevaluatecoef(ZSLPprob slp, int row, int col, double *value);
/* The ZLVOslp functions do the same work as the ZSLP ones but take the ZLVOprob handle, so a
   caller that holds only the main problem does not need the second handle. */
ZLVO_API int ZLVOslpaddcoefs_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                            int *colind, int64_t colind_n, double *factor,
                                            int64_t factor_n, int *formulastart,
                                            int64_t formulastart_n, int parsed, int *type,
                                            int64_t type_n, double *value, int64_t value_n);
/* factor has one entry per coefficient, and type and value have one per token, so their counts
   normally differ. Only rowind, colind and factor share the length n. */
ZLVO_API int ZLVOslploadcoefs_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                             int *colind, int64_t colind_n, double *factor,
                                             int64_t factor_n, int *formulastart,
                                             int64_t formulastart_n, int parsed, int *type,
                                             int64_t type_n, double *value, int64_t value_n);
ZLVO_API int ZLVOslpdelcoefs_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                            int *colind, int64_t colind_n);
ZLVO_API int ZLVOslpgetcoefs(ZLVOprob prob, int *n, int *rowind, int *colind);
ZLVO_API int ZLVOslpgetcoefs_witharraysizes(ZLVOprob prob, int *n, int *rowind, int64_t rowind_n,
                                            int *colind, int64_t colind_n);
ZLVO_API int ZLVOslpchgcoef(ZLVOprob prob, int row, int col, const double *factor, int parsed,
                            const int *type, const double *value);
ZLVO_API int ZLVOslpchgcoef_witharraysizes(ZLVOprob prob, int row, int col, const double *factor,
                                           int parsed, int *type, int64_t type_n, double *value,
                                           int64_t value_n);
ZLVO_API int ZLVOslpchgcoefstr(ZLVOprob prob, int row, int col, const double *factor,
                               const char *formula);
ZLVO_API int ZLVOslpgetcoefstr(ZLVOprob prob, int row, int col, double *factor, char *buf,
                               int maxbytes, int *nbytes);
/* Returns the factor apart from the formula, so the full coefficient is the product of both. Using
   the tokens alone would lose the scaling. */
ZLVO_API int ZLVOslpgetcoefformula(ZLVOprob prob, int row, int col, double *factor, int parsed,
                                   int maxtypes, int *ntypes, int *type, double *value);
ZLVO_API int ZLVOslpgetcoefformula_witharraysizes(ZLVOprob prob, int row, int col, double *factor,
                                                  int parsed, int maxtypes, int *ntypes, int *type,
                                                  int64_t type_n, double *value, int64_t value_n);
ZLVO_API int ZLVOslpevaluatecoef(ZLVOprob prob, int row, int col, double *value);
/* SLP variables, determining rows, deltas, tolerance sets, row settings */
ZLVO_API int ZSLPchgvar(ZSLPprob slp, int col, const int *detrow, const double *initstepbound,
                        const double *stepbound, const double *penalty, const double *damp,
                        const double *initvalue, const double *value, const int *tolset,
                        const int *history, const int *converged, const int *vartype);
/* Returns the settings in the order in which ZSLPchgvar takes them and then four further values:
   delta, penaltydelta, updaterow and oldvalue. The four are outputs that cannot be set with that
   call. */
ZLVO_API int ZSLPgetvar(ZSLPprob slp, int col, int *detrow, double *initstepbound,
                        double *stepbound, double *penalty, double *damp, double *initvalue,
                        double *value, int *tolset, int *history, int *converged, int *vartype,
                        int *delta, int *penaltydelta, int *updaterow, double *oldvalue);
/* Five int arrays stand next to each other, so the compiler cannot find two that are exchanged.
   initvalue comes before stepbound here, while ZSLPchgvar has the step bounds first. */
ZLVO_API int ZSLPaddvars(ZSLPprob slp, int n, const int *colind, const int *vartype,
                         const int *detrow, const int *seqnum, const int *tolindex,
                         const double *initvalue, const double *stepbound);
ZLVO_API int ZSLPloadvars(ZSLPprob slp, int n, const int *colind, const int *vartype,
                          const int *detrow, const int *seqnum, const int *tolindex,
                          const double *initvalue, const double *stepbound);
ZLVO_API int ZSLPdelvars(ZSLPprob slp, int n, const int *colind);
/* Values are assigned by column list, so columns that are not listed are not part of the call. It
   works on the main handle and sets only the starting values, where ZSLPchgvar can set them along
   with other properties. */
ZLVO_API int ZLVOnlpsetinitval(ZLVOprob prob, int n, const int *colind, const double *initval);
ZLVO_API int ZLVOnlpsetinitval_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                              double *initval, int64_t initval_n);
ZLVO_API int ZLVOslpsetinitstepbounds_witharraysizes(ZLVOprob prob, int n, int *colind,
                                                     int64_t colind_n, double *stepbound,
                                                     int64_t stepbound_n);
/* Pairs each column with the row that determines it, columns first. Both arrays are int, and
   exchanging them would tie unrelated rows and columns together wherever the numbers happen to
   exist. */
ZLVO_API int ZLVOslpsetdetrow_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                             int *rowind, int64_t rowind_n);
/* Carries a type and a value for each column. The meaning of the value depends on the type at the
   same position, so the two arrays have to be kept in step. */
ZLVO_API int ZLVOslpchgdeltatype_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                                int *deltatype, int64_t deltatype_n, double *value,
                                                int64_t value_n);
ZLVO_API int ZSLPchgdeltatype(ZSLPprob slp, int n, const int *colind, const int *deltatype,
                              const double *value);
ZLVO_API int ZSLPchgcascadenlimit(ZSLPprob slp, int col, int limit);
ZLVO_API int ZLVOslpchgcascadenlimit(ZLVOprob prob, int col, int limit);
/* The column comes before the row in the calls on these values, the reverse of ZSLPchgcoef and
   ZLVOchgcoef. The value is passed by address for setting as well as for reading, so ZSLPchgdf and
   ZSLPgetdf have identical signatures, and calling the wrong one compiles. */
ZLVO_API int ZSLPchgdf(ZSLPprob slp, int col, int row, double *value);
ZLVO_API int ZSLPgetdf(ZSLPprob slp, int col, int row, double *value);
/* The array form keeps the order of the single calls: columns first, then rows. Index lists
   prepared for ZSLPaddcoefs have to be exchanged. */
ZLVO_API int ZSLPadddfs(ZSLPprob slp, int n, const int *colind, const int *rowind,
                        const double *value);
ZLVO_API int ZSLPloaddfs(ZSLPprob slp, int n, const int *colind, const int *rowind,
                         const double *value);
/* Takes two arrays for one tolerance set: status is an int array and tols a double array.
   ZSLPgettolset returns both in the same form, so a set can be read, changed and written back. */
ZLVO_API int ZSLPchgtolset(ZSLPprob slp, int tolset, const int *status, const double *tols);
ZLVO_API int ZSLPgettolset(ZSLPprob slp, int tolset, int *status, double *tols);
ZLVO_API int ZSLPaddtolsets(ZSLPprob slp, int nsets, const double *tols);
ZLVO_API int ZSLPloadtolsets(ZSLPprob slp, int nsets, const double *tols);
ZLVO_API int ZSLPdeltolsets(ZSLPprob slp, int n, const int *tolset);
/* The weight goes in by address, as in the matching getter. Only the const in the type shows that
   this call reads the variable and the other one writes it. */
ZLVO_API int ZSLPchgrowwt(ZSLPprob slp, int row, const double *weight);
ZLVO_API int ZSLPgetrowwt(ZSLPprob slp, int row, double *weight);
ZLVO_API int ZLVOslpchgrowwt(ZLVOprob prob, int row, const double *weight);
ZLVO_API int ZLVOslpgetrowwt(ZLVOprob prob, int row, double *weight);
/* Replaces the whole status word. To change one part of it, the current value has to be read with
   ZSLPgetrowstatus first and passed back with the change made. */
ZLVO_API int ZSLPchgrowstatus(ZSLPprob slp, int row, const int *status);
ZLVO_API int ZSLPgetrowstatus(ZSLPprob slp, int row, int *status);
ZLVO_API int ZLVOslpchgrowstatus(ZLVOprob prob, int row, const int *status);
ZLVO_API int ZLVOslpgetrowstatus(ZLVOprob prob, int row, int *status);
/* One function serves integer and double items, which is why the result is a zo_alltypes record.
   The caller has to look at kind before reading value. The item type comes before the column
   number, and both are ints. */
ZLVO_API int ZLVOslpgetcolinfo(ZLVOprob prob, int type, int col, zo_alltypes *info);
ZLVO_API int ZLVOslpgetrowinfo(ZLVOprob prob, int type, int row, zo_alltypes *info);
ZLVO_API int ZSLPgetcolinfo(ZSLPprob slp, int type, int col, zo_alltypes *info);
ZLVO_API int ZSLPgetrowinfo(ZSLPprob slp, int type, int row, zo_alltypes *info);
/* User functions */
ZLVO_API int ZSLPadduserfunction(ZSLPprob slp, const char *name, int functype, int nargs,
                                 int nreturns, int flags, void *fn, void *ctx, int *index);
/* Takes just the handle, so it can be called from inside a user function. A ZSLPuserfunc2 needs
   such a way out, since its return value is the function value and leaves no room for a status. */
ZLVO_API int ZSLPsetfunctionerror(ZSLPprob slp);
/* Nonlinear solve, checks and actions */
ZLVO_API int ZLVOnlpoptimize(ZLVOprob prob, const char *flags);
/* Checks the solution the problem holds, so a solve has to come first.
   ZLVOnlpvalidatevector_witharraysizes takes the point as an argument and does not have this
   condition. */
ZLVO_API int ZLVOnlpvalidate(ZLVOprob prob);
ZLVO_API int ZLVOnlpvalidaterow(ZLVOprob prob, int row);
/* Two switches and a mode precede the tolerance, all ints, so their order is not checked.
   updatemult decides whether the call may change the multipliers or only looks at them. */
ZLVO_API int ZLVOnlpvalidatekkt(ZLVOprob prob, int mode, int respectbasis, int updatemult,
                                double violtarget);
/* Returns three numbers for one point: the total violation, the same in scaled form and the
   objective. The scaled sum is the better one for comparing models whose rows differ widely in
   size. */
ZLVO_API int ZLVOnlpvalidatevector_witharraysizes(ZLVOprob prob, double *solution,
                                                  int64_t solution_n, double *suminf,
                                                  double *sumscaledinf, double *objval);
/* The nonlinear counterpart of ZLVOcalcslacks. For a row with a formula the linear call would not
   account for the nonlinear part, so the slacks of such a model should come from here. */
ZLVO_API int ZLVOnlpcalcslacks_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                              double *slacks, int64_t slacks_n);
ZLVO_API int ZLVOnlpprintevalinfo(ZLVOprob prob);
/* Takes the present values as the starting point of the next solve, so it has to be called before
   they are changed or discarded. */
ZLVO_API int ZLVOnlpsetcurrentiv(ZLVOprob prob);
ZLVO_API int ZLVOnlppostsolve(ZLVOprob prob);
ZLVO_API int ZLVOslpcascade(ZLVOprob prob);
ZLVO_API int ZLVOslpcascadeorder(ZLVOprob prob);
/* Builds the augmented problem and ZLVOslpunconstruct undoes it. Between the two calls the model
   has additional rows and columns, so sizes and indices read earlier may no longer fit. */
ZLVO_API int ZLVOslpconstruct(ZLVOprob prob);
ZLVO_API int ZLVOslpreinitialize(ZLVOprob prob);
ZLVO_API int ZLVOslpunconstruct(ZLVOprob prob);
ZLVO_API int ZLVOslpupdatelinearization(ZLVOprob prob);
/* Has a status output besides the return value, unlike the other actions in this group, so the
   outcome has to be read from there. */
ZLVO_API int ZLVOslpfixpenalties(ZLVOprob prob, int *status);
ZLVO_API int ZSLPcascade(ZSLPprob slp);
ZLVO_API int ZSLPcascadeorder(ZSLPprob slp);
ZLVO_API int ZSLPconstruct(ZSLPprob slp);
ZLVO_API int ZSLPpresolve(ZSLPprob slp);
ZLVO_API int ZSLPprintmemory(ZSLPprob slp);
ZLVO_API int ZSLPprintevalinfo(ZSLPprob slp);
ZLVO_API int ZSLPreinitialize(ZSLPprob slp);
ZLVO_API int ZSLPscaling(ZSLPprob slp);
ZLVO_API int ZSLPsetcurrentiv(ZSLPprob slp);
ZLVO_API int ZSLPunconstruct(ZSLPprob slp);
ZLVO_API int ZSLPupdatelinearization(ZSLPprob slp);
ZLVO_API int ZSLPvalidate(ZSLPprob slp);
ZLVO_API int ZSLPfixpenalties(ZSLPprob slp, int *status);
ZLVO_API int ZSLPvalidaterow(ZSLPprob slp, int row);
/* Has the same results as the ZLVOprob version, but no count for the vector, so the caller alone
   is responsible for its having one entry per column. */
ZLVO_API int ZSLPvalidatevector(ZSLPprob slp, const double *solution, double *suminf,
                                double *sumscaledinf, double *objval);
ZLVO_API int ZSLPvalidatekkt(ZSLPprob slp, int mode, int respectbasis, int updatemult,
                             double violtarget);
/* The order of the four vectors is that of ZLVOgetlpsol. Code that handles both kinds of solution
   can therefore share its arrays and change only the handle and the function. */
ZLVO_API int ZSLPgetslpsol(ZSLPprob slp, double *x, double *slack, double *duals, double *djs);
ZLVO_API int ZSLPpostsolve(ZSLPprob slp);
/* Multistart */
ZLVO_API int ZLVOmsaddjob_witharraysizes(ZLVOprob prob, const char *description, int ncols,
                                         int *colind, int64_t colind_n, double *initial,
                                         int64_t initial_n, int nint, int *intids, int64_t intids_n,
                                         int *intvals, int64_t intvals_n, int ndbl, int *dblids,
                                         int64_t dblids_n, double *dblvals, int64_t dblvals_n,
                                         void *data);
/* Creates up to maxjobs jobs from one call, all of them with the same data pointer. Callbacks that
   have to tell the jobs apart need the description or another mark. */
ZLVO_API int ZLVOmsaddpreset(ZLVOprob prob, const char *description, int preset, int maxjobs,
                             void *data);
/* Settings are given as pairs of an id and a value, split into an int and a double group because
   each array has one element type. The int group comes first, and each group has its own count, so
   one of them can be empty. Starting values are paired with columns in the same way. */
ZLVO_API int ZLVOmsaddcustompreset_witharraysizes(ZLVOprob prob, const char *description,
                                                  int preset, int maxjobs, int ncols, int *colind,
                                                  int64_t colind_n, double *initial,
                                                  int64_t initial_n, int nint, int *intids,
                                                  int64_t intids_n, int *intvals, int64_t intvals_n,
                                                  int ndbl, int *dblids, int64_t dblids_n,
                                                  double *dblvals, int64_t dblvals_n, void *data);
/* Empties the list of jobs, which otherwise grows with every call that adds some. Without it, a
   second multistart on the same problem would begin with the jobs of the first still listed. */
ZLVO_API int ZLVOmsclear(ZLVOprob prob);
/* The pointer at the end is called job here and data in the ZLVOprob version, but both are the
   caller's own pointer. The arrays carry no counts beyond nIV, nint and ndbl, so they must be at
   least that long. */
ZLVO_API int ZSLPmsaddjob(ZSLPprob slp, const char *description, int nIV, const int *ivcols,
                          const double *ivvalues, int nint, const int *intids, const int *intvals,
                          int ndbl, const int *dblids, const double *dblvals, void *job);
ZLVO_API int ZSLPmsaddpreset(ZSLPprob slp, const char *description, int preset, int maxjobs,
                             void *data);
/* Combines a preset with the caller's own starting values and settings, so preset and maxjobs
   stand between the description and the arrays. Three ints follow one another there, and their
   order is not checked by the compiler. */
ZLVO_API int ZSLPmsaddcustompreset(ZSLPprob slp, const char *description, int preset, int maxjobs,
                                   int nIV, const int *ivcols, const double *ivvalues, int nint,
                                   const int *intids, const int *intvals, int ndbl,
                                   const int *dblids, const double *dblvals, void *job);
ZLVO_API int ZSLPmsclear(ZSLPprob slp);

#ifdef __cplusplus
}
#endif

#endif /* ZLVO_H */
