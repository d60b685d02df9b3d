// The pointer array's growth and shrink rules.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/ptr_array.h"

namespace {

// Checks when an array of pointers changes its capacity and that its elements keep their values
// and order through it. The pointers are made-up addresses 8 apart that are never followed, so a
// misplaced element shows as a wrong value. Each array begins with a growth step and no storage,
// and each test ends by clearing it.
void* item(uintptr_t i) { return reinterpret_cast<void*>(0x1000 + 8 * i); }

PtrArray filled(uint32_t growStep, uint32_t capacity, uint32_t count) {
  PtrArray a{growStep, nullptr, 0, 0};
  // Sized before the appends, so the capacity stays as asked while count does not exceed it.
  a.resize(capacity);
  for (uint32_t i = 0; i < count; ++i) a.append(item(i));
  return a;
}

// A nonzero step is added at each growth, 64 to 128 to 192; step 0 starts at 16 and doubles.
TEST(PtrArray, GrowthCapacitiesFollowTheStep) {
  struct Case {
    uint32_t step;
    std::vector<uint32_t> capacities;  // after appends 1, 2, ... (one entry per growth)
  };
  const Case cases[] = {
      {64, {64, 128, 192}},
      {16, {16, 32, 48, 64}},
      {0, {16, 32, 64, 128}},
  };
  for (const Case& c : cases) {
    PtrArray a{c.step, nullptr, 0, 0};
    std::vector<uint32_t> seen;
    // Appends go on until as many growths were seen as the case lists, however many elements that
    // takes.
    for (uint32_t i = 0; seen.size() < c.capacities.size(); ++i) {
      const uint32_t before = a.capacity;
      a.append(item(i));
      if (a.capacity != before) seen.push_back(a.capacity);
      ASSERT_EQ(a.count, i + 1);
    }
    EXPECT_EQ(seen, c.capacities) << "growth step " << c.step;
    for (uint32_t i = 0; i < a.count; ++i) EXPECT_EQ(a.at(i), item(i));
    a.clear();
  }
}

TEST(PtrArray, ThirtyThirdAppendOfStepZeroArrayDoubles) {
  PtrArray a{0, nullptr, 0, 0};
  for (int i = 0; i < 17; ++i) a.append(item(i));
  EXPECT_EQ(a.capacity, 32u);
  for (int i = 17; i < 33; ++i) a.append(item(i));
  EXPECT_EQ(a.capacity, 64u);
  a.clear();
}

// With a step, the block falls to a single step once count is below it: from 192, a count of 64
// keeps 192 and 63 gives 64, not 128. With step 0 it halves at a third of the capacity, 21 of 64
// but not 22, and never goes under 16.
TEST(PtrArray, ShrinkRuleTable) {
  struct Case {
    uint32_t step, capacityBefore, countAfter, capacityAfter;
  };
  const Case cases[] = {
      {64, 192, 64, 192}, {64, 192, 63, 64}, {64, 64, 0, 64}, {16, 48, 16, 48}, {16, 48, 15, 16},
      {0, 64, 22, 64},    {0, 64, 21, 32},   {0, 32, 0, 16},  {0, 16, 0, 16},
  };
  for (const Case& c : cases) {
    // One element more than the case names, so that a single removal brings count to the value
    // under test.
    PtrArray a = filled(c.step, c.capacityBefore, c.countAfter + 1);
    ASSERT_EQ(a.capacity, c.capacityBefore);
    a.removeAt(a.count - 1);
    EXPECT_EQ(a.count, c.countAfter);
    EXPECT_EQ(a.capacity, c.capacityAfter)
        << "step " << c.step << ", capacity " << c.capacityBefore << ", count after " << c.countAfter;
    for (uint32_t i = 0; i < a.count; ++i) EXPECT_EQ(a.at(i), item(i));
    a.clear();
  }
}

// Emptying by removal differs from clear(): the block stays for the next append.
TEST(PtrArray, RemovingTheOnlyElementKeepsTheFirstBlock) {
  for (uint32_t step : {64u, 16u, 0u}) {
    PtrArray a{step, nullptr, 0, 0};
    a.append(item(0));
    const uint32_t first = a.capacity;
    a.removeAt(0);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.capacity, first);
    EXPECT_NE(a.items, nullptr);
    a.clear();
  }
}

TEST(PtrArray, RemoveAtKeepsOrder) {
  PtrArray a = filled(16, 16, 5);
  a.removeAt(1);
  const std::vector<void*> expect = {item(0), item(2), item(3), item(4)};
  ASSERT_EQ(a.count, 4u);
  for (uint32_t i = 0; i < a.count; ++i) EXPECT_EQ(a.at(i), expect[i]);
  a.clear();
}

TEST(PtrArray, ResizeKeepsTheBlockWhenUnchangedAndCutsBelowCount) {
  PtrArray a = filled(64, 64, 10);
  void** block = a.items;
  a.resize(64);
  EXPECT_EQ(a.items, block);
  // Cutting below count drops the elements at the end, here six of ten.
  a.resize(4);
  EXPECT_EQ(a.capacity, 4u);
  EXPECT_EQ(a.count, 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(a.at(i), item(i));
  a.clear();
  EXPECT_EQ(a.items, nullptr);
  EXPECT_EQ(a.capacity, 0u);
  // The step survives clear(), so the array can grow by the same rule again.
  EXPECT_EQ(a.growStep, 64u);
}

TEST(PtrArray, IndexOfScansFromTheEnd) {
  PtrArray a{0, nullptr, 0, 0};
  EXPECT_EQ(a.indexOf(item(1)), -1);
  a.append(item(1));
  a.append(item(2));
  a.append(item(1));
  // Of two equal pointers the later one, at 2 rather than 0, is reported.
  EXPECT_EQ(a.indexOf(item(1)), 2);
  EXPECT_EQ(a.indexOf(item(2)), 1);
  EXPECT_EQ(a.indexOf(item(3)), -1);
  a.clear();
  a.clear();  // clearing an array without storage changes nothing
  EXPECT_EQ(a.items, nullptr);
}

}  // namespace
