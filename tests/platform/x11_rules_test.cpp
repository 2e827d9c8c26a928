// The X11 backend's pure rules: the UI scale, the placement, the refresh rate
// and the XSETTINGS reader, as tables of cases.
#include "platform/linux/x11_internal.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "tests/platform/xsettings_blob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform::linux_ {
namespace {

using xsettings_blob::Blob;

TEST(X11Rules, Scale) {
    struct Case {
        const char* env;
        double dpi;
        float want;
    };
    const Case cases[] = {
        {.env = nullptr, .dpi = 144, .want = 1.5f}, {.env = nullptr, .dpi = 30, .want = 0.5f},
        {.env = nullptr, .dpi = 500, .want = 4.0f}, {.env = nullptr, .dpi = 0, .want = 1.0f},
        {.env = "2", .dpi = 96, .want = 2.0f},      {.env = "0", .dpi = 144, .want = 1.5f},
        {.env = "abc", .dpi = 144, .want = 1.5f},   {.env = "-1", .dpi = 0, .want = 1.0f},
        {.env = "inf", .dpi = 96, .want = 1.0f},    {.env = "nan", .dpi = 96, .want = 1.0f},
        {.env = "1e30", .dpi = 96, .want = 4.0f},   {.env = "0.1", .dpi = 96, .want = 0.5f},
        {.env = "1.25", .dpi = 0, .want = 1.25f},   {.env = "2x", .dpi = 96, .want = 1.0f},
        {.env = "", .dpi = 120, .want = 1.25f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x11Scale(c.env, c.dpi), c.want) << (c.env ? c.env : "(unset)") << " " << c.dpi;
    EXPECT_EQ(parseDpi("144"), 144);
    EXPECT_EQ(parseDpi("96.5"), 96.5);
    EXPECT_EQ(parseDpi("lots"), 0);
    EXPECT_EQ(parseDpi("inf"), 0);
    EXPECT_EQ(parseDpi(nullptr), 0);
}

// The size is multiplied by the scale, cut to the monitor and centred in it. At scale 2, 1100x700
// becomes 2200x1400 and is cut to 1920x1080; at scale 1 the left edge is 1920 + (1920 - 1100) / 2
// = 2330 and the top (1080 - 700) / 2 = 190.
TEST(X11Rules, Placement) {
    Area monitor{1920, 0, 1920, 1080};
    EXPECT_EQ(placeWindow(monitor, 1100, 700, 2.0f), (Area{1920, 0, 1920, 1080}));
    EXPECT_EQ(placeWindow(monitor, 1100, 700, 1.0f), (Area{2330, 190, 1100, 700}));
    EXPECT_EQ(placeWindow(Area{0, 0, 1001, 801}, 1000, 800, 1.0f), (Area{0, 0, 1000, 800}));
    EXPECT_EQ(placeWindow(Area{0, 0, 800, 600}, 101, 101, 1.5f), (Area{324, 224, 152, 152}));
    // 2000000000 * 4 does not fit in 32 bits, so the cut to the monitor has to hold for products
    // of that size too.
    EXPECT_EQ(placeWindow(Area{0, 0, 800, 600}, 2000000000, 600, 4.0f), (Area{0, 0, 800, 600}));
}

// No host and the host "unix" both mean a local display with an empty host; a screen suffix such
// as ".1" is accepted and dropped.
TEST(X11Rules, DisplayNames) {
    struct Row {
        const char* name;
        bool parsed;
        DisplayAddress address;
    } rows[] = {
        {":0", true, {true, "", 0}},
        {":12.1", true, {true, "", 12}},
        {"unix:3", true, {true, "", 3}},
        {"127.0.0.1:150", true, {false, "127.0.0.1", 150}},
        {"somehost:2.0", true, {false, "somehost", 2}},
        {nullptr, false, {}},
        {"", false, {}},
        {"0", false, {}},
        {":", false, {}},
        {":x", false, {}},
        {":1x", false, {}},
        {"tcp/host:1", false, {}},
        {"/tmp/launch-abc/org.xquartz:0", false, {}},
        {"host::0", false, {}},
        {"[::1]:0", false, {}},
        {":99999999999", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name ? row.name : "(null)");
        // Starting from a host and number that match no row shows up a parser that leaves them
        // unset.
        DisplayAddress got{false, "unchanged", -1};
        EXPECT_EQ(parseDisplayName(row.name, got), row.parsed);
        if (row.parsed) {
            EXPECT_EQ(got, row.address);
        }
    }
}

// The rate is the pixel clock over the total pixels of a frame: 148500000 / (2200 * 1125) = 60. A
// zero total or clock falls back to 60.
TEST(X11Rules, RefreshRate) {
    EXPECT_FLOAT_EQ(refreshRateOf(148500000, 2200, 1125), 60.0f);
    EXPECT_NEAR(refreshRateOf(297000000, 2200, 1125), 120.0f, 1e-3);
    EXPECT_EQ(refreshRateOf(148500000, 0, 1125), 60.0f);
    EXPECT_EQ(refreshRateOf(1, 1, 1), 60.0f);  // not above 1 Hz
    EXPECT_EQ(refreshRateOf(0, 2200, 1125), 60.0f);
}

// The parameter is the byte order of the blob, true for most significant byte first, so the cases
// run in both orders.
class XSettingsTest : public ::testing::TestWithParam<bool> {
protected:
    // The settings land in the shared `input`, so what one test applied must not reach the next.
    void SetUp() override {
        resetWindowStateForTests();
        input.dirty = false;
    }
    void apply(const std::vector<std::uint8_t>& bytes) {
        applyXSettings(bytes.data(), bytes.size());
    }
    bool big() const { return GetParam(); }
};

// The colour entry has to be stepped over by its own length for the double-click time after it to
// be read. Times arrive in milliseconds (250 becomes 0.25 s), reduced motion is the inverse of the
// animation switch, and the dark match ignores case.
TEST_P(XSettingsTest, ReadsTheThreeSettings) {
    apply(Blob(big())
              .integer("Gtk/EnableAnimations", 0)
              .colour("Gtk/Color")
              .integer("Net/DoubleClickTime", 250)
              .string("Net/ThemeName", "Adwaita")
              .bytes());
    EXPECT_TRUE(input.reduceMotion);
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.25f);
    EXPECT_FALSE(input.preferDark);
    EXPECT_TRUE(input.dirty);
    apply(Blob(big())
              .string("Net/ThemeName", "Yaru-DARK")
              .integer("Gtk/EnableAnimations", 1)
              .integer("Net/DoubleClickTime", 0)
              .bytes());
    EXPECT_TRUE(input.preferDark);
    EXPECT_FALSE(input.reduceMotion);
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.25f);  // 0 is ignored
}

