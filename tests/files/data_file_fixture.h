#pragma once
// A data file on disk for the tests of the data file layer: created, its
// header and descriptor area written, registered under its path.

#include <string>
#include <vector>

#include "files/data_file.h"
#include "files/open_files.h"
#include "platform/dos_files.h"
#include "support/clean_state.h"
#include "support/scratch_folder.h"

namespace cantidex::files {

class DataFileTest : public cantidex::testing::CleanStateTest {
protected:
    cantidex::testing::ScratchFolder folder;
    std::vector<std::uint8_t> record;
    FileControlBlock file;

    void TearDown() override {
        if (file.handle != 0) {
            unregisterOpenFile(file.handle);
            platform::dosClose(file.handle);
        }
        CleanStateTest::TearDown();
    }

    // Creates the file for the declaration with no records, as a new file is.
    void createFile(const FileDeclaration& declaration, const std::string& name) {
        record.assign(declaration.recordLength, ' ');
        file = makeControlBlock(declaration, record);
        path = folder.file(name);
        const auto handle = platform::dosCreate(path);
        ASSERT_TRUE(handle);
        file.handle = *handle;
        ASSERT_TRUE(registerOpenFile(file.handle, path, &file, OpenFileKind::data));
        stamp(file);
        writeHeader(file);
        const auto area = encodeDescriptorArea(declaration, file.scrambleKey);
        ASSERT_TRUE(platform::dosWriteAt(file.handle, dataHeaderSize, area));
        file.openState = openStateOpen;
        file.statusFlags = statusAtStart | statusAtEnd;
    }

    std::string path;
};

}  // namespace cantidex::files
