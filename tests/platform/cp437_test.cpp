#include "platform/cp437.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "platform/utf8.h"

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

// Every one of the 256 characters of code page 437 to Unicode and UTF-8 and
// back: the screen shows each as its own glyph, and typed or imported text
// comes back as the byte it was.

// Byte 0x00 shows as a blank, so it comes back as the blank; every other
// byte comes back as itself.
std::uint8_t byteBack(std::uint8_t byte) { return byte == 0 ? ' ' : byte; }

TEST(Cp437RoundTrip, EveryByteComesBackFromItsCodePoint) {
    std::set<char32_t> codePoints;
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const char32_t codePoint = cp437ToUnicode(byte);
        EXPECT_EQ(unicodeToCp437(codePoint), byteBack(byte)) << value;
        if (byte != 0) {
            EXPECT_TRUE(codePoints.insert(codePoint).second) << value << " shares its code point";
        }
    }
    EXPECT_EQ(codePoints.size(), 255u);
    EXPECT_EQ(unicodeToCp437(U'\0'), std::nullopt);
}

TEST(Cp437RoundTrip, EveryByteComesBackFromItsUtf8) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        const std::string_view utf8 = cp437ToUtf8(byte);
        // The bytes are one whole UTF-8 character, the byte's code point.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
        ASSERT_FALSE(bytes.empty()) << value;
        const Utf8 decoded = decodeUtf8(bytes, 0);
        EXPECT_EQ(decoded.kind, Utf8::Kind::complete) << value;
        EXPECT_EQ(decoded.length, utf8.size()) << value;
        EXPECT_EQ(decoded.codePoint, cp437ToUnicode(byte)) << value;
        EXPECT_EQ(utf8TextToCp437(utf8), std::string(1, static_cast<char>(byteBack(byte)))) << value;
    }
}

TEST(Cp437RoundTrip, AWholeTextOfEveryByteComesBackAsItWas) {
    std::string text;
    for (int value = 1; value < 256; ++value) text.push_back(static_cast<char>(value));
    const std::string utf8 = cp437TextToUtf8(text);
    EXPECT_EQ(utf8TextToCp437(utf8, '#'), text);
    EXPECT_EQ(cp437TextToUtf8(std::string(1, '\0')), " ");
}

TEST(Cp437RoundTrip, BetaAndTheOhmSignTypedAreTheGlyphsForThem) {
    EXPECT_EQ(unicodeToCp437(U'\u03B2'), 0xE1);
    EXPECT_EQ(unicodeToCp437(U'\u2126'), 0xEA);
}

// The printable half of the set, as the C library's own table of it has
// it (its 0x01-0x1F and 0x7F are control characters, not the glyphs).
TEST(Cp437RoundTrip, ThePrintableCharactersAreThoseOfTheCLibrarysTable) {
    const iconv_t convert = iconv_open("UTF-8", "CP437");
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP437 table";
    for (int value = 0x20; value < 256; ++value) {
        if (value == 0x7F) continue;
        char in = static_cast<char>(value);
        std::array<char, 8> out{};
        char* inAt = &in;
        char* outAt = out.data();
        std::size_t inLeft = 1;
        std::size_t outLeft = out.size();
        ASSERT_NE(iconv(convert, &inAt, &inLeft, &outAt, &outLeft), static_cast<std::size_t>(-1)) << value;
        EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(outAt - out.data())),
                  cp437ToUtf8(static_cast<std::uint8_t>(value)))
            << value;
    }
    iconv_close(convert);
}

}  // namespace
}  // namespace cantidex::platform
