#pragma once
// A test fixture that works inside a fresh folder: the current folder is the
// scratch folder for the test's length, as the program's is its hymnal folder.

#include <unistd.h>

#include <string>

#include "platform/name_case.h"
#include "support/clean_state.h"
#include "support/scratch_folder.h"

namespace cantidex::testing {

class WorkingFolderTest : public CleanStateTest {
protected:
    ScratchFolder folder;

    void SetUp() override {
        CleanStateTest::SetUp();
        previousFolder = platform::currentFolder();
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
    }

    void TearDown() override {
        CleanStateTest::TearDown();
        (void)chdir(previousFolder.c_str());
    }

private:
    std::string previousFolder;
};

}  // namespace cantidex::testing
