#include "platform/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace cantidex::platform {
namespace {

struct ErrnoCase {
    int posixErrno;
    std::uint16_t dosError;
    std::uint16_t extendedError;
};

TEST(ErrnoTranslation, MapsEachErrnoToItsOperatingSystemNumbers) {
    const ErrnoCase cases[] = {
        {ENOENT, 2, 2},    {ENOTDIR, 3, 3},   {ENAMETOOLONG, 3, 3}, {ELOOP, 3, 3},   {EMFILE, 4, 4},
        {ENFILE, 4, 4},    {EACCES, 5, 5},    {EPERM, 5, 5},        {EISDIR, 5, 5},  {EAGAIN, 5, 32},
        {ENOSPC, 5, 39},   {EROFS, 5, 19},    {EIO, 14, 31},        {EBADF, 6, 6},   {ENOMEM, 8, 8},
        {EINVAL, 1, 1},    {EXDEV, 17, 17},   {ENODEV, 15, 15},     {EEXIST, 5, 80},
        {errnoNotRegularFile, 5, extNotRegularFile},
    };
    for (const auto& expected : cases) {
        const auto row = translateErrno(expected.posixErrno);
        EXPECT_EQ(row.dosError, expected.dosError) << "errno " << expected.posixErrno;
        EXPECT_EQ(row.extendedError, expected.extendedError) << "errno " << expected.posixErrno;
    }
}

TEST(ErrnoTranslation, OnlyNoSuchFileBecomesFileNotFound) {
    // A 2 makes the program create a hymnal anew, so nothing else may give it.
    for (int value = 1; value < 200; ++value) {
        if (value == ENOENT) continue;
        EXPECT_NE(translateErrno(value).dosError, dosFileNotFound) << "errno " << value;
    }
    EXPECT_EQ(translateErrno(ENOENT).dosError, dosFileNotFound);
}

TEST(ErrnoTranslation, DiskErrorsAUserCanFixAreMarkedForRetry) {
    EXPECT_EQ(translateErrno(EROFS).errorClass, ErrorClass::userFixable);
    EXPECT_EQ(translateErrno(EIO).errorClass, ErrorClass::userFixable);
    EXPECT_EQ(translateErrno(ENOENT).errorClass, ErrorClass::final);
}

TEST(ErrnoTranslation, SettingFromErrnoFillsTheErrorState) {
    setDosErrorFromErrno(EAGAIN);
    EXPECT_EQ(dosErrorState().dosError, 5);
    EXPECT_EQ(dosErrorState().extendedError, 32);
    resetDosErrorState();
    EXPECT_EQ(dosErrorState().dosError, 0);
    EXPECT_EQ(dosErrorState().extendedError, 0);
}

}  // namespace
}  // namespace cantidex::platform
