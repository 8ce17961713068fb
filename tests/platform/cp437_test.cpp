#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace cantidex::platform {
namespace {

TEST(Utf8TextToCp437, NamesComeToTheScreenAsCodePage437) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string cp437;
    };
    const Case cases[] = {
        {"plain ASCII as it is", "/home/ann/hymnals", "/home/ann/hymnals"},
        {"accented letters and box lines", "/srv/caf\xC3\xA9/\xE2\x95\x94", "/srv/caf\x82/\xC9"},
        {"a character the set lacks", "/tmp/\xE2\x82\xAC", "/tmp/?"},
        {"bytes that are not UTF-8", "a\xFF" "b\xC3", "a?b?"},
        {"an overlong form", "\xC0\xAF", "??"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8TextToCp437(c.utf8), c.cp437) << c.what;
    EXPECT_EQ(utf8TextToCp437("\xE2\x82\xAC", '#'), "#");
}

}  // namespace
}  // namespace cantidex::platform
