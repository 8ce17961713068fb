#include "screen/console.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/terminal_keys.h"
#include "platform/terminal_session.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time_options.h"
#include "screen/video.h"

namespace cantidex::screen {

struct Console::Parts {
    std::optional<platform::TerminalPresenter> presenter;
    std::optional<platform::TerminalKeySource> keys;
};

Console::Console() : parts_(std::make_unique<Parts>()) {}

Console::~Console() { stop(); }

bool Console::start() {
    const auto options = platform::prepareTerminalKeys(STDIN_FILENO);
    if (!platform::startTerminalSession(STDIN_FILENO, STDOUT_FILENO)) {
        platform::removeInterruptHandler();
        return false;
    }
    const auto info = platform::terminalInfo(STDOUT_FILENO);
    const char* vorvid = std::getenv("VORVID");
    setUpDisplay(info.hasColours, vorvid ? vorvid : "", noRetraceWait(runTimeOptions()));
    parts_->presenter.emplace(STDOUT_FILENO, info.mode);
    setPresenter(&*parts_->presenter);
    parts_->keys.emplace(STDIN_FILENO, options, platform::escDelayFromEnvironment());
    keyboardDevice().keys = &*parts_->keys;
    return true;
}

void Console::stop() {
    if (!parts_->presenter) return;
    keyboardDevice().keys = nullptr;
    setPresenter(nullptr);
    platform::removeInterruptHandler();
    platform::endTerminalSession();
    parts_->keys.reset();
    parts_->presenter.reset();
}

}  // namespace cantidex::screen
