#include <gtest/gtest.h>

#include "device/failure.h"

TEST(Failure, MessagesOfKnownAndUnknownCodes) {
    EXPECT_EQ(korval::failureMessage(53), "File not found");
    EXPECT_EQ(korval::failureMessage(99), "Unprintable error");
}
