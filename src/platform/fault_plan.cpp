#include "platform/fault_plan.h"

#include <vector>

namespace cantidex::platform {

namespace {

struct ActiveFault {
    PlannedFault plan;
    unsigned callsLeft;  // matching calls still to let through
    bool fired = false;
};

std::vector<ActiveFault> faults;

}  // namespace

void planFault(PlannedFault fault) {
    const unsigned skip = fault.nth == 0 ? 0 : fault.nth - 1;
    faults.push_back({std::move(fault), skip});
}

void clearFaultPlan() { faults.clear(); }

FaultHit takeFault(FileCall call, std::string_view path) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->plan.call != call) continue;
        if (!it->plan.pathContains.empty() && path.find(it->plan.pathContains) == std::string_view::npos) continue;
        if (!it->fired && it->callsLeft > 0) {
            --it->callsLeft;
            continue;
        }
        const FaultHit hit{it->plan.posixErrno, it->plan.transferBefore};
        if (it->plan.persistent)
            it->fired = true;
        else
            faults.erase(it);
        return hit;
    }
    return {};
}

}  // namespace cantidex::platform
