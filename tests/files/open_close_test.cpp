#include "files/open_close.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hymnal/hymnals.h"
#include "files/errors.h"
#include "files/file_names.h"
#include "files/little_endian.h"
#include "files/open_files.h"
#include "files/record_access.h"
#include "platform/dos_errors.h"
#include "platform/fault_plan.h"
#include "platform/program_exit.h"
#include "support/declared_file.h"
#include "support/fatal_report.h"
#include "support/working_folder.h"

namespace cantidex::files {
namespace {

using cantidex::testing::readWholeFile;
using cantidex::testing::writeWholeFile;

using cantidex::testing::DeclaredFile;
using cantidex::testing::fatalReportOf;

FileDeclaration hymnal(int number) { return hymnal::hymnalDeclaration(number); }

FileDeclaration hymnalNamed(const std::string& name) {
    FileDeclaration declaration = hymnal(1);
    declaration.fileName = name;
    return declaration;
}

class OpenCloseTest : public cantidex::testing::WorkingFolderTest {
protected:
    void createHymnal1() {
        DeclaredFile hymns(hymnal(1));
        ASSERT_EQ(CREATE(hymns.file), 0);
        CLOSE(hymns.file);
    }

    std::string here(const std::string& name) { return folder.path() + "/" + name; }
};

// The descriptor area of hymnal 1, written out byte by byte independently of
// the encoder: 13 string field descriptors of 27 bytes (type, name padded to
// 16, offset, length, six zero detail bytes), then the BY_TITLE key
// descriptor of 19 bytes (component count, name, attributes, key length) and
// its one 6-byte component (type, field number, offset, length).
std::string expectedHymnal1DescriptorArea() {
    const auto u16 = [](unsigned value) {
        return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
    };
    const auto pad = [](std::string text, std::size_t width) { return text.append(width - text.size(), ' '); };
    const char* names[] = {"TITLE", "AUTHOR", "COMPOSER", "HYMNBOOK", "SUBJECT", "CHURCHYR", "FORMAT",
                           "BIBLE", "STYLE",  "METER",    "TUNE",     "VERSEA",  "VERSEB"};
    std::string bytes;
    for (unsigned i = 0; i < 13; ++i)
        bytes += "\x03" + pad(std::string("HYM:") + names[i], 16) + u16(i * 50) + u16(50) + std::string(6, '\0');
    bytes += "\x01" + pad("HYM:BY_TITLE", 16) + "\x30" + "\x32";
    bytes += "\x03" + u16(1) + u16(0) + "\x32";
    return bytes;
}

TEST_F(OpenCloseTest, CreateWritesHymnal1sDescriptorAreaAfterTheHeader) {
    createHymnal1();
    const std::string onDisk = readWholeFile("HYMNS1.DAT");
    const std::string expected = expectedHymnal1DescriptorArea();
    ASSERT_EQ(expected.size(), 461u - dataHeaderSize);
    ASSERT_EQ(onDisk.size(), 461u);
    EXPECT_EQ(onDisk.substr(dataHeaderSize), expected);
}

TEST_F(OpenCloseTest, CreatesAllSevenHymnalsEmptyAndOpensThemAgain) {
    for (int n = 1; n <= 7; ++n) {
        DeclaredFile hymns(hymnal(n));
        ASSERT_EQ(CREATE(hymns.file), 0) << n;
        EXPECT_EQ(hymns.file.openState, openStateOpen);
        EXPECT_EQ(hymns.file.fullPath, here("HYMNS" + std::to_string(n) + ".DAT"));
        EXPECT_EQ(hymns.file.statusFlags, statusAtStart | statusAtEnd);
        const KeyState& key = hymns.file.keys[0];
        EXPECT_TRUE(key.open);
        EXPECT_EQ(key.header.root, 1u);
        EXPECT_EQ(key.header.nodes, 1u);
        EXPECT_EQ(key.header.lastLeaf, 1u);
        EXPECT_EQ(key.header.depth, 1);
        EXPECT_EQ(key.header.entries, 0u);
        EXPECT_EQ(key.header.maxEntries, 9);
        EXPECT_EQ(key.header.attributes, 0x30);
        EXPECT_EQ(openFiles().size(), 2u);
        EXPECT_EQ(CLOSE(hymns.file), 0);
        EXPECT_EQ(openFiles().size(), 0u);
        EXPECT_EQ(CLOSE(hymns.file), errFileNotOpen);

        const std::string stem = "HYMNS" + std::to_string(n);
        EXPECT_EQ(readWholeFile(stem + ".DAT").size(), 461u);
        const auto initialKey = initialKeyFile(hymns.declaration.keys[0]);
        EXPECT_EQ(readWholeFile(stem + ".K01"), std::string(initialKey.begin(), initialKey.end()));
        EXPECT_EQ(OPEN(hymns.file), 0);
        EXPECT_EQ(ERRORCODE(), 0);
        EXPECT_EQ(hymns.file.header.firstRecordOffset, 461u);
        EXPECT_EQ(hymns.file.header.recordLength, 655);
        EXPECT_EQ(openFiles().size(), 2u);
    }
    EXPECT_EQ(openFiles().size(), 0u);
    EXPECT_EQ(platform::openHandleCount(), 0u);
}

TEST_F(OpenCloseTest, CreateTruncatesAnExistingHymnal) {
    createHymnal1();
    writeWholeFile("HYMNS1.DAT", readWholeFile("HYMNS1.DAT") + std::string(655, 'X'));
    writeWholeFile("HYMNS1.K01", std::string(4096, '\7'));
    DeclaredFile hymns(hymnal(1));
    ASSERT_EQ(CREATE(hymns.file), 0);
    EXPECT_EQ(hymns.file.header.recordSlots, 0u);
    EXPECT_EQ(readWholeFile("HYMNS1.DAT").size(), 461u);
    EXPECT_EQ(readWholeFile("HYMNS1.K01").size(), 1024u);
    EXPECT_EQ(hymns.file.keys[0].header.entries, 0u);
}

TEST_F(OpenCloseTest, OpenOfAMissingFileReturnsFileNotFound) {
    DeclaredFile hymns(hymnal(1));
    EXPECT_EQ(OPEN(hymns.file), 2);
    EXPECT_EQ(ERROR(), "FILE NOT FOUND");
    EXPECT_EQ(hymns.file.openState, 0);
}

TEST_F(OpenCloseTest, MissingFoldersAndFoldersAsFilesAreNotFileNotFound) {
    mkdir("HYMNS1.DAT", 0755);
    DeclaredFile folderAsFile(hymnal(1));
    EXPECT_EQ(OPEN(folderAsFile.file), 5);
    DeclaredFile inMissingFolder(hymnalNamed("NOFOLDER/HYMNS1.DAT"));
    EXPECT_EQ(OPEN(inMissingFolder.file), 3);
    EXPECT_EQ(openFiles().size(), 0u);
}

TEST_F(OpenCloseTest, MissingKeyFileIsToBeRebuiltAndLeavesTheFileClosed) {
    createHymnal1();
    unlink("HYMNS1.K01");
    DeclaredFile hymns(hymnal(1));
    EXPECT_EQ(OPEN(hymns.file), errKeyFileMustBeRebuilt);
    EXPECT_EQ(ERROR(), "KEY FILE MUST BE REBUILT");
    EXPECT_EQ(hymns.file.openState, 0);
    EXPECT_EQ(openFiles().size(), 0u);
    EXPECT_EQ(platform::openHandleCount(), 0u);
    // The rebuild opens the data file without its keys.
    EXPECT_EQ(openFile(hymns.file, OpenKind::rebuild), 0);
    EXPECT_FALSE(hymns.file.keys[0].open);
}

TEST_F(OpenCloseTest, DamagedKeyFilesAreInvalid) {
    createHymnal1();
    const std::string good = readWholeFile("HYMNS1.K01");
    std::string wrongEntrySize = good;
    wrongEntrySize[31] = 60;
    // A header whose root and nodes lie beyond the file's end.
    const std::string headerOnly = good.substr(0, 512);
    for (const std::string& damaged : {good.substr(0, 10), wrongEntrySize, headerOnly}) {
        writeWholeFile("HYMNS1.K01", damaged);
        DeclaredFile hymns(hymnal(1));
        EXPECT_EQ(OPEN(hymns.file), errInvalidKeyFile);
        EXPECT_EQ(hymns.file.openState, 0);
        EXPECT_EQ(openFiles().size(), 0u);
        // Set aside, so that the next opening asks for it to be rebuilt.
        EXPECT_EQ(readWholeFile("HYMNS1.K01.BAD"), damaged);
        EXPECT_FALSE(platform::dosExists(here("HYMNS1.K01")));
        DeclaredFile again(hymnal(1));
        EXPECT_EQ(OPEN(again.file), errKeyFileMustBeRebuilt);
    }
}

// A copy of the bytes with one little-endian field of 1, 2 or 4 bytes set.
std::string withField(std::string bytes, std::size_t offset, std::size_t width, std::uint32_t value) {
    const auto span = std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    if (width == 1) span[offset] = static_cast<std::uint8_t>(value);
    if (width == 2) putU16(span, offset, static_cast<std::uint16_t>(value));
    if (width == 4) putU32(span, offset, value);
    return bytes;
}

TEST_F(OpenCloseTest, AKeyHeaderThatContradictsItselfOrItsFileIsInvalid) {
    createHymnal1();
    const std::string good = readWholeFile("HYMNS1.K01");  // root 1, 1 node, last leaf 1, depth 1
    struct Case {
        const char* damage;
        std::size_t offset, width;
        std::uint32_t value;
    } cases[] = {
        {"more entries a node than 512 bytes hold", 29, 1, 255},
        {"fewer entries a node than the entry size gives", 29, 1, 8},
        {"no nodes", 8, 4, 0},
        {"more nodes than the file holds", 8, 4, 2},
        {"a node count whose nodes end 2 GB out", 8, 4, 4194000},
        {"root 0", 0, 4, 0},
        {"a root beyond the nodes", 0, 4, 2},
        {"last leaf 0", 12, 4, 0},
        {"a last leaf beyond the nodes", 12, 4, 7},
        {"depth 0", 33, 2, 0},
        {"a depth of more levels than nodes", 33, 2, 2},
        {"more entries than the nodes hold", 4, 4, 10},
    };
    for (const auto& c : cases) {
        const std::string damaged = withField(good, c.offset, c.width, c.value);
        writeWholeFile("HYMNS1.K01", damaged);
        DeclaredFile hymns(hymnal(1));
        EXPECT_EQ(OPEN(hymns.file), errInvalidKeyFile) << c.damage;
        EXPECT_EQ(hymns.file.openState, 0) << c.damage;
        EXPECT_EQ(openFiles().size(), 0u) << c.damage;
        EXPECT_EQ(readWholeFile("HYMNS1.K01.BAD"), damaged) << c.damage;
        EXPECT_FALSE(platform::dosExists(here("HYMNS1.K01"))) << c.damage;
    }
    // A root that counts more entries than a node holds cannot be read.
    writeWholeFile("HYMNS1.K01", withField(good, 512, 1, 10));
    {
        DeclaredFile hymns(hymnal(1));
        const FatalReport report = fatalReportOf([&] { OPEN(hymns.file); });
        EXPECT_EQ(report.lines[1], here("HYMNS1.K01"));
        EXPECT_EQ(report.lines[2], "ERROR CODE:38 INVALID KEY FILE");
        closeAll();
    }
    // Bytes after the last node are no contradiction.
    writeWholeFile("HYMNS1.K01", good + std::string(700, '\0'));
    DeclaredFile hymns(hymnal(1));
    EXPECT_EQ(OPEN(hymns.file), 0);
}

TEST_F(OpenCloseTest, ADataHeaderThatContradictsItsFileEndsTheProgramAndChangesNothing) {
    {
        DeclaredFile hymns(hymnal(1));
        ASSERT_EQ(CREATE(hymns.file), 0);
        for (const char* title : {"Abide With Me", "Be Thou My Vision", "Come, Thou Fount"}) {
            std::fill(hymns.record.begin(), hymns.record.end(), ' ');
            std::copy_n(title, std::strlen(title), hymns.record.begin());
            ASSERT_EQ(ADD(hymns.file), 0);
        }
        CLOSE(hymns.file);
    }
    const std::string good = readWholeFile("HYMNS1.DAT");  // 3 slots of 655 bytes from 461
    struct Case {
        const char* damage;
        std::size_t offset;
        std::uint32_t value;
    } cases[] = {
        {"more slots than the file holds", 5, 4},
        {"a slot count whose slots end far out", 5, 0x00FFFFFF},
        {"the first record inside the header", 21, 40},
        {"more deleted records than slots", 9, 4},
        {"a deleted chain from beyond the slots", 33, 9},
        {"a highest live record beyond the slots", 25, 4},
        {"a lowest live record beyond the slots", 29, 4},
    };
    for (const auto& c : cases) {
        const std::string damaged = withField(good, c.offset, 4, c.value);
        writeWholeFile("HYMNS1.DAT", damaged);
        DeclaredFile hymns(hymnal(1));
        const FatalReport report = fatalReportOf([&] { OPEN(hymns.file); });
        EXPECT_EQ(report.lines[1], here("HYMNS1.DAT")) << c.damage;
        EXPECT_EQ(report.lines[2], "ERROR CODE:36 INVALID DATA FILE") << c.damage;
        closeAll();
        EXPECT_EQ(readWholeFile("HYMNS1.DAT"), damaged) << c.damage;
    }
    // A file this system must not use is refused as such, whatever its
    // header holds besides.
    {
        const std::string incompatible = withField(withField(good, 5, 4, 4), 2, 2, attrCreate | attrReclaim | attrIncompatible);
        writeWholeFile("HYMNS1.DAT", incompatible);
        DeclaredFile hymns(hymnal(1));
        EXPECT_EQ(OPEN(hymns.file), errDataFileMismatch);
        EXPECT_EQ(readWholeFile("HYMNS1.DAT"), incompatible);
    }
    // A file longer than its slots opens: the bytes after them may be a
    // change cut short, for the opening's repair to look at.
    writeWholeFile("HYMNS1.DAT", good + std::string(100, 'x'));
    DeclaredFile hymns(hymnal(1));
    EXPECT_EQ(OPEN(hymns.file), 0);
    EXPECT_EQ(hymns.file.header.recordSlots, 3u);
}

TEST_F(OpenCloseTest, AFileThatCannotBeOpenedForWritingOpensReadOnly) {
    createHymnal1();
    platform::planFault({.call = platform::FileCall::open, .posixErrno = EACCES, .pathContains = "HYMNS1.DAT"});
    DeclaredFile hymns(hymnal(1));
    EXPECT_EQ(OPEN(hymns.file), errFileOpenedReadOnly);
    EXPECT_EQ(ERROR(), "FILE OPENED READ-ONLY");
    EXPECT_EQ(hymns.file.openState, openStateOpen | openStateReadOnly);
    EXPECT_TRUE(hymns.file.keys[0].open);
    // Read-only for real: a write to it is refused by the system.
    EXPECT_FALSE(platform::dosWriteAt(hymns.file.handle, 0, std::vector<std::uint8_t>{1}));
}

TEST_F(OpenCloseTest, ASecondOpeningOfOneFileIsRefused) {
    createHymnal1();
    DeclaredFile first(hymnal(1));
    ASSERT_EQ(OPEN(first.file), 0);
    EXPECT_EQ(OPEN(first.file), errFileAlreadyOpen);
    EXPECT_EQ(first.file.openState, openStateOpen);  // stays open
    DeclaredFile second(hymnal(1));
    EXPECT_EQ(OPEN(second.file), errFileAlreadyOpen);
    EXPECT_EQ(second.file.openState, 0);
    EXPECT_EQ(openFiles().size(), 2u);
}

TEST_F(OpenCloseTest, NamesAreFormedAndChecked) {
    const std::string cwd = folder.path();
    struct Case {
        std::string name;
        std::uint16_t code;
        std::string path;
    } cases[] = {
        {"HYMNS1", 0, cwd + "/HYMNS1.DAT"},
        {"HYMNS1.DAT   ", 0, cwd + "/HYMNS1.DAT"},
        {"SUB\\HYMNS1.DAT", 0, cwd + "/SUB/HYMNS1.DAT"},
        {"./SUB/../HYMNS1", 0, cwd + "/HYMNS1.DAT"},
        {"C:HYMNS1.DAT", 0, cwd + "/HYMNS1.DAT"},
        {"hymns1.dat", 0, cwd + "/hymns1.dat"},
        {"HYMNS1.K10", 0, cwd + "/HYMNS1.K10"},
        {"HYMNS1.K01", 66, ""}, {"hymns1.k01", 66, ""}, {"HYMNS1.I09", 66, ""},
        {"HYMNS1.MEM", 66, ""}, {"HYMNS1.LOG", 66, ""}, {"HYMNS1.T00", 66, ""}, {"HYMNS1.M00", 66, ""},
        {"TOOLONGNAME.DAT", 45, ""}, {"HYMNS 1.DAT", 45, ""}, {"HYMNS1.DATA", 45, ""},
        {"A*B.DAT", 45, ""}, {"", 45, ""}, {"SUB//HYMNS1.DAT", 45, ""},
    };
    for (const auto& c : cases) {
        const FormedName formed = formDataFileName(c.name);
        EXPECT_EQ(formed.code, c.code) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(formed.fullPath, c.path) << c.name;
        }
    }
}

TEST_F(OpenCloseTest, KeyFileExtensionsAreRefusedAsDataFiles) {
    DeclaredFile keyName(hymnalNamed("HYMNS1.K01"));
    EXPECT_EQ(CREATE(keyName.file), errInvalidFileExtension);
    const FatalReport report = fatalReportOf([&] { OPEN(keyName.file); });
    EXPECT_EQ(report.lines[1], "ERROR IN OPEN");
    EXPECT_EQ(report.lines[2], "ERROR CODE:66 INVALID FILE EXTENSION");
    DeclaredFile badName(hymnalNamed("BAD NAME.DAT"));
    EXPECT_EQ(OPEN(badName.file), errInvalidFilename);
    EXPECT_EQ(CREATE(badName.file), errInvalidFilename);
}

TEST_F(OpenCloseTest, CreateRefusesBesideATransactionLog) {
    writeWholeFile("HYMNS1.LOG", "");
    DeclaredFile hymns(hymnal(1));
    const FatalReport report = fatalReportOf([&] { CREATE(hymns.file); });
    EXPECT_EQ(report.lines[1], here("HYMNS1.LOG"));
    EXPECT_EQ(report.lines[2], "ERROR CODE:59 LOGOUT ALREADY ACTIVE");
    EXPECT_FALSE(platform::dosExists("HYMNS1.DAT"));
}

TEST_F(OpenCloseTest, CreateNeedsTheCreateAttribute) {
    FileDeclaration noCreate = hymnal(1);
    noCreate.attributes = attrReclaim;
    DeclaredFile hymns(noCreate);
    EXPECT_EQ(CREATE(hymns.file), errNoCreateAttribute);
    EXPECT_EQ(ERROR(), "NO CREATE ATTRIBUTE");
    EXPECT_FALSE(platform::dosExists("HYMNS1.DAT"));
}

TEST_F(OpenCloseTest, AnIncompatibleFileIsRefused) {
    createHymnal1();
    std::string bytes = readWholeFile("HYMNS1.DAT");
    bytes[2] = static_cast<char>(bytes[2] | attrIncompatible);
    writeWholeFile("HYMNS1.DAT", bytes);
    DeclaredFile hymns(hymnal(1));
    EXPECT_EQ(OPEN(hymns.file), errDataFileMismatch);
    EXPECT_EQ(ERROR(), "DATA FILE DOES NOT MATCH PROGRAM");
    EXPECT_EQ(hymns.file.openState, 0);
    EXPECT_EQ(openFiles().size(), 0u);
}

TEST_F(OpenCloseTest, AFileOfAnotherDeclarationEndsTheProgram) {
    createHymnal1();
    FileDeclaration longer = hymnal(1);
    longer.recordLength = 700;
    DeclaredFile hymns(longer);
    const FatalReport report = fatalReportOf([&] { OPEN(hymns.file); });
    EXPECT_EQ(report.lines[1], here("HYMNS1.DAT"));
    EXPECT_EQ(report.lines[2], "ERROR CODE:47 INVALID RECORD DECLARATION");
}

TEST_F(OpenCloseTest, DamagedDataFileHeadersEndTheProgramAndChangeNothing) {
    createHymnal1();
    const std::string good = readWholeFile("HYMNS1.DAT");
    std::string garbled = good;
    garbled[0] = 'X';
    for (const std::string& damaged : {good.substr(0, 50), garbled}) {
        writeWholeFile("HYMNS1.DAT", damaged);
        DeclaredFile hymns(hymnal(1));
        const FatalReport report = fatalReportOf([&] { OPEN(hymns.file); });
        EXPECT_EQ(report.lines[1], here("HYMNS1.DAT"));
        EXPECT_EQ(report.lines[2], "ERROR CODE:36 INVALID DATA FILE");
        EXPECT_EQ(readWholeFile("HYMNS1.DAT"), damaged);
        closeAll();
    }
}

TEST_F(OpenCloseTest, ImplicitOpeningFailuresAreFatal) {
    DeclaredFile hymns(hymnal(1));
    const FatalReport missing = fatalReportOf([&] { openFile(hymns.file, OpenKind::implicit, subject::get); });
    EXPECT_EQ(missing.lines[2], "ERROR CODE:2 FILE NOT FOUND");
    EXPECT_EQ(missing.lines[3], "DOS ERROR :0 ");
    EXPECT_EQ(hymns.file.openState, 0);

    DeclaredFile badName(hymnalNamed("BAD NAME"));
    const FatalReport invalid = fatalReportOf([&] { openFile(badName.file, OpenKind::implicit, subject::add); });
    EXPECT_EQ(invalid.lines[1], "ERROR IN ADD");
    EXPECT_EQ(invalid.lines[2], "ERROR CODE:45 INVALID FILENAME");
}

// Nobody can hold a lock mark while this program has the file to itself:
// it is stale, taken off the header, and the opening goes on at once.
TEST_F(OpenCloseTest, AStaleLockMarkIsTakenOff) {
    struct Case {
        std::size_t offset;
        std::uint8_t value;
    };
    for (const Case& lock : {Case{71, 7}, Case{2, 0xA1}}) {
        createHymnal1();
        std::string bytes = readWholeFile("HYMNS1.DAT");
        bytes[lock.offset] = static_cast<char>(lock.value);
        writeWholeFile("HYMNS1.DAT", bytes);
        DeclaredFile hymns(hymnal(1));
        EXPECT_EQ(OPEN(hymns.file), 0);
        CLOSE(hymns.file);
        const std::string after = readWholeFile("HYMNS1.DAT");
        EXPECT_EQ(after.substr(71, 4), std::string(4, '\0'));
        EXPECT_EQ(static_cast<std::uint8_t>(after[2]), 0xA0);
    }
}

TEST_F(OpenCloseTest, AHymnalCopiedInLowerCaseIsFound) {
    createHymnal1();
    rename("HYMNS1.DAT", "hymns1.dat");
    rename("HYMNS1.K01", "hymns1.k01");
    DeclaredFile hymns(hymnal(1));
    EXPECT_EQ(OPEN(hymns.file), 0);
    EXPECT_EQ(hymns.file.fullPath, here("hymns1.dat"));
    EXPECT_EQ(nameOfOpenFile(hymns.file.keys[0].handle, ""), here("hymns1.k01"));
    DeclaredFile again(hymnalNamed("Hymns1.Dat"));
    EXPECT_EQ(OPEN(again.file), errFileAlreadyOpen);
}

TEST_F(OpenCloseTest, AMemoFileIsCreatedAndChecked) {
    FileDeclaration withMemo = hymnal(1);
    withMemo.fileName = "NOTES.DAT";
    withMemo.attributes = attrCreate | attrMemo;
    withMemo.memoName = "NOTE";
    withMemo.memoLength = 500;
    {
        DeclaredFile notes(withMemo);
        ASSERT_EQ(CREATE(notes.file), 0);
        EXPECT_NE(notes.file.memoHandle, 0);
        EXPECT_EQ(openFiles().size(), 3u);
        CLOSE(notes.file);
    }
    EXPECT_EQ(readWholeFile("NOTES.MEM"), std::string("M3\0\0\0\0", 6));
    writeWholeFile("NOTES.MEM", "M2");
    DeclaredFile notes(withMemo);
    EXPECT_EQ(OPEN(notes.file), errInvalidMemoFile);
    EXPECT_EQ(openFiles().size(), 0u);
}

TEST_F(OpenCloseTest, NodesOutsideTheTreeEndTheProgram) {
    createHymnal1();
    DeclaredFile hymns(hymnal(1));
    ASSERT_EQ(OPEN(hymns.file), 0);
    KeyState& key = hymns.file.keys[0];
    KeyNode node;
    for (const std::uint32_t number : {0u, 2u}) {
        const FatalReport get = fatalReportOf([&] { GETNODE(key, node, number); });
        EXPECT_EQ(get.lines[1], here("HYMNS1.K01"));
        EXPECT_EQ(get.lines[2], "ERROR CODE:38 INVALID KEY FILE");
    }
    const std::string before = readWholeFile("HYMNS1.K01");
    KeyState unregistered = key;
    unregistered.handle = 999;
    const FatalReport put = fatalReportOf([&] { PUTNODE(unregistered, node, 2); });
    EXPECT_EQ(put.lines[1], "ERROR IN PUTNODE");
    EXPECT_EQ(readWholeFile("HYMNS1.K01"), before);
}

TEST_F(OpenCloseTest, TheRootIsHeldInMemoryAndWrittenThrough) {
    createHymnal1();
    DeclaredFile hymns(hymnal(1));
    ASSERT_EQ(OPEN(hymns.file), 0);
    KeyState& key = hymns.file.keys[0];
    KeyNode node;
    node.setCount(1);
    node.setPointer(0, key.entrySize(), 42);
    PUTNODE(key, node, 1);
    EXPECT_EQ(key.rootBuffer.pointer(0, key.entrySize()), 42u);
    EXPECT_EQ(readWholeFile("HYMNS1.K01")[512 + 13], 42);
    key.header.entries = 1;
    key.header.firstRecord = key.header.lastRecord = 42;
    WRITEKEYHDR(key);
    const std::string header = readWholeFile("HYMNS1.K01").substr(0, 35);
    EXPECT_EQ(header[4], 1);
    EXPECT_EQ(header[16], 42);
    EXPECT_EQ(header[20], 42);
    KeyNode read;
    GETNODE(key, read, 1);
    EXPECT_EQ(read.bytes, node.bytes);
}

TEST_F(OpenCloseTest, ASecondProcessCannotOpenAHymnalThatIsOpenForWriting) {
    createHymnal1();
    DeclaredFile hymns(hymnal(1));
    ASSERT_EQ(OPEN(hymns.file), 0);
    const pid_t child = fork();
    if (child == 0) {
        resetOpenFiles();
        DeclaredFile other(hymnal(1));
        const std::uint16_t code = OPEN(other.file);
        const auto& dos = platform::dosErrorState();
        const FatalReport report = buildFatalReport(here("HYMNS1.DAT"), code);
        const bool sharingShown = report.lines[3] == "DOS ERROR :32 SHARING VIOLATION";
        _exit(code == errAccessDenied && dos.extendedError == 32 && sharingShown && other.file.openState == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace cantidex::files
