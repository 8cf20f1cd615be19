// The problem's log file: ZLVOsetlogfile.
#include "internal.h"

using namespace zlvo;

extern "C" int ZLVOsetlogfile(ZLVOprob prob, const char *filename) {
    return prob_call(prob, "ZLVOsetlogfile", Access::Pure,
                     [&](zo_prob_struct &p, std::string &err) {
                         // A NULL or empty name ends logging and counts as success; for any other
                         // name the result of opening the file is the result of the call.
                         if (!filename || !*filename) {
                             p.log.close();
                             return ZLVO_OK;
                         }
                         return p.log.open(filename, err);
                     });
}
