// Message routing: a problem's messages go to its message callbacks (decreasing
// priority), then to every environment handler with obj = the problem handle.
// Handler lists are snapshotted; nothing is locked while a handler runs.
#include <algorithm>
#include <optional>

#include "callbacks/cb_events.h"
#include "callbacks/slp_cb.h"
#include "internal.h"

namespace zlvo {
namespace {

using EnvHandler = int (*)(ZLVOobject_s *, void *, void *, const char *, int, int);

// Replaces bytes that do not form valid UTF-8 with '?'.
std::string sanitize_utf8(const std::string &s) {
    std::string out = s;
    size_t i = 0, n = out.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(out[i + k]) >> 6) == 2;
        if (!ok) {
            out[i] = '?';
            len = 1;
        }
        i += len;
    }
    return out;
}

int output_detail(zo_prob_struct &p) {
    static const int k = param_index(ZLVO_OUTPUTDETAIL);
    return int(p.target->params.ival[size_t(k)]);
}

void deliver(zo_prob_struct &p, const char *msg, int len, int msgtype) {
    CbList regs = cb_snapshot(p, kCbMessage);
    if (!regs.empty()) {
        // A message of a running call goes to the callbacks on a callback handle, on which they
        // may read and withdraw registrations: the user's handle is the call's until it ends.
        std::optional<CbHandle> busy;
        zo_prob_struct *shown = &p;
        if (!p.cbhandle && p.slot.load(std::memory_order_acquire) != 0) {
            busy.emplace(p, nullptr);
            shown = busy->get();
        }
        for (const auto &r : regs) {
            if (r->removed.load()) continue;
            reinterpret_cast<ZLVOcb_message>(r->fn)(shown, r->user, msg, len, msgtype);
        }
    }
    slpcb_deliver_message(p, msg, len, msgtype);
    for (const auto &r : env_handlers_snapshot()) {
        if (r->removed.load()) continue;
        reinterpret_cast<EnvHandler>(r->fn)(reinterpret_cast<ZLVOobject_s *>(&p), r->user, nullptr,
                                            msg, len, msgtype);
    }
}

}  // namespace

void emit_message(zo_prob_struct &p, int msgcode, int msgtype, const std::string &text) {
    int detail = output_detail(p);
    if (detail == kOutputNone) return;
    if (msgtype <= 0) {
        deliver(p, nullptr, 0, msgtype);
        return;
    }
    if (msgtype == ZLVO_MSG_DETAIL && detail < kOutputVerbose) return;
    const auto &sup = p.target->suppressed_msgs;
    if (std::find(sup.begin(), sup.end(), msgcode) != sup.end()) return;
    std::string clean = sanitize_utf8(text);
    size_t pos = 0;
    do {
        size_t nl = clean.find('\n', pos);
        std::string line =
            clean.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        deliver(p, line.c_str(), int(line.size()), msgtype);
        p.target->log.write(line);
        pos = nl == std::string::npos ? clean.size() + 1 : nl + 1;
    } while (pos <= clean.size());
}

void emit_flush(zo_prob_struct &p) {
    emit_message(p, 0, 0, std::string());
}

void emit_env_message(int msgtype, const std::string &text) {
    std::string clean = sanitize_utf8(text);
    for (const auto &r : env_handlers_snapshot()) {
        if (r->removed.load()) continue;
        reinterpret_cast<EnvHandler>(r->fn)(env_object(), r->user, nullptr,
                                            msgtype > 0 ? clean.c_str() : nullptr,
                                            msgtype > 0 ? int(clean.size()) : 0, msgtype);
    }
}

}  // namespace zlvo