TEST_P(XSettingsTest, EmptyThemeNameKeepsPreference) {
    input.preferDark = true;
    apply(Blob(big()).string("Net/ThemeName", "").bytes());
    EXPECT_TRUE(input.preferDark);
}

TEST_P(XSettingsTest, CutInsideTheThirdNameAppliesTwoWithoutDirty) {
    std::vector<std::uint8_t> bytes = Blob(big())
                                          .integer("Net/DoubleClickTime", 300)
                                          .integer("Gtk/EnableAnimations", 0)
                                          .integer("Net/SomethingLonger", 5)
                                          .bytes();
    // The third entry ends in a 20-byte padded name, a 4-byte serial and a 4-byte value, so
    // dropping 16 bytes leaves 12 of the name.
    bytes.resize(bytes.size() - 16);  // inside the third name
    apply(bytes);
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.3f);
    EXPECT_TRUE(input.reduceMotion);
    EXPECT_FALSE(input.dirty);
}

// The count promises three settings but the data stops exactly after an entry, which is taken as a
// normal end.
TEST_P(XSettingsTest, EndAfterTheSecondOfThreeIsDirty) {
    apply(Blob(big())
              .integer("Net/DoubleClickTime", 300)
              .integer("Gtk/EnableAnimations", 0)
              .count(3)
              .bytes());
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.3f);
    EXPECT_TRUE(input.reduceMotion);
    EXPECT_TRUE(input.dirty);
}

struct BadBlob {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool dirty;
};

// Data that ends at an entry boundary sets the flag even if the count is wrong; ending inside the
// header or an entry, or meeting a type of unknown length, does not.
TEST_P(XSettingsTest, MalformedBlobs) {
    auto string = Blob(big()).string("Net/ThemeName", "dark-theme").bytes();
    auto cutString = string;
    cutString.resize(cutString.size() - 4);  // the text runs past the end
    auto hugeText = Blob(big()).string("Net/ThemeName", "x").bytes();
    // The length word starts at 36: 12 bytes of header, 4 of type and name length, 16 of padded
    // name and 4 of serial. Its high byte comes first in big order, at 36, and last in little
    // order, at 39.
    hugeText[big() ? 36 : 39] = 0xFF;  // the text length word's high byte
    const BadBlob cases[] = {
        {.what = "short", .bytes = {0, 0, 0, 0, 1, 0, 0, 0}, .dirty = false},
        {.what = "header only", .bytes = Blob(big()).bytes(), .dirty = true},
        {.what = "no settings",
         .bytes = Blob(big()).count(0).integer("Net/DoubleClickTime", 9).bytes(),
         .dirty = true},
        {.what = "huge count",
         .bytes = Blob(big()).integer("Net/DoubleClickTime", 900).count(0xFFFFFFFF).bytes(),
         .dirty = true},
        {.what = "cut string", .bytes = cutString, .dirty = false},
        {.what = "huge text length", .bytes = hugeText, .dirty = false},
        {.what = "unknown type",
         .bytes = Blob(big()).unknownType("X").integer("Net/DoubleClickTime", 900).bytes(),
         .dirty = false},
    };
    for (const BadBlob& c : cases) {
        resetWindowStateForTests();
        input.dirty = false;
        apply(c.bytes);
        EXPECT_EQ(input.dirty, c.dirty) << c.what;
        EXPECT_TRUE(input.preferDark) << c.what;
    }
}

TEST_P(XSettingsTest, WrongByteOrderMarkReadsLittleEndian) {
    // Any first byte but 1 means least significant first.
    auto bytes = Blob(false).integer("Net/DoubleClickTime", 400).bytes();
    bytes[0] = big() ? 0x42 : 0;
    apply(bytes);
    EXPECT_FLOAT_EQ(input.doubleClickTime, 0.4f);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, XSettingsTest, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "MSBFirst" : "LSBFirst"; });

}  // namespace
}  // namespace platform::linux_
