/*
 * Runs pairs of screen and field numbers through CalendarAcceptsField; every rejected pair shares
 * its screen or its field number with an accepted one, so neither number decides alone.
 */
#include "app/calendar_fields.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(CalendarFields, OnlyTheDateFieldsTakeAPickedDate) {
  struct Case {
    int screen, fieldNo;
    bool accepted;
  };
  const Case cases[] = {{1, 21, true}, {1, 23, true}, {1, 22, false}, {2, 21, false},
                        {3, 3, true},  {3, 4, true},  {3, 5, false},  {7, 3, true},
                        {7, 4, false}, {4, 3, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CalendarAcceptsField(c.screen, c.fieldNo), c.accepted)
        << c.screen << " " << c.fieldNo;
}

}  // namespace
}  // namespace qv
