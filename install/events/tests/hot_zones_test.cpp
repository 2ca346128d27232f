/*
 * Checks which zone a point hits, how ids follow slots, how slots are freed and reused, and what a
 * full table does. The table is reached through free functions and is not a member of the fixture,
 * so the fixture clears it before and after each test. findHotZone then answers with a slot
 * number, or -1 for a miss.
 */
#include "install/events/hot_zones.h"

#include <gtest/gtest.h>

#include "platform/fake/headless_machine.h"

namespace install {
namespace {

class HotZonesTest : public testing::Test {
 protected:
  // Only owners 1 to 3 are cleared, the ones these tests use: a test that added a zone under owner
  // 4 would leave it behind for the next one.
  void SetUp() override {
    for (std::uint16_t owner = 1; owner <= 3; ++owner) removeHotZones(owner);
    resetHotZoneCount();
  }
  void TearDown() override { SetUp(); }

  platform::fake::HeadlessMachine machine;
  // Declared after the machine it binds, so it is destroyed first.
  platform::MachineBinding binding{machine.machine()};
};

TEST_F(HotZonesTest, EmptyTableHitsNothing) {
  EXPECT_EQ(findHotZone(0, 0), -1);
  EXPECT_EQ(findHotZone(320, 100), -1);
}

TEST_F(HotZonesTest, IdsAreSlotsAndBordersAreInside) {
  EXPECT_EQ(addHotZone(1, 100, 50, 200, 60), 0);
  EXPECT_EQ(addHotZone(1, 300, 50, 400, 60), 1);
  struct Probe {
    std::uint16_t x, y;
    std::int16_t id;
  };
  const Probe probes[] = {
      {100, 50, 0},  {200, 60, 0},  {150, 55, 0}, {99, 55, -1}, {201, 55, -1},
      {150, 49, -1}, {150, 61, -1}, {300, 50, 1}, {400, 60, 1}, {250, 55, -1},
  };
  for (const Probe& p : probes) EXPECT_EQ(findHotZone(p.x, p.y), p.id) << p.x << "," << p.y;
}

TEST_F(HotZonesTest, OverlappingZonesReportTheLowerSlot) {
  addHotZone(1, 0, 0, 100, 100);
  addHotZone(2, 50, 50, 150, 150);
  EXPECT_EQ(findHotZone(75, 75), 0);
  EXPECT_EQ(findHotZone(125, 125), 1);
}

TEST_F(HotZonesTest, BoundsCompareUnsigned) {
  // As signed words these x bounds would read 28672 and -16, a range that no x could fall in.
  addHotZone(1, 0x7000, 0, 0xFFF0, 10);
  EXPECT_EQ(findHotZone(0x8000, 5), 0);  // negative as a signed word
  EXPECT_EQ(findHotZone(0x6FFF, 5), -1);
}

TEST_F(HotZonesTest, RemovingByOwnerFreesSlotsForReuseFromTheLowest) {
  addHotZone(1, 0, 0, 10, 10);
  addHotZone(2, 20, 0, 30, 10);
  addHotZone(2, 40, 0, 50, 10);
  removeHotZones(3);  // owns nothing: changes nothing
  EXPECT_EQ(findHotZone(45, 5), 2);
  removeHotZones(2);
  EXPECT_EQ(findHotZone(25, 5), -1);
  EXPECT_EQ(findHotZone(45, 5), -1);
  EXPECT_EQ(findHotZone(5, 5), 0);
  EXPECT_EQ(addHotZone(3, 60, 0, 70, 10), 1);
  EXPECT_EQ(findHotZone(65, 5), 1);
}

TEST_F(HotZonesTest, FullTableRefusesAndKeepsItsZones) {
  for (std::uint16_t slot = 0; slot < HotZoneSlots; ++slot) {
    const std::uint16_t x = static_cast<std::uint16_t>(slot * 10);
    ASSERT_EQ(addHotZone(1, x, 0, static_cast<std::uint16_t>(x + 9), 9), slot);
  }
  EXPECT_EQ(addHotZone(2, 0, 0, 1000, 1000), -1);
  // Slot 19 spans x 190 to 199, so 195 lies in it.
  EXPECT_EQ(findHotZone(195, 5), 19);
  EXPECT_EQ(findHotZone(5, 5), 0);
  EXPECT_EQ(findHotZone(500, 500), -1);  // the refused zone was not stored
}

TEST_F(HotZonesTest, ResetCountStartsIdsAgainAtZero) {
  addHotZone(1, 0, 0, 10, 10);
  addHotZone(1, 0, 0, 10, 10);
  removeHotZones(1);
  resetHotZoneCount();
  EXPECT_EQ(addHotZone(1, 0, 0, 10, 10), 0);
}

}  // namespace
}  // namespace install
