// The problem's log file (its C entry point: api/api_logfile.cpp).
#include "logfile.h"

#include <cerrno>
#include <cstring>

#include "text_format.h"
#include "zlvo.h"

namespace zlvo {

int LogSink::open(const std::string &path, std::string &err) {
    // Opening before the lock and before closing the old file means that a failed open leaves the
    // current log in place.
    FILE *f = std::fopen(path.c_str(), "a");
    if (!f)
        return failf(err, ZLVO_RC_FILE, "cannot open log file '%s': %s", path.c_str(),
                     std::strerror(errno));
    std::lock_guard<std::mutex> g(mu_);
    if (f_) std::fclose(f_);
    f_ = f;
    open_ = true;
    return ZLVO_OK;
}

void LogSink::close() {
    std::lock_guard<std::mutex> g(mu_);
    open_ = false;
    if (f_) std::fclose(f_);
    f_ = nullptr;
}

void LogSink::write(const std::string &line) {
    if (!open_) return;
    std::lock_guard<std::mutex> g(mu_);
    // close() may have run between the unlocked test of open_ and taking the lock, so the pointer
    // is tested again.
    if (!f_) return;
    std::fwrite(line.data(), 1, line.size(), f_);
    std::fputc('\n', f_);
    std::fflush(f_);
}

}  // namespace zlvo
