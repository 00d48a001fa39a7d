/*
 * Turns one pair of degree texts into a map point. Both are converted before the builder is
 * touched, so a bad latitude adds nothing, and the longitude is wrapped only after its range
 * check.
 */
#include "tools/tlgmake/add_position.h"

#include "tools/tlgmake/degrees.h"

namespace {

long Convert(std::string_view text, int limit, const char* what, const std::string& file,
             long line) {
  long minutes = 0;
  switch (DegreesToMinutes(text, limit, &minutes)) {
    case DegreesStatus::kOk:
      return minutes;
    case DegreesStatus::kNotANumber:
      throw InputError{file, line, std::string(what) + " \"" + std::string(text) +
                                       "\" is not a decimal number"};
    case DegreesStatus::kOutOfRange:
      break;
  }
  throw InputError{file, line, std::string(what) + " " + std::string(text) +
                                   " is out of range (-" + std::to_string(limit) + " to " +
                                   std::to_string(limit) + " degrees)"};
}

}  // namespace

void AddPosition(MapBuilder& b, std::string_view lon, std::string_view lat,
                 const std::string& file, long line) {
  const long lon_min = Convert(lon, 360, "longitude", file, line);
  const long lat_min = Convert(lat, 90, "latitude", file, line);
  // The order swaps here, since AddPoint takes latitude first. A longitude of 190 is 11400 minutes
  // and is stored as -10200.
  AddPoint(b, lat_min, NormaliseLongitude(lon_min));
}
