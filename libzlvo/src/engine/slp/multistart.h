// The multistart pool of a problem: jobs (a start point and control values) and presets that
// expand into jobs when the nonlinear solve runs them. Job data pointers belong to the caller:
// the library hands them back to the job callbacks exactly as given and never reads them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zlvo {

class Model;

// Presets: random start points within the bounds; the same with perturbed SLP controls;
// perturbations of the initial values.
constexpr int kPresetRandom = 1, kPresetRandomControls = 2, kPresetPerturb = 3;

struct MsJob {
    std::string description;
    std::vector<int> cols;  // start values of these columns
    std::vector<double> vals;
    std::vector<std::pair<int, int64_t>> ictl;  // control values of the job
    std::vector<std::pair<int, double>> dctl;
    void *data = nullptr;
    int preset = 0;   // 0: one job; else a preset of maxjobs jobs
    int maxjobs = 0;
};

struct MsPool {
    std::vector<MsJob> entries;
};

// Checks and builds one pool entry from the C arrays (colind null with ncols > 0: columns
// 0..ncols-1). ZLVO_OK or a return code with err; nothing is built on failure.
int ms_make_job(const Model &m, const char *description, int preset, int maxjobs, int ncols,
                const int *colind, const double *initial, int nint, const int *intids,
                const int *intvals, int ndbl, const int *dblids, const double *dblvals,
                void *data, MsJob &job, std::string &err);

}  // namespace zlvo
