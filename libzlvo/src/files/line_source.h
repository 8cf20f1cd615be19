// Lines of a text file, one at a time: the readers of text formats take their input
// through this, so that where the lines come from (a file read a piece at a time, a
// compressed stream) is not their concern.
#pragma once

#include <string>

namespace zlvo {

class LineSource {
  public:
    virtual ~LineSource() = default;
    // The next line into `line`, without its end of line ("\n" or "\r\n"). Returns 1 for a
    // line, 0 at the end of the text, or an error code with err (naming the line).
    virtual int next(std::string &line, std::string &err) = 0;
    // The number of the line last returned, counting from 1 (0 before the first).
    virtual long line_number() const = 0;
};

}  // namespace zlvo
