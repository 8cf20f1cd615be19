// Extension sections of MPS/LP files and the names rows and columns carry in them.
#pragma once

#include <string>
#include <vector>

#include "model.h"
#include "text_format.h"

namespace zlvo {

// The names rows and columns are written under: each entity's own name where every
// reader of the format takes it back unchanged and it is unique, else a substitute
// ("C<n>", "R<n>", made unique). The extension section maps them back.
struct FileNames {
    std::vector<std::string> rows, cols;
};
FileNames file_names(const Model &m, bool lp);

// Extension section for a file whose rows and columns carry `fn`; empty when the
// file needs none. hex: exact (hexadecimal) numbers of the parts HiGHS writes.
std::string write_extensions(const Model &m, const FileNames &fn, bool lp, bool hex);
// Applies the extension lines of a file's text to a model just read from it: rows and
// columns the readers dropped or reordered come back, then the constructs, then the
// names. Every record passes the checks of the API call that makes the same thing.
// 0, or an error code with err "line <n>: ...".
int read_extensions(const std::string &text, bool lp, Model &m, std::string &err);
// The same from the file's extension lines alone ("* ZLVO..." or "\ ZLVO...", with
// their line numbers), as a reader that goes through the file line by line keeps them.
int read_extensions(const KeptLines &lines, bool lp, Model &m, std::string &err);

}  // namespace zlvo
