// The minimal tuner: a method is a list of control settings; tuning solves the problem (or
// each problem of a set) once per setting, keeps the fastest setting that reaches the same
// optimum as the problem's own controls, reports it in the log and leaves the problem's
// controls at it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "params.h"

namespace zlvo {

// One setting: controls by id with their values (int controls hold integral values).
using TunerSetting = std::vector<std::pair<int, double>>;
using TunerMethod = std::vector<TunerSetting>;

// The method used while the problem has loaded none: its own controls first, then the LP
// algorithms and presolve off.
const TunerMethod &default_tuner_method();

// "name=value name=value" ("-" for the setting that changes nothing).
std::string tuner_setting_text(const TunerSetting &s);
// Parses a method file's text (one setting per line, '#' comments); 0 or ZLVO_RC_FILE
// with err naming the line.
int parse_tuner_method(const std::string &text, TunerMethod &out, std::string &err);
// Applies a setting to control values (the setting's values were validated).
void apply_tuner_setting(ParamValues &v, const TunerSetting &s);

// Whether two optima agree for the tuner.
bool same_optimum(double a, double b);

}  // namespace zlvo
