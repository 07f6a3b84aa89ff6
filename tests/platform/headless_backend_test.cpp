// The headless backend's own rules: on a surface, a glyph's box or a white fill
// removes every visible item it overlaps, whatever the index of tiles behind it
// does, and a new window starts with nothing drawn; a quiet backend records the
// program's output lines without writing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

using platform::Rect;
using platform::headless::HeadlessBackend;

namespace {

constexpr platform::WindowId kWindow = 7;

// What the surface should hold: every visible item in drawing order, each one
// removed by the first later box that overlaps it.
struct ModelItem {
  Rect box;
  std::string bytes;
};

bool Overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Cover(std::vector<ModelItem>& model, const Rect& box) {
  std::erase_if(model, [&](const ModelItem& item) { return Overlaps(item.box, box); });
}

// A scroll: an item whose top-left corner is in the area moves up with it when it
// lies wholly in the area's rows before and after; any other item the area meets goes.
void Scroll(std::vector<ModelItem>& model, const Rect& area, int dy) {
  std::erase_if(model, [&](ModelItem& item) {
    if (!Overlaps(item.box, area)) return false;
    const Rect& b = item.box;
    if (b.left < area.left || b.left >= area.right || b.top < area.top + dy || b.bottom > area.bottom)
      return true;
    item.box.top -= dy;
    item.box.bottom -= dy;
    return false;
  });
}

// The backend's index of tiles lists each visible item in every tile its box
// meets, and nothing else.
void ExpectIndexOf(const platform::headless::Surface& surface) {
  using platform::headless::Surface;
  std::map<const void*, Rect> visible;
  for (const auto& item : surface.items) visible[&item] = {item.x, item.y, item.x + item.width, item.y + item.height};
  std::size_t entries = 0;
  const auto expectTile = [&](int tx, int ty, const Surface::Tile& tile) {
    const Rect area{tx << Surface::kTileShift, ty << Surface::kTileShift, (tx + 1) << Surface::kTileShift,
                    (ty + 1) << Surface::kTileShift};
    for (Surface::Item item : tile) {
      auto found = visible.find(&*item);
      ASSERT_NE(found, visible.end()) << "tile " << tx << "," << ty << " lists an item no longer visible";
      EXPECT_TRUE(Overlaps(found->second, area)) << "tile " << tx << "," << ty;
      ++entries;
    }
  };
  for (int ty = 0; ty < surface.gridRows; ++ty)
    for (int tx = 0; tx < surface.gridColumns; ++tx)
      ASSERT_NO_FATAL_FAILURE(expectTile(tx, ty, surface.grid[static_cast<std::size_t>(ty) * surface.gridColumns + tx]));
  for (const auto& [key, tile] : surface.farTiles)
    ASSERT_NO_FATAL_FAILURE(expectTile(static_cast<std::int32_t>(key & 0xFFFFFFFF), static_cast<int>(key >> 32), tile));
  // Each item once in each tile it meets.
  std::size_t expected = 0;
  for (const auto& [item, box] : visible)
    expected += static_cast<std::size_t>(((box.bottom - 1) >> Surface::kTileShift) - (box.top >> Surface::kTileShift) + 1) *
                static_cast<std::size_t>(((box.right - 1) >> Surface::kTileShift) - (box.left >> Surface::kTileShift) + 1);
  EXPECT_EQ(entries, expected);
}

void ExpectSurface(const HeadlessBackend& backend, const std::vector<ModelItem>& model) {
  const auto& items = backend.State(kWindow)->surface.items;
  ASSERT_EQ(items.size(), model.size());
  auto expected = model.begin();
  for (const auto& item : items) {
    EXPECT_EQ(item.x, expected->box.left);
    EXPECT_EQ(item.y, expected->box.top);
    EXPECT_EQ(item.bytes, expected->bytes);
    ++expected;
  }
}

// A coordinate on a window's scale; or now and then far off or negative.
int Coordinate(std::mt19937& random, bool anywhere) {
  if (!anywhere) return static_cast<int>(random() % 400);
  switch (random() % 16) {
    case 0: return static_cast<int>(random() % 200) - 260;
    case 1: return static_cast<int>(random() % 400) + 9000;
    case 2: return static_cast<int>(random() % 3600) + 400;
    default: return static_cast<int>(random() % 420) - 20;
  }
}

// Random draws, fills and scrolls, the surface compared with the model after each one.
void DrawAndFill(bool anywhere) {
  // Cells of 9 x 18 pixels, as the terminal's, lie across the 16-pixel tiles.
  HeadlessBackend backend;
  backend.SetMetrics({9, 18}, {9, 18});
  ASSERT_TRUE(backend.CreateWindow(kWindow, {"surface", 0, 0, 400, 400}));
  std::mt19937 random(20261220);
  std::mt19937 scrolls(20261221);  // apart, so that the draws and fills stay as they were
  std::vector<ModelItem> model;
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    if (scrolls() % 12 == 0) {
      // A band of rows moved up, as the terminal scrolls, or any area now and then.
      const bool band = scrolls() % 2 == 0;
      const int left = band ? 0 : Coordinate(scrolls, anywhere), top = Coordinate(scrolls, anywhere);
      const Rect area{left, top, left + (band ? 400 : static_cast<int>(scrolls() % 300) + 1),
                      top + static_cast<int>(scrolls() % 300) + 1};
      const int dy = band ? 18 : static_cast<int>(scrolls() % 40);
      ASSERT_TRUE(backend.ScrollUp(kWindow, area, dy));
      Scroll(model, area, dy);
      ASSERT_NO_FATAL_FAILURE(ExpectSurface(backend, model));
      ASSERT_NO_FATAL_FAILURE(ExpectIndexOf(backend.State(kWindow)->surface));
    }
    const int x = Coordinate(random, anywhere), y = Coordinate(random, anywhere);
    if (random() % 8 == 0) {
      // A fill: mostly a band or a block, now and then the whole window or more.
      const bool large = random() % 4 == 0;
      const int width = large ? static_cast<int>(random() % 12000) + 1 : static_cast<int>(random() % 60) + 1;
      const int height = large ? static_cast<int>(random() % 12000) + 1 : static_cast<int>(random() % 40) + 1;
      const Rect box{large ? -300 : x, large ? -300 : y, (large ? -300 : x) + width, (large ? -300 : y) + height};
      backend.FillWhite(kWindow, box);
      Cover(model, box);
    } else {
      const std::string bytes(random() % 4 + 1, static_cast<char>('a' + random() % 26));
      backend.TextOut(kWindow, nullptr, x, y, bytes);
      const Rect box{x, y, x + 9 * static_cast<int>(bytes.size()), y + 18};
      Cover(model, box);
      model.push_back({box, bytes});
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSurface(backend, model));
    if (step % 50 == 0) {
      ASSERT_NO_FATAL_FAILURE(ExpectIndexOf(backend.State(kWindow)->surface));
    }
  }
}

}  // namespace

