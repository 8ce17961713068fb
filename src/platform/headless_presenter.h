#pragma once
// The headless presenter for tests: no terminal. Keys come from a script,
// and the frames presented can be read back cell by cell.

#include <deque>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/key_input.h"
#include "platform/presenter.h"

namespace cantidex::platform {

// Thrown by waitKey when the script has no key left: a test that waits for
// more keys than it scripted fails instead of hanging.
class KeyScriptExhausted : public std::runtime_error {
public:
    KeyScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class HeadlessPresenter : public Presenter, public KeySource {
public:
    HeadlessPresenter() = default;
    explicit HeadlessPresenter(std::initializer_list<KeyCode> keys) { addKeys(keys); }

    // The script, in order.
    void addKey(KeyCode key);
    void addKeys(std::initializer_list<KeyCode> keys);
    void addKeys(const std::vector<KeyCode>& keys);
    // Typed characters, one key each (code page 437 bytes).
    void addText(std::string_view text);
    // At this point of the script the break flag is raised (as Ctrl-C or
    // SIGINT would) and the wait gives nullopt.
    void addBreak();
    // At this point a wait with a time limit runs out (gives nullopt); a wait
    // without limit passes over it.
    void addIdle();

    std::size_t stepsLeft() const { return script_.size(); }

    std::optional<KeyCode> waitKey(int timeoutMs) override;
    bool keyWaiting() override;
    // A break that is the next step of the script happens now.
    void noticeBreak() override;

    void present(const Frame& frame) override;

    // The last frame presented (a blank frame before the first).
    const Frame& lastFrame() const { return last_; }
    int presentCount() const { return presents_; }
    // The characters of a row of the last frame (row from 1).
    std::string rowText(int row) const;

private:
    struct Step {
        enum class Kind { key, breakKey, idle } kind;
        KeyCode key;
    };
    std::deque<Step> script_;
    Frame last_{};
    int presents_ = 0;
};

}  // namespace cantidex::platform
