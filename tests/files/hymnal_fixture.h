#pragma once
// A hymnal-shaped file created afresh in the test's working folder, with
// helpers to fill and read its record buffer by title.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hymnal/hymn_record.h"
#include "hymnal/hymnals.h"
#include "files/errors.h"
#include "files/file_io.h"
#include "files/key_check.h"
#include "files/record_access.h"
#include "files/sequence.h"
#include "platform/program_exit.h"
#include "support/declared_file.h"
#include "support/working_folder.h"

namespace cantidex::files {

// A declaration like the hymnals' with a title key of another length, so
// that nodes fill after fewer entries, and with the key's attributes given.
inline FileDeclaration titleKeyedDeclaration(std::uint8_t keyLength, std::uint8_t keyAttributes,
                                             const std::string& fileName = "TITLES.DAT") {
    FileDeclaration declaration = hymnal::hymnalDeclaration(1);
    declaration.fileName = fileName;
    declaration.fields[0].length = keyLength;
    declaration.fields.resize(12);  // the title, then eleven fields of 50 after it
    for (std::size_t i = 1; i < declaration.fields.size(); ++i)
        declaration.fields[i].offset = static_cast<std::uint16_t>(keyLength + 50 * (i - 1));
    declaration.recordLength = static_cast<std::uint16_t>(keyLength + 550);
    declaration.keys[0].attributes = keyAttributes;
    declaration.keys[0].keyLength = keyLength;
    declaration.keys[0].components[0].length = keyLength;
    return declaration;
}

class HymnalFileTest : public cantidex::testing::WorkingFolderTest {
protected:
    std::unique_ptr<cantidex::testing::DeclaredFile> hymns;

    FileControlBlock& file() { return hymns->file; }
    KeyState& key() { return hymns->file.keys[0]; }
    KeyRef byTitle() { return keyOf(hymns->file); }

    void create(const FileDeclaration& declaration) {
        hymns = std::make_unique<cantidex::testing::DeclaredFile>(declaration);
        ASSERT_EQ(CREATE(file()), 0);
    }
    void createHymnal() { create(hymnal::hymnalDeclaration(1)); }

    void reopen() {
        CLOSE(file());
        ASSERT_EQ(OPEN(file()), 0);
    }

    std::size_t titleLength() const { return hymns->declaration.fields[0].length; }

    void setTitle(const std::string& title) {
        auto& record = hymns->record;
        for (std::size_t i = 0; i < titleLength(); ++i) record[i] = i < title.size() ? static_cast<std::uint8_t>(title[i]) : ' ';
    }
    void setAuthor(const std::string& author) {
        auto& record = hymns->record;
        const std::size_t at = hymns->declaration.fields[1].offset;
        for (std::size_t i = 0; i < 50; ++i) record[at + i] = i < author.size() ? static_cast<std::uint8_t>(author[i]) : ' ';
    }
    std::string title() const {
        std::string text(hymns->record.begin(), hymns->record.begin() + static_cast<std::ptrdiff_t>(titleLength()));
        return std::string(trimTrailingBlanksOf(text));
    }
    static std::string trimTrailingBlanksOf(const std::string& text) {
        const auto end = text.find_last_not_of(' ');
        return end == std::string::npos ? std::string{} : text.substr(0, end + 1);
    }

    // Adds a hymn with the title and returns its record number.
    std::uint32_t add(const std::string& titleText, const std::string& author = "") {
        setTitle(titleText);
        setAuthor(author);
        EXPECT_EQ(ADD(file()), 0) << titleText;
        return file().currentRecord;
    }

    void remove(std::uint32_t record) {
        ASSERT_EQ(GET(file(), record), 0) << record;
        ASSERT_EQ(DELETE(file()), 0) << record;
    }

    // The titles of the key in order, as NEXT reads them from the start.
    std::vector<std::string> titlesInKeyOrder() {
        std::vector<std::string> titles;
        SET(byTitle());
        while (NEXT(file()) == 0) titles.push_back(title());
        return titles;
    }

    void expectSoundTree() {
        const KeyCheck check = checkKeyTree(key());
        for (const auto& problem : check.problems) ADD_FAILURE() << problem;
    }

    // Every node the key holds in its node cache is the node as the file
    // holds it: a stale copy would make the reading disagree with the disk.
    void expectCacheMatchesFile() {
        key().nodeCache.forEach([&](std::uint32_t number, const KeyNode& cached) {
            KeyNode onDisk;
            ASSERT_EQ(readAt(key().handle, std::uint64_t{number} * keyNodeSize, onDisk.bytes), keyNodeSize) << "node " << number;
            EXPECT_TRUE(cached.bytes == onDisk.bytes) << "node " << number << " is cached unlike the file";
        });
    }

    KeyNode node(std::uint32_t number) {
        KeyNode read;
        GETNODE(key(), read, number);
        return read;
    }
    std::string entryTitle(const KeyNode& n, std::size_t index) {
        const auto value = n.keyValue(index, key().entrySize());
        return trimTrailingBlanksOf(std::string(value.begin(), value.end()));
    }
};

}  // namespace cantidex::files
