// The recording of disk changes: every call that changes the disk adds
// one change, in order, named by path; reads, lengths, opens and calls that
// fail add nothing, and nothing is kept while the recording is off.

#include "platform/write_recording.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos_files.h"
#include "platform/fault_plan.h"
#include "support/clean_state.h"
#include "support/scratch_folder.h"

namespace cantidex::platform {
namespace {

using cantidex::testing::ScratchFolder;

// The tests make real file calls in a scratch folder and compare the recording, turned into text
// lines, with the list they expect. A missing, extra or misplaced change then shows up as a line
// in the failure message.
class WriteRecordingTest : public cantidex::testing::CleanStateTest {
protected:
    ScratchFolder folder;

    static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

    // The recording as lines, so that a difference reads plainly.
    std::vector<std::string> recorded() const {
        std::vector<std::string> lines;
        const auto name = [this](const std::string& path) {
            // The search at position 0 only asks whether the path starts with the folder, and the
            // extra 1 drops the slash. A path outside the folder is kept whole and marked, so it
            // cannot match an expected line.
            return path.rfind(folder.path() + "/", 0) == 0 ? path.substr(folder.path().size() + 1) : "elsewhere:" + path;
        };
        for (const DiskChange& change : recordedDiskChanges()) {
            switch (change.kind) {
                case DiskChangeKind::create: lines.push_back("create " + name(change.path)); break;
                case DiskChangeKind::write:
                    lines.push_back("write " + name(change.path) + " " + std::to_string(change.offset) + " " +
                                    std::string(change.bytes.begin(), change.bytes.end()));
                    break;
                case DiskChangeKind::setLength:
                    // The offset field holds the new length here, while for a write it is the
                    // position of the first byte.
                    lines.push_back("length " + name(change.path) + " " + std::to_string(change.offset));
                    break;
                case DiskChangeKind::commit: lines.push_back("commit " + name(change.path)); break;
                case DiskChangeKind::remove: lines.push_back("delete " + name(change.path)); break;
                // The only kind whose target is read: path is the old name and target the new one.
                case DiskChangeKind::rename: lines.push_back("rename " + name(change.path) + " " + name(change.target)); break;
                case DiskChangeKind::commitFolder: lines.push_back("commit folder " + name(change.path)); break;
            }
        }
        return lines;
    }
};

TEST_F(WriteRecordingTest, EveryChangeToTheDiskIsRecordedInOrderByPath) {
    startWriteRecording();
    const auto a = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(dosWriteAt(*a, 0, bytes("HELLO")));
    // Overlaps the first write, leaving HExyO in the file. The recording keeps both writes as they
    // were made and does not merge them.
    ASSERT_TRUE(dosWriteAt(*a, 2, bytes("xy")));
    std::vector<std::uint8_t> buffer(3);
    ASSERT_TRUE(dosReadAt(*a, 0, buffer));
    ASSERT_TRUE(dosFileLength(*a));
    // Longer than the five bytes written, so the file grows, yet no write is recorded for the
    // added part.
    ASSERT_TRUE(dosSetLength(*a, 9));
    ASSERT_TRUE(dosCommit(*a));
    ASSERT_TRUE(dosClose(*a));
    // The handle number comes back for another file: the path tells them apart.
    const auto b = dosCreate(folder.file("B.TMP"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(dosWriteAt(*b, 0, bytes("new")));
    ASSERT_TRUE(dosCommit(*b));
    ASSERT_TRUE(dosClose(*b));
    // A.DAT already exists and is replaced, which gives one rename and no separate delete.
    ASSERT_TRUE(dosRename(folder.file("B.TMP"), folder.file("A.DAT")));
    // Takes the path of a file, and the recorded change carries that same path.
    ASSERT_TRUE(dosCommitFolder(folder.file("A.DAT")));
    const auto again = dosOpen(folder.file("A.DAT"), OpenAccess::readWrite);  // an open changes nothing
    ASSERT_TRUE(again);
    ASSERT_TRUE(dosClose(*again));
    ASSERT_TRUE(dosExists(folder.file("A.DAT")));
    ASSERT_TRUE(dosDelete(folder.file("A.DAT")));
    stopWriteRecording();

    // Eleven changes; the read, the length query, the open, the existence check and the closes
    // leave no line.
    EXPECT_EQ(recorded(), (std::vector<std::string>{
                              "create A.DAT", "write A.DAT 0 HELLO", "write A.DAT 2 xy", "length A.DAT 9", "commit A.DAT",
                              "create B.TMP", "write B.TMP 0 new", "commit B.TMP", "rename B.TMP A.DAT",
                              "commit folder A.DAT", "delete A.DAT"}));
}

TEST_F(WriteRecordingTest, NothingIsKeptWhileOffAndStoppingKeepsWhatWasRecorded) {
    const auto a = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(dosWriteAt(*a, 0, bytes("before")));
    EXPECT_FALSE(writeRecordingOn());
    EXPECT_EQ(recordedDiskChangeCount(), 0u);

    startWriteRecording();
    EXPECT_TRUE(writeRecordingOn());
    // Offset 6 follows the six bytes of "before", and 12 follows "during". Of the three writes
    // only this one falls between start and stop.
    ASSERT_TRUE(dosWriteAt(*a, 6, bytes("during")));
    stopWriteRecording();
    ASSERT_TRUE(dosWriteAt(*a, 12, bytes("after")));
    ASSERT_TRUE(dosClose(*a));
    EXPECT_EQ(recorded(), std::vector<std::string>{"write A.DAT 6 during"});

    // Starting again begins a new recording.
    startWriteRecording();
    EXPECT_EQ(recordedDiskChangeCount(), 0u);
}

TEST_F(WriteRecordingTest, AFailedCallRecordsNothingAndAWriteCutShortRecordsWhatItTransferred) {
    // Created before the recording starts, so no create line is expected at the end.
    const auto a = dosCreate(folder.file("A.DAT"));
    ASSERT_TRUE(a);
    startWriteRecording();
    // Three of the seven bytes reach the file before the error. The call fails, but the disk has
    // changed, so ABC is recorded.
    planFault({.call = FileCall::write, .posixErrno = ENOSPC, .transferBefore = 3});
    EXPECT_FALSE(dosWriteAt(*a, 0, bytes("ABCDEFG")));
    // No bytes are transferred before this error, so the write leaves no trace in the recording.
    planFault({.call = FileCall::write, .posixErrno = EIO});
    EXPECT_FALSE(dosWriteAt(*a, 3, bytes("lost")));
    planFault({.call = FileCall::commit, .posixErrno = EIO});
    EXPECT_FALSE(dosCommit(*a));
    // These three need no planned fault: the file, and for the create the folder NO, do not exist.
    EXPECT_FALSE(dosDelete(folder.file("MISSING.DAT")));
    EXPECT_FALSE(dosRename(folder.file("MISSING.DAT"), folder.file("B.DAT")));
    EXPECT_FALSE(dosCreate(folder.file("NO/SUCH.DAT")));
    ASSERT_TRUE(dosClose(*a));
    stopWriteRecording();
    EXPECT_EQ(recorded(), std::vector<std::string>{"write A.DAT 0 ABC"});
}

}  // namespace
}  // namespace cantidex::platform
