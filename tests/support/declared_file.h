#pragma once
// One declared file with its record buffer and control block, as the program
// keeps each hymnal; whatever it holds open is released when it goes.

#include <vector>

#include "files/data_file.h"
#include "files/open_close.h"

namespace cantidex::testing {

struct DeclaredFile {
    files::FileDeclaration declaration;
    std::vector<std::uint8_t> record;
    files::FileControlBlock file;

    explicit DeclaredFile(files::FileDeclaration declared) : declaration(std::move(declared)) {
        record.assign(declaration.recordLength, ' ');
        file = files::makeControlBlock(declaration, record);
    }
    DeclaredFile(const DeclaredFile&) = delete;
    DeclaredFile& operator=(const DeclaredFile&) = delete;
    ~DeclaredFile() { files::releaseFile(file); }
};

}  // namespace cantidex::testing
