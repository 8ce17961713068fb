#pragma once
// The run-time as the program sets it up, around procedures under test: a
// headless terminal that gives the keys and keeps the frames, the bell
// counted, no real waits, in a scratch folder. The clean state of the
// application (support/clean_app_state.cpp) gives fresh hymnal files and
// globals before and after each test.

#include "hymnal/hymnal_files.h"
#include "app/procedures.h"
#include "screen/keyboard.h"
#include "screen/presentation.h"
#include "screen/run_time.h"
#include "screen/run_time_options.h"
#include "screen/run_time_windows.h"
#include "support/recording_terminal.h"
#include "support/working_folder.h"

namespace cantidex::app {

template <typename Terminal = cantidex::testing::RecordingTerminal>
class ProcedureTest : public cantidex::testing::WorkingFolderTest {
protected:
    Terminal terminal;
    int beeps = 0;

    void SetUp() override {
        WorkingFolderTest::SetUp();
        screen::setPresenter(&terminal);
        auto& device = screen::keyboardDevice();
        device.keys = &terminal;
        device.pause = [](int) {};
        device.ringBell = [this] { ++beeps; };
        screen::startRunTime();
    }
};

}  // namespace cantidex::app
