// The log file of a problem: every message the problem emits is also appended to it.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace zlvo {

class LogSink {
  public:
    LogSink() = default;
    ~LogSink() { close(); }
    LogSink(const LogSink &) = delete;
    LogSink &operator=(const LogSink &) = delete;
    // Starts appending to path (closing any earlier file); 0, or ZLVO_RC_FILE with err.
    int open(const std::string &path, std::string &err);
    void close();
    // One message line; messages can come from solver threads, so writes are serialised.
    void write(const std::string &line);

  private:
    std::mutex mu_;
    FILE *f_ = nullptr;
    std::atomic<bool> open_{false};  // lets the messages of a problem without a log skip the lock
};

}  // namespace zlvo
