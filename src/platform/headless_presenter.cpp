/*
 * Plays a scripted queue of steps as keyboard input and keeps a copy of the newest frame for
 * reading back. The add methods append to the queue, while waitKey and noticeBreak consume it from
 * the front, so steps take effect in the order they were added. Presenting changes the frame and
 * its counter, not the queue.
 */
#include "platform/headless_presenter.h"

#include "platform/break_flag.h"

namespace cantidex::platform {

void HeadlessPresenter::addKey(KeyCode key) { script_.push_back({Step::Kind::key, key}); }

void HeadlessPresenter::addKeys(std::initializer_list<KeyCode> keys) {
    for (KeyCode key : keys) addKey(key);
}

void HeadlessPresenter::addKeys(const std::vector<KeyCode>& keys) {
    for (KeyCode key : keys) addKey(key);
}

void HeadlessPresenter::addText(std::string_view text) {
    // Without the step through unsigned char, a signed char such as 0xE9 would widen to 0xFFE9
    // instead of 0x00E9.
    for (char c : text) addKey(static_cast<KeyCode>(static_cast<unsigned char>(c)));
}

void HeadlessPresenter::addBreak() { script_.push_back({Step::Kind::breakKey, 0}); }

void HeadlessPresenter::addIdle() { script_.push_back({Step::Kind::idle, 0}); }

std::optional<KeyCode> HeadlessPresenter::waitKey(int timeoutMs) {
    while (!script_.empty()) {
        const Step step = script_.front();
        script_.pop_front();
        switch (step.kind) {
            case Step::Kind::key:
                return step.key;
            case Step::Kind::breakKey:
                raiseBreak();
                return std::nullopt;
            case Step::Kind::idle:
                // A negative timeout drops the idle step and goes on: idle, then 'A', gives 'A'.
                if (timeoutMs >= 0) return std::nullopt;
                break;
        }
    }
    throw KeyScriptExhausted();
}

bool HeadlessPresenter::keyWaiting() { return !script_.empty() && script_.front().kind == Step::Kind::key; }

void HeadlessPresenter::noticeBreak() {
    // Keys scripted ahead of a break hold it back until waitKey has taken them.
    if (script_.empty() || script_.front().kind != Step::Kind::breakKey) return;
    script_.pop_front();
    raiseBreak();
}

void HeadlessPresenter::present(const Frame& frame) {
    last_ = frame;
    ++presents_;
}

std::string HeadlessPresenter::rowText(int row) const {
    std::string text;
    if (row < 1 || row > frameRows) return text;
    for (int col = 1; col <= frameCols; ++col) text.push_back(static_cast<char>(last_.at(row, col).character));
    return text;
}

}  // namespace cantidex::platform