TEST(HeadlessSurfaceTest, DrawsFillsAndScrollsKeepTheSurfaceAndItsIndex) {
  for (bool anywhere : {false, true}) {
    SCOPED_TRACE(anywhere ? "anywhere" : "in a window");
    ASSERT_NO_FATAL_FAILURE(DrawAndFill(anywhere));
  }
}

TEST(HeadlessSurfaceTest, ANewWindowStartsBlank) {
  // One window drawn on and closed, then another: in the same backend, and in a later one.
  for (int backends = 0; backends < 2; ++backends) {
    HeadlessBackend backend;
    for (platform::WindowId id : {kWindow, kWindow + 1}) {
      SCOPED_TRACE("backend " + std::to_string(backends) + ", window " + std::to_string(id));
      ASSERT_TRUE(backend.CreateWindow(id, {"w", 0, 0, 200, 100}));
      const auto& surface = backend.State(id)->surface;
      EXPECT_TRUE(surface.items.empty());
      EXPECT_EQ(surface.fills, 0);
      EXPECT_EQ(surface.textOuts, 0);
      EXPECT_EQ(backend.Dump(id), "window \"w\"\n");
      ExpectIndexOf(surface);
      backend.TextOut(id, nullptr, 16, 16, "ab");
      backend.FillWhite(id, {0, 0, 4, 4});
      // The item drawn is found again where it lies: covered by a glyph over its second half.
      backend.TextOut(id, nullptr, 16, 40, "c");
      backend.TextOut(id, nullptr, 26, 20, "d");
      EXPECT_EQ(backend.Dump(id), "window \"w\"\ny=20: 26[d]\ny=40: 16[c]\n");
      backend.DestroyWindow(id);
    }
  }
}

class HeadlessQuietTest : public testsupport::HeadlessTest {};

TEST_F(HeadlessQuietTest, AQuietBackendRecordsTheLinesItKeepsOffTheStreams) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    FreshProgram();
    backend().SetQuiet(quiet);
    ASSERT_TRUE(backend().CreateWindow(kWindow, {"w", 0, 0, 200, 100}));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    platform::WriteStdoutLine("out");
    platform::ShowMessageBox(kWindow, "box", "drilva", platform::MessageBoxIcon::Warning);
    platform::WaitMessage();  // the script is empty: the run ends
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(backend().StdoutLines(), std::vector<std::string>{"out"});
    EXPECT_EQ(backend().StderrLines(), std::vector<std::string>{"drilva: box"});
    EXPECT_EQ(backend().MessageBoxes().size(), 1u);
    EXPECT_TRUE(backend().ScriptExhausted());
    if (quiet) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(out, "out\n");
      EXPECT_EQ(err, "drilva: box\nheadless: the program waits for input but the script has no more actions\n");
    }
  }
}
