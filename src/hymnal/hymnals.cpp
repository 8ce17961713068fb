#include "hymnal/hymnals.h"

#include <string>

#include "hymnal/hymn_record.h"
#include "files/data_file.h"

namespace cantidex::hymnal {

namespace {

constexpr std::uint8_t byTitleAttributes = files::keyUpperCase | files::keyDuplicates;

files::FileDeclaration declare(const Hymnal& hymnal) {
    const std::string prefix(hymnal.prefix);
    files::FileDeclaration declaration;
    declaration.fileName = std::string(hymnal.dataFile);
    declaration.attributes = files::attrCreate | files::attrReclaim;
    declaration.recordName = "RECORD";
    declaration.prefix = prefix;
    declaration.secondCode = "";
    declaration.recordLength = static_cast<std::uint16_t>(hymnRecordLength);
    for (std::size_t i = 0; i < hymnFieldCount; ++i) {
        files::FieldDeclaration field;
        field.type = files::fieldTypeString;
        field.name = prefix + ":" + std::string(hymnFieldNames[i]);
        field.offset = static_cast<std::uint16_t>(i * hymnFieldLength);
        field.length = static_cast<std::uint16_t>(hymnFieldLength);
        declaration.fields.push_back(field);
    }
    files::KeyDeclaration byTitle;
    byTitle.name = prefix + ":BY_TITLE";
    byTitle.attributes = byTitleAttributes;
    byTitle.keyLength = static_cast<std::uint8_t>(hymnFieldLength);
    byTitle.components.push_back({files::fieldTypeString, 1, 0, static_cast<std::uint8_t>(hymnFieldLength)});
    declaration.keys.push_back(byTitle);
    return declaration;
}

const std::array<files::FileDeclaration, hymnalCount> declarations = [] {
    std::array<files::FileDeclaration, hymnalCount> all;
    for (std::size_t i = 0; i < hymnalCount; ++i) all[i] = declare(hymnals[i]);
    return all;
}();

}  // namespace

const files::FileDeclaration& hymnalDeclaration(int number) { return declarations.at(static_cast<std::size_t>(number - 1)); }

}  // namespace cantidex::hymnal
