/*
 * Checks how GrowArray grows and copies. The first test follows the capacity of an int list
 * through pushes, reserve and clear; the second nests lists inside a record, so growing or copying
 * the outer list has to copy the inner ones as well.
 */
#include <gtest/gtest.h>

#include "common/GrowArray.h"

namespace {

struct Record {
    int id = 0;
    GrowArray<float> values;
};

TEST(GrowArrayTest, CapacityDoublesAndAlwaysExceedsCount) {
    GrowArray<int> list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 1u);
    // A push that makes the count equal to the capacity doubles it: the second push reaches 2 and
    // gives 4, the fourth gives 8, the eighth 16.
    const uint32_t expected[] = {2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 8; ++i) {
        list.push(i);
        EXPECT_EQ(list.capacity(), expected[i]) << "after " << i + 1 << " pushes";
        EXPECT_GT(list.capacity(), static_cast<uint32_t>(list.count()));
    }
    list.reserve(4);  // already larger: nothing changes
    EXPECT_EQ(list.capacity(), 16u);
    list.reserve(40);
    EXPECT_EQ(list.capacity(), 40u);
    EXPECT_EQ(list[7], 7);
    EXPECT_EQ(list.data()[8], 0);  // the added part is zero-filled
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 1u);
}

TEST(GrowArrayTest, RecordsWithListsAreCopiedDeeply) {
    GrowArray<Record> records;
    for (int i = 0; i < 5; ++i) {  // growth copies the inner lists along
        Record& r = records.pushDefault();
        r.id = i;
        // Record i gets i + 1 values of 10 * i + j, hence 32 at records[3].values[2].
        for (int j = 0; j <= i; ++j) r.values.push(static_cast<float>(10 * i + j));
    }
    EXPECT_EQ(records[4].values.count(), 5);
    EXPECT_FLOAT_EQ(records[3].values[2], 32.0f);

    GrowArray<Record> copy = records;
    copy[3].values[2] = -1.0f;
    copy[3].values.push(99.0f);
    EXPECT_FLOAT_EQ(records[3].values[2], 32.0f);
    EXPECT_EQ(records[3].values.count(), 4);

    GrowArray<Record>& alias = copy;
    copy = alias;  // self-assignment does nothing
    EXPECT_EQ(copy.count(), 5);
    EXPECT_FLOAT_EQ(copy[3].values[2], -1.0f);
}

}  // namespace
