/*
 * Matches entry numbers of the edit tables in contact_screens.cpp, where computed entries count
 * too.
 */
#include "app/calendar_fields.h"

namespace qv {

bool CalendarAcceptsField(int screen, int fieldNo) {
  switch (screen) {
    case 1: return fieldNo == 21 || fieldNo == 23;
    case 3: return fieldNo == 3 || fieldNo == 4;
    case 7: return fieldNo == 3;
    default: return false;
  }
}

}  // namespace qv
