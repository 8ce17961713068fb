#pragma once
// A headless terminal that keeps every frame it is shown, so that a test can
// look back at what the user saw while the program waited for a key.

#include <string>
#include <vector>

#include "platform/headless_presenter.h"

namespace cantidex::testing {

class RecordingTerminal : public platform::HeadlessPresenter {
public:
    std::vector<platform::Frame> frames;

    void present(const platform::Frame& frame) override {
        HeadlessPresenter::present(frame);
        frames.push_back(frame);
    }

    // The characters of a frame from (row, column), count of them.
    static std::string textOf(const platform::Frame& frame, int row, int column, int count) {
        std::string text;
        for (int c = column; c < column + count; ++c) text += static_cast<char>(frame.at(row, c).character);
        return text;
    }
};

}  // namespace cantidex::testing
