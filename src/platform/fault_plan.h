#pragma once
// The one test seam of the file services: a plan that makes a chosen call
// fail with a chosen errno, so that tests can meet a full disk, an
// input/output error or a refused open for real. Empty in the program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cantidex::platform {

// The file services a fault can be planned for; length is dosFileLength.
enum class FileCall : std::uint8_t { create, open, read, write, length, close, remove, exists, commit, rename, commitFolder };

struct PlannedFault {
    FileCall call = FileCall::write;
    unsigned nth = 1;                 // 1 = the next matching call
    int posixErrno = 0;               // the error the call fails with
    std::string pathContains;         // only calls on paths containing this (empty: any)
    std::size_t transferBefore = 0;   // a failing write first writes this many bytes
    bool persistent = false;          // once it fires, every later matching call fails too
};

void planFault(PlannedFault fault);
void clearFaultPlan();

struct FaultHit {
    int posixErrno = 0;  // 0: no fault, the call goes ahead
    std::size_t transferBefore = 0;
};

// Consulted by the file services before each call.
FaultHit takeFault(FileCall call, std::string_view path);

}  // namespace cantidex::platform
