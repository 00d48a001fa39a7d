// The satellite view's geometry: the set-up values, the projection's
// landmarks, and a cross-check of PROJECT against PROJ's orthographic
// projection on the same sphere.
#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "graphics/extmath.h"
#include "mapdata/map_record.h"
#include "orbview/orbview.h"
#include "pc/pc.h"
#include "tests/common/map_pass_check.h"
#include "tests/common/run_program.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Displays by their dot size, started through the driver as the program's
// presets do.
struct Display {
  int16_t type, mode;
  std::vector<int16_t> block;
};
const Display kEga{BiosVideo, 16, {3, 0, 640, 350, 0, 0}};
const Display kCga{CgaDirect, 0, {3, 0, 0, 1, 0, 0}};

class ProjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Reset();
    DrvReset();
    OrbReset();
  }
  void TearDown() override { DrvReset(); }

  // Starts `d` and sets up the view for a satellite at (lat, lon) degrees
  // and altitude h.
  void SetUpView(REAL lat, REAL lon, REAL h, const Display& d = kEga) {
    DrvStart(d.type, d.mode, d.block.data(), status_);
    ASSERT_EQ(status_, 0);
    PROJ.phi0 = lat;
    PROJ.lam0 = lon;
    PROJ.H = h;
    PROJSETUP();
  }

  static REAL Rad(double degrees) { return static_cast<REAL>(degrees * kPi / 180.0); }

  int16_t status_ = -1;
};

TEST_F(ProjectionTest, HorizonDistanceAndRimRadius) {
  // D = sqrt((2R + H) H), r = R D / (R + H), R = 3432.
  struct Case {
    REAL h;
    double d, r;
  };
  for (const Case& c : {Case{1, 82.86, 82.83}, Case{100, 834.51, 810.88},
                        Case{30000, 33255.38, 3413.87}}) {
    SetUpView(0, 0, c.h);
    EXPECT_NEAR(PROJ.D, c.d, 0.01) << "H " << c.h;
    EXPECT_NEAR(PROJ.r, c.r, 0.01) << "H " << c.h;
    EXPECT_EQ(PROJ.bottom, -PROJ.r);
    EXPECT_EQ(PROJ.top, PROJ.r);
    DrvReset();
  }
}

TEST_F(ProjectionTest, ShapeFactorAndWindowFollowTheDisplay) {
  // a = 639 / 349 and 319 / 199; at H = 1000 the rim radius is 2171.55.
  struct Case {
    const Display* d;
    double a, right;
  };
  for (const Case& c : {Case{&kEga, 1.830946, 3975.98}, Case{&kCga, 1.603015, 3481.02}}) {
    SetUpView(10, 20, 1000, *c.d);
    EXPECT_NEAR(PROJ.a, c.a, 1e-6);
    EXPECT_NEAR(PROJ.right, c.right, 0.01);
    EXPECT_EQ(PROJ.left, -PROJ.right);
    DrvReset();
  }
}

TEST_F(ProjectionTest, SubSatellitePointIsTheVisibleCentreAndItsAntipodeIsHidden) {
  struct Case {
    REAL lat, lon, h;
  };
  for (const Case& c : {Case{0, 0, 30000}, Case{45, -120, 500}, Case{-33.5f, 151.2f, 1},
                        Case{89, 179, 20000}}) {
    SetUpView(c.lat, c.lon, c.h);
    PROJECT(PROJ.phi0, PROJ.lam0);
    EXPECT_TRUE(PROJ.visible);
    EXPECT_NEAR(PROJ.u, 0, 0.02);
    EXPECT_NEAR(PROJ.v, 0, 0.02);
    EXPECT_NEAR(PROJ.dist, c.h, 0.02);

    PROJECT(-PROJ.phi0, static_cast<REAL>(PROJ.lam0 + kPi));
    EXPECT_FALSE(PROJ.visible);
    EXPECT_NEAR(PROJ.u, 0, 0.02);
    EXPECT_NEAR(PROJ.v, 0, 0.02);
    DrvReset();
  }
}

TEST_F(ProjectionTest, PoleViewLooksDownTheSatellitesMeridian) {
  SetUpView(90, 30, 5000);
  EXPECT_NEAR(PROJ.A, std::sin(30 * kPi / 180), 1e-6);
  EXPECT_NEAR(PROJ.B, std::cos(30 * kPi / 180), 1e-6);
  EXPECT_NEAR(PROJ.cosphi0, 0, 1e-7);
  // Latitude 60 north on the satellite's meridian lies straight down the
  // screen from the pole, at R cos 60; on the meridian 90 degrees east of
  // it, to the right.
  PROJECT(Rad(60), Rad(30));
  EXPECT_TRUE(PROJ.visible);
  EXPECT_NEAR(PROJ.u, 0, 0.05);
  EXPECT_NEAR(PROJ.v, -1716, 0.05);
  PROJECT(Rad(60), Rad(120));
  EXPECT_NEAR(PROJ.u, 1716, 0.05);
  EXPECT_NEAR(PROJ.v, 0, 0.05);
}

