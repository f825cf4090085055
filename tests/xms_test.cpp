// The extended-memory block store, its driver and its two messages.
#include <memory>
#include <algorithm>

#include "machine_fixture.h"
#include "startup/xms_reports.h"

namespace {

using platform::XmsDriver;

class XmsTest : public MachineTest {
protected:
    // The i / 256 term shifts each run of 256 bytes by one. Without it the page would repeat every
    // 256 bytes, since 31 * 256 is a multiple of 256, and data copied to the wrong row would go
    // unnoticed. Two seeds below 256 that differ give pages that differ in every byte.
    std::unique_ptr<Page> Pattern(unsigned seed) {
        auto page = std::make_unique<Page>();
        for (int i = 0; i < 65536; ++i) page->bytes[i] = static_cast<std::uint8_t>(i * 31 + seed + i / 256);
        return page;
    }
};

// A missing driver is reported through the return values alone: handle 0 or false, with XmsError
// left at 0. Callers therefore cannot use the error code to find out whether a call worked.
TEST_F(XmsTest, WithoutADriverEveryCallFailsWithoutAnErrorCode) {
    parts.xms = nullptr;
    Reinstall();
    EXPECT_FALSE(DetectXms());
    EXPECT_EQ(XmsEntry, nullptr);
    EXPECT_EQ(AllocXms(65), 0);
    EXPECT_EQ(XmsError, 0);
    EXPECT_FALSE(FreeXms(0));
    EXPECT_EQ(XmsError, 0);
    Page page{};
    EXPECT_FALSE(CopyToXms(&page, 64000, 1, 0));
    EXPECT_FALSE(CopyFromXms(1, 0, 64000, &page));
    EXPECT_EQ(XmsError, 0);

    // Detection is tried again on every call until a driver turns up.
    parts.xms = &xmsDriver;
    Reinstall();
    // No DetectXms call comes before this one, so the allocation itself has to find the driver and
    // set XmsEntry.
    EXPECT_NE(AllocXms(65), 0);
    EXPECT_EQ(XmsEntry, &xmsDriver);
}

// Handle 0 in a move stands for ordinary memory, so a store has it as source and a fetch as
// destination. The two copy functions take their arguments in different orders: length before
// handle and offset when storing, after them when fetching.
TEST_F(XmsTest, StoresAFullBlockAndFetchesAFrame) {
    const std::uint16_t handle = AllocXms(65);
    ASSERT_NE(handle, 0);
    auto stored = Pattern(1);
    ASSERT_TRUE(CopyToXms(stored.get(), 65536, handle, 0));
    EXPECT_EQ(XmsMove.length, 65536u);
    EXPECT_EQ(XmsMove.sourceHandle, 0);
    EXPECT_EQ(XmsMove.destHandle, handle);
    EXPECT_EQ(XmsMove.destOffset, 0u);

    // Seed 2 differs from the stored page at every byte, so the checks below show both that 64000
    // bytes arrived and that the 1536 after them were not touched.
    auto fetched = Pattern(2);
    const auto before = fetched->bytes;
    ASSERT_TRUE(CopyFromXms(handle, 0, 64000, fetched.get()));
    EXPECT_EQ(XmsMove.sourceHandle, handle);
    EXPECT_EQ(XmsMove.destHandle, 0);
    EXPECT_TRUE(std::equal(fetched->bytes.begin(), fetched->bytes.begin() + 64000, stored->bytes.begin()));
    EXPECT_TRUE(std::equal(fetched->bytes.begin() + 64000, fetched->bytes.end(), before.begin() + 64000));

    ASSERT_TRUE(CopyFromXms(handle, 0, 65536, fetched.get()));
    EXPECT_EQ(fetched->bytes, stored->bytes);
    EXPECT_EQ(XmsError, 0);
}

TEST_F(XmsTest, BlocksKeepTheirOwnContents) {
    std::uint16_t handles[12];
    for (auto& h : handles) h = AllocXms(65);
    // All twelve blocks are written before the first is read back; checking each one straight
    // after its store would miss a later block overwriting an earlier one.
    for (unsigned k = 0; k < 12; ++k) ASSERT_TRUE(CopyToXms(Pattern(k).get(), 65536, handles[k], 0));
    Page page;
    for (unsigned k = 0; k < 12; ++k) {
        ASSERT_TRUE(CopyFromXms(handles[k], 0, 65536, &page));
        EXPECT_EQ(page.bytes, Pattern(k)->bytes) << "block " << k + 1;
    }
    for (auto h : handles) EXPECT_TRUE(FreeXms(h));
    // A newly made driver gives the free amount to compare with, so the test needs no figure for
    // the default capacity.
    EXPECT_EQ(xmsDriver.FreeKb(), XmsDriver().FreeKb());
}

// With a driver present, freeing handle 0 reaches an error code, the same one as a second free.
// The copy functions treat handle 0 differently and fail with XmsError at 0.
TEST_F(XmsTest, SecondFreeOfAHandleIsInvalidHandle) {
    const std::uint16_t handle = AllocXms(65);
    EXPECT_TRUE(FreeXms(handle));
    EXPECT_FALSE(FreeXms(handle));
    EXPECT_EQ(XmsError, platform::XmsInvalidHandle);
    EXPECT_FALSE(FreeXms(0));
    EXPECT_EQ(XmsError, 0xA2);
}

// Each driver has room for exactly one block of 65 KB: the first has 35 KB left after it, the
// second has memory to spare but no further handle.
TEST_F(XmsTest, RefusedAllocationGivesHandle0WhichNeverReachesTheDriver) {
    struct Case {
        std::uint32_t capacityKb;
        int handles;
        std::uint8_t code;
    } cases[] = {{100, 32, platform::XmsOutOfMemory}, {1000, 1, platform::XmsOutOfHandles}};
    for (const Case& c : cases) {
        XmsDriver small(c.capacityKb, c.handles);
        parts.xms = &small;
        Reinstall();
        ResetXmsStore();
        EXPECT_NE(AllocXms(65), 0);
        EXPECT_EQ(AllocXms(65), 0);
        EXPECT_EQ(XmsError, c.code);

        // The call count is taken after the refused allocation, so an unchanged count shows that
        // both copies stopped before the driver. They also reset XmsError, which still held the
        // allocation's code.
        const int calls = small.Calls();
        auto page = Pattern(3);
        const auto before = page->bytes;
        EXPECT_FALSE(CopyToXms(page.get(), 64000, 0, 0));
        EXPECT_FALSE(CopyFromXms(0, 0, 64000, page.get()));
        EXPECT_EQ(small.Calls(), calls);
        EXPECT_EQ(XmsError, 0);
        EXPECT_EQ(page->bytes, before);
    }
}

// The block ends at 66560. A store of 65536 bytes at 1026 would end at 66562, two bytes too far,
// while the same length at 1024 fits exactly. Which side is blamed depends on the direction: the
// block is the destination of a store and the source of a fetch.
TEST_F(XmsTest, DriverRefusesBadMoves) {
    const std::uint16_t handle = AllocXms(65);  // 66560 bytes
    Page page{};
    struct Case {
        const char* what;
        bool store;
        std::uint16_t handle;
        std::uint32_t offset, length;
        std::uint8_t code;
    } cases[] = {
        {"odd length", true, handle, 0, 63999, platform::XmsInvalidLength},
        {"store past the end", true, handle, 1026, 65536, platform::XmsInvalidDestOffset},
        {"fetch past the end", false, handle, 2048, 65536, platform::XmsInvalidSourceOffset},
        {"store to no block", true, 0x4321, 0, 64000, platform::XmsInvalidDestHandle},
        {"fetch from no block", false, 0x4321, 0, 64000, platform::XmsInvalidSourceHandle},
    };
    for (const Case& c : cases) {
        const bool ok = c.store ? CopyToXms(&page, c.length, c.handle, c.offset)
                                : CopyFromXms(c.handle, c.offset, c.length, &page);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(XmsError, c.code) << c.what;
    }
    EXPECT_TRUE(CopyToXms(&page, 65536, handle, 1024));  // the last byte of the block
    EXPECT_EQ(XmsError, 0);
}

TEST_F(XmsTest, ErrorIsClearedByTheNextSuccess) {
    const std::uint16_t handle = AllocXms(65);
    EXPECT_FALSE(FreeXms(0x777));
    EXPECT_NE(XmsError, 0);
    Page page{};
    EXPECT_TRUE(CopyToXms(&page, 64000, handle, 0));
    EXPECT_EQ(XmsError, 0);
    // The error is raised a second time so that the allocation below has something to clear; the
    // copy had already set it back to 0.
    EXPECT_FALSE(FreeXms(0x777));
    EXPECT_NE(AllocXms(1), 0);
    EXPECT_EQ(XmsError, 0);
}

TEST_F(XmsTest, FailedFetchLeavesTheTarget) {
    const std::uint16_t handle = AllocXms(65);
    FreeXms(handle);
    auto page = Pattern(9);
    const auto before = page->bytes;
    EXPECT_FALSE(CopyFromXms(handle, 0, 64000, page.get()));
    EXPECT_EQ(page->bytes, before);
}

// Graphics mode and the progress line are set up first so that the switch to text and the cleared
// screen can be seen: the message must stand in row 1, where the old line would otherwise remain.
// The exit code is 0 even though the program stops here.
TEST_F(XmsTest, FatalMessageInTextModeEndsWithCode0) {
    SetGraphicsMode();
    platform::WriteLn("zingos inflation [o.........]");
    EXPECT_EQ(HaltCode(XmsFatal), 0);
    EXPECT_EQ(display.Mode(), platform::VideoMode::Text);
    EXPECT_EQ(platform::TheConsole().Row(1), "Yo XmS isn't feeling very well (ai ai ai)");
    EXPECT_EQ(platform::TheConsole().Row(2), "...");
    EXPECT_EQ(platform::TheConsole().Row(3), "");
    EXPECT_EQ(platform::WhereY(), 3);
}

// The cursor ends at column 1 of row 13, so each warning finishes its own line and a run of failed
// frees does not overwrite or join messages.
TEST_F(XmsTest, FreeWarningIsOneLineAndReturns) {
    parts.xms = nullptr;
    Reinstall();
    for (int k = 0; k < 12; ++k)
        if (!FreeXms(0)) XmsFreeWarning();
    for (int row = 1; row <= 12; ++row) EXPECT_EQ(platform::TheConsole().Row(row), "Yo XmS is out of BaLaNcE!!!");
    EXPECT_EQ(platform::WhereY(), 13);
    EXPECT_EQ(platform::WhereX(), 1);
}

}  // namespace
