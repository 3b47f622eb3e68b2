// fxhost editor and the demo's editor screenshots, run in-process against the
// built module under a real display.
#include "tests/tools/FxhostTestKit.h"
#include "tools/host/platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

using namespace fxhost_test;

// Reads four bytes most significant first, the order PNG uses for lengths and dimensions: 00 00 01
// 2C gives 300. The caller makes sure that at + 3 is inside b.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// Width, height and RGB pixels of the PNGs fxhost writes (stored deflate blocks).
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Failure is reported as an Image with no pixels, which is what the caller checks. Chunk CRCs and
// the zlib checksum are not verified.
Image ReadPng(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    Image image;
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC), so the reads at 16 and 20 stay in range.
    if (b.size() < 33 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G')
        return image;
    image.width = Big32(b, 16);
    image.height = Big32(b, 20);
    std::vector<uint8_t> raw;
    for (size_t at = 8; at + 8 <= b.size();) {
        const uint32_t length = Big32(b, at);
        const std::string type(b.begin() + static_cast<long>(at + 4),
                               b.begin() + static_cast<long>(at + 8));
        if (type == "IDAT") {
            size_t z = at + 8 + 2;   // after the zlib header
            // A stored block is a flag byte whose lowest bit marks the last block, a little-endian
            // 16-bit length, its complement, then the bytes as they are. Hence data starts at z +
            // 5 and nothing needs inflating.
            for (bool last = false; !last;) {
                last = (b[z] & 1) != 0;
                const size_t n = b[z + 1] | (b[z + 2] << 8);
                raw.insert(raw.end(), b.begin() + static_cast<long>(z + 5),
                           b.begin() + static_cast<long>(z + 5 + n));
                z += 5 + n;
            }
        }
        // The 12 bytes around the data are length, type and CRC.
        at += 12 + length;
    }
    // Each row starts with a filter byte, then three bytes per pixel: width 2 gives a stride of 7,
    // and pixel (1, 1) starts at 7 + 1 + 3 = 11. The filter byte is skipped, not applied, so the
    // rows must be unfiltered.
    const size_t stride = 1 + 3 * static_cast<size_t>(image.width);
    if (raw.size() != stride * image.height)
        return Image{};
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const size_t p = y * stride + 1 + 3 * x;
            image.pixels.push_back((uint32_t{raw[p]} << 16) | (uint32_t{raw[p + 1]} << 8) |
                                   raw[p + 2]);
        }
    return image;
}

TEST(FxhostEditor, OpensTheEditorWithTheSettingsAndWritesItsScreenshot) {
    const std::string png = "fxhost-editor-echo.png";
    // A picture left by an earlier run would otherwise satisfy the checks below.
    platform::RemoveFile(png);
    const Outcome run = Fxhost({"editor", "Echo", "--set", "dly1=250", "--screenshot", png});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Delay 1: 250.00"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Vol Left: -6.00"), std::string::npos) << run.out;
    const Image image = ReadPng(png);
    ASSERT_FALSE(image.pixels.empty()) << "no readable PNG";
    EXPECT_NE(run.out.find("frame " + std::to_string(image.width) + " x " +
                           std::to_string(image.height)),
              std::string::npos)
        << run.out;
    // The rows were drawn: the picture is more than a filled rectangle.
    const std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
    EXPECT_GT(colours.size(), 8u);
    platform::RemoveFile(png);
}

TEST(FxhostEditor, WithoutAScreenshotStaysOpenUntilTheFrameIsClosed) {
    std::atomic<bool> closed{false};
    // Fxhost runs on the test's own thread until the frame closes, so a second thread has to play
    // the user. It polls up to 500 times, 20 ms apart, about ten seconds.
    std::thread user([&] {
        for (int i = 0; i < 500 && !closed; ++i) {
            HWND frame = FindWindowA("AudioUI", "Chorus");
            if (frame != nullptr && IsWindowVisible(frame)) {
                PostMessageA(frame, WM_CLOSE, 0, 0);
                closed = true;
            }
            Sleep(20);
        }
    });
    const Outcome run = Fxhost({"editor", "Chorus"});
    // Joining first means the thread is done with closed before it is checked.
    user.join();
    EXPECT_TRUE(closed) << "no editor frame showed";
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("close the editor's frame"), std::string::npos) << run.out;
}

TEST(FxhostEditor, RefusesWhatItCannotOpen) {
    EXPECT_EQ(Fxhost({"editor"}).code, 2);
    EXPECT_EQ(Fxhost({"editor", "NoSuchEffect", "--screenshot", "x.png"}).code, 2);
    // The same parameter is accepted at 250 in the screenshot test, so here it is the value that
    // gets refused.
    const Outcome badSet =
        Fxhost({"editor", "Echo", "--set", "dly1=5000", "--screenshot", "x.png"});
    EXPECT_EQ(badSet.code, 2);
    EXPECT_NE(badSet.err.find("fxhost:"), std::string::npos);
}

}   // namespace