TEST_F(ProjectionTest, LongitudesBeyond180AreTheEquivalentOnes) {
  SetUpView(20, 10, 3000);
  for (double lon : {0.0, 45.0, 90.0, 135.0, 179.0}) {
    PROJECT(Rad(30), Rad(lon));
    const REAL u = PROJ.u, v = PROJ.v;
    const bool vis = PROJ.visible;
    PROJECT(Rad(30), Rad(lon + 360));
    EXPECT_NEAR(PROJ.u, u, 0.01) << lon;
    EXPECT_NEAR(PROJ.v, v, 0.01) << lon;
    EXPECT_EQ(PROJ.visible, vis) << lon;
  }
}

// The map pass projects whole minutes through a table of their sines and
// cosines; it must give PROJECT's bits exactly, for every 16-bit minute
// value as latitude and as longitude, and leave the same per-point values.
TEST_F(ProjectionTest, MinutePathGivesProjectsBits) {
  auto same = [](REAL a, REAL b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  auto angle = [](int m) {
    return ToReal(ToExt(static_cast<REAL>(m)) * ToExt(PROJ.minfactor));
  };
  struct Sat {
    REAL lat, lon, h;
  };
  for (const Sat& s : {Sat{37.5f, -122.25f, 1234}, Sat{-90, 180, 30000}}) {
    SetUpView(s.lat, s.lon, s.h);
    int mismatches = 0;
    for (int m = INT16_MIN; m <= INT16_MAX; ++m) {
      for (int other : {0, -10799}) {
        for (bool m_is_lat : {true, false}) {
          const int lat = m_is_lat ? m : other, lon = m_is_lat ? other : m;
          PROJECT(angle(lat), angle(lon));
          const ProjState a = PROJ;
          PROJECTMIN(static_cast<int16_t>(lat), static_cast<int16_t>(lon));
          const ProjState& b = PROJ;
          const bool ok = same(a.phi, b.phi) && same(a.lam, b.lam) &&
                          same(a.cosphi, b.cosphi) && same(a.dx, b.dx) && same(a.dy, b.dy) &&
                          same(a.dz, b.dz) && same(a.dist, b.dist) && same(a.u, b.u) &&
                          same(a.v, b.v) && a.visible == b.visible;
          if (!ok && ++mismatches <= 5) ADD_FAILURE() << "minutes " << lat << " " << lon;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    DrvReset();
  }
}

// The map pass's ProjectMinutes finds the length of the vector to the
// satellite only near the horizon; its image and visibility must still be
// PROJECTMIN's, which always finds it. Every minute of latitude, and the
// longitudes within half a degree of the horizon's two crossings of it.
TEST_F(ProjectionTest, MinuteImageNearTheHorizonIsPROJECTMINs) {
  auto same = [](REAL a, REAL b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  struct Sat {
    REAL lat, lon, h;
  };
  for (const Sat& s : {Sat{37.5f, -122.25f, 1234}, Sat{0, 0, 1}, Sat{-89, 30, 30000}, Sat{10, 170, 300}}) {
    SetUpView(s.lat, s.lon, s.h);
    ProjectMinutesBegin();
    const double phi0 = PROJ.phi0, lam0 = PROJ.lam0, cos_c = 3432.0 / (3432.0 + s.h);
    int mismatches = 0, visible = 0, hidden = 0;
    for (int lat = -5400; lat <= 5400; ++lat) {
      const double phi = lat / 60.0 * kPi / 180;
      // cos(angle to the sub-satellite point) = cos_c where
      // sin phi0 sin phi + cos phi0 cos phi cos(dlam) = cos_c.
      const double den = std::cos(phi0) * std::cos(phi);
      if (std::fabs(den) < 1e-9) continue;
      const double cos_dlam = (cos_c - std::sin(phi0) * std::sin(phi)) / den;
      if (!(cos_dlam >= -1 && cos_dlam <= 1)) continue;
      const double dlam = std::acos(cos_dlam) * 180 / kPi * 60;
      for (double side : {-1.0, 1.0}) {
        const int centre = static_cast<int>(std::lround(lam0 * 180 / kPi * 60 + side * dlam));
        for (int lon = centre - 30; lon <= centre + 30; ++lon) {
          const int16_t wrapped = static_cast<int16_t>((lon + 10800 + 21600 * 4) % 21600 - 10800);
          const MinuteImage m = ProjectMinutes(static_cast<int16_t>(lat), wrapped);
          PROJECTMIN(static_cast<int16_t>(lat), wrapped);
          (PROJ.visible ? visible : hidden)++;
          const bool ok = m.visible == PROJ.visible && same(m.u, PROJ.u) && same(m.v, PROJ.v);
          if (!ok && ++mismatches <= 5) ADD_FAILURE() << "minutes " << lat << " " << wrapped;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(visible, 1000);
    EXPECT_GT(hidden, 1000);
    DrvReset();
  }
}

// A run's cap is tested against the horizon instead of each of its points:
// beyond must mean every point is certainly hidden, near that none is.
// Runs of wandering lines, single points, the poles, and points spread over
// the globe, for satellites near and far; the test must also find runs on
// both sides, not leave every run to the points.
TEST_F(ProjectionTest, RunCapsNeverDisagreeWithTheirPoints) {
  std::vector<std::vector<MapRecord>> runs;
  const std::vector<MapRecord> lines = testing_support::WanderingLines(20000, 12, 99);
  for (size_t i = 0; i < lines.size(); i += 37) {
    runs.emplace_back(lines.begin() + static_cast<long>(i),
                      lines.begin() + static_cast<long>(std::min(lines.size(), i + 37)));
  }
  for (size_t i = 0; i < lines.size(); i += 997) runs.push_back({lines[i]});
  runs.push_back({{1, 5400, 0}, {1, 5400, 7000}, {1, 5399, -3000}});
  runs.push_back({{1, -5400, 100}});
  runs.push_back({{1, 0, 0}, {1, 0, 10800}, {1, 5400, 0}, {1, -5400, 0}});
  runs.push_back({{1, 32767, -32768}, {1, -32768, 32767}});
  struct Sat {
    REAL lat, lon, h;
  };
  int beyond = 0, near = 0, bad = 0;
  for (const Sat& s : {Sat{20, 10, 3000}, Sat{-60, -170, 30000}, Sat{38, 15, 300}, Sat{90, 0, 1},
                       Sat{0, 180, 8000}}) {
    SetUpView(s.lat, s.lon, s.h);
    ProjectMinutesBegin();
    for (const std::vector<MapRecord>& run : runs) {
      const std::string bytes = testing_support::Records(run);
      const CapSide side = MinuteCapSide(
          MinuteCapOf(reinterpret_cast<const unsigned char*>(bytes.data()), run.size()));
      if (side == CapSide::kEither) continue;
      (side == CapSide::kBeyond ? beyond : near)++;
      for (const MapRecord& r : run) {
        if (MinuteCertainlyHidden(r.lat, r.lon) != (side == CapSide::kBeyond) && ++bad <= 5) {
          ADD_FAILURE() << "point " << r.lat << " " << r.lon << " in a run called "
                        << (side == CapSide::kBeyond ? "beyond" : "near");
        }
      }
    }
    DrvReset();
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(beyond, 500);
  EXPECT_GT(near, 250);
}

// PROJ's orthographic projection on a sphere of radius 3432 centred on the
// sub-satellite point gives u and v; the horizon test is cos c >= R/(R+H).
TEST_F(ProjectionTest, AgreesWithProjOrthographic) {
  struct Sat {
    REAL lat, lon, h;
  };
  PJ_CONTEXT* ctx = proj_context_create();
  int compared = 0;
  for (const Sat& s : {Sat{0, 0, 30000}, Sat{40, -75, 1000}, Sat{-60, 120, 100},
                       Sat{90, 0, 8000}, Sat{-12.5f, 179.5f, 20000}, Sat{5, -179, 3}}) {
    SetUpView(s.lat, s.lon, s.h);
    // The satellite as PROJSETUP holds it; PROJ takes no latitude beyond 90.
    const double lat0 = std::clamp(PROJ.phi0 * 180.0 / kPi, -90.0, 90.0);
    const double lon0 = PROJ.lam0 * 180.0 / kPi;
    char def[200];
    std::snprintf(def, sizeof def, "+proj=ortho +R=3432 +lat_0=%.17g +lon_0=%.17g", lat0, lon0);
    PJ* p = proj_create(ctx, def);
    ASSERT_NE(p, nullptr) << def;
    const double cos_h = 3432.0 / (3432.0 + s.h);
    // Rounding of REAL values near R + H bounds the error.
    const double tol = 8 * (3432.0 + s.h) * 0x1p-24;
    for (int lat = -89; lat <= 89; lat += 4) {
      for (int lon = -180; lon < 180; lon += 5) {
        const REAL phi = Rad(lat), lam = Rad(lon);
        PROJECT(phi, lam);
        const double cosc = std::sin(PROJ.phi0) * std::sin(phi) +
                            std::cos(PROJ.phi0) * std::cos(phi) * std::cos(lam - PROJ.lam0);
        if (std::fabs(cosc - cos_h) > 1e-4) {
          EXPECT_EQ(PROJ.visible, cosc >= cos_h) << lat << " " << lon << " " << def;
        }
        if (cosc < 0.05) continue;  // PROJ's ortho covers the near hemisphere only
        PJ_COORD in = proj_coord(lam, phi, 0, 0);  // radians: lam, phi as PROJECT got them
        PJ_COORD out = proj_trans(p, PJ_FWD, in);
        ASSERT_TRUE(std::isfinite(out.xy.x)) << lat << " " << lon;
        EXPECT_NEAR(PROJ.u, out.xy.x, tol) << lat << " " << lon << " " << def;
        EXPECT_NEAR(PROJ.v, out.xy.y, tol) << lat << " " << lon << " " << def;
        ++compared;
      }
    }
    proj_destroy(p);
    DrvReset();
  }
  proj_context_destroy(ctx);
  EXPECT_GT(compared, 1000);
}

}  // namespace
