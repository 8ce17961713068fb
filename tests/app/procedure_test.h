#pragma once
// The run-time as the program sets it up, around procedures under test: a
// headless terminal that gives the keys and keeps the frames, the bell
// counted, no real waits, fresh hymnal files and globals in a scratch folder.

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
        hymnal::resetHymnalFiles();
        resetProcedureState();
        screen::resetRunTimeWindows();
        screen::runTimeOptions() = {};
        screen::setPresenter(&terminal);
        auto& device = screen::keyboardDevice();
        device.keys = &terminal;
        device.pause = [](int) {};
        device.ringBell = [this] { ++beeps; };
        screen::startRunTime();
    }

    void TearDown() override {
        hymnal::resetHymnalFiles();
        resetProcedureState();
        screen::runTimeOptions() = {};
        WorkingFolderTest::TearDown();
    }
};

}  // namespace cantidex::app
