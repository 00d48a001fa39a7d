"""The TLG plugin through Python's GDAL bindings (osgeo): every feature of a
map data file and its M values against the file's bytes decoded here,
features by number, OGR's filters, and a file written to GDAL's memory file
system. Run with the plugin's folder on GDAL_DRIVER_PATH and the map data
file as the argument; exits 77 (skipped) without the bindings."""
import random
import struct
import sys

try:
    from osgeo import gdal, ogr, osr
except ImportError:
    print("skipped: python3-gdal (osgeo) is not installed")
    sys.exit(77)

gdal.UseExceptions()
failures = []
passed = 0


def check(ok, what):
    global passed
    if ok:
        passed += 1
    else:
        failures.append(what)
        print("FAILED:", what)


def segments(data):
    """The file's segments: lists of (code, lat, lon) records."""
    out = []
    for at in range(0, len(data) - len(data) % 6, 6):
        rec = struct.unpack_from("<hhh", data, at)
        if rec[0] > 5 or not out:
            out.append([])
        out[-1].append(rec)
    return out


def expected(seg):
    """The geometry type, points and M values a segment reads as."""
    xy = [(lon / 60.0, lat / 60.0) for _, lat, lon in seg]
    m = [0.0 if code > 5 else float(code) for code, _, _ in seg]
    kind = ogr.wkbPointM if len(seg) == 1 else ogr.wkbLineStringM
    return kind, xy, m


def actual(feature):
    g = feature.GetGeometryRef()
    n = max(g.GetPointCount(), 1)
    xy = [(g.GetX(i), g.GetY(i)) for i in range(n)]
    m = [g.GetM(i) for i in range(n)]
    return g.GetGeometryType(), xy, m


def code_of(seg):
    return seg[0][0] if seg[0][0] > 5 else None


path = sys.argv[1]
with open(path, "rb") as f:
    data = f.read()
segs = segments(data)

ds = ogr.Open(path)
check(ds.GetDriver().GetName() == "TLG", "opened by the TLG driver")
layer = ds.GetLayer(0)
check(layer.GetFeatureCount() == len(segs), "feature count %d" % layer.GetFeatureCount())
check(layer.GetSpatialRef().GetAuthorityCode(None) == "4326", "WGS 84")

# Every feature in order, against the bytes.
n = 0
points = 0
for feature in layer:
    seg = segs[n]
    n += 1
    if feature.GetFID() != n or feature.GetField("code") != code_of(seg) or \
            actual(feature) != expected(seg):
        check(False, "feature %d" % n)
        break
    points += len(seg) == 1
check(n == len(segs), "%d features read" % n)
check(points > 0, "one-record segments read as points")

# Features by number across the index's strides, in any order.
fids = [1, 2, 63, 64, 65, 66, 128, 129, len(segs) - 1, len(segs)]
fids += random.Random(26).sample(range(1, len(segs) + 1), 200)
for fid in fids:
    f = layer.GetFeature(fid)
    if f is None or f.GetFID() != fid or actual(f) != expected(segs[fid - 1]):
        check(False, "feature %d by number" % fid)
        break
for fid in (0, -1, len(segs) + 1):
    check(layer.GetFeature(fid) is None, "no feature %d" % fid)
# Reading on after a jump goes on from the feature asked for.
layer.SetNextByIndex(1000)
f = layer.GetNextFeature()
check(f is not None and f.GetFID() == 1001, "SetNextByIndex(1000) gives feature 1001")
check(layer.GetNextFeature().GetFID() == 1002, "then 1002")

# OGR's generic filters.
layer.SetAttributeFilter("code = 4001")
borders = sum(1 for s in segs if s[0][0] == 4001)
check(layer.GetFeatureCount() == borders, "attribute filter: %d borders" % borders)
layer.SetAttributeFilter(None)
box = (0.0, 40.0, 10.0, 50.0)
layer.SetSpatialFilterRect(*box)
got = {f.GetFID() for f in layer}
inside = {i + 1 for i, s in enumerate(segs)
          if all(box[0] <= lon / 60.0 <= box[2] and box[1] <= lat / 60.0 <= box[3]
                 for _, lat, lon in s)}
check(0 < len(inside) and inside <= got < set(range(1, len(segs) + 1)),
      "spatial filter: %d features, %d inside" % (len(got), len(inside)))
layer.SetSpatialFilter(None)
ds = None

# Writing through the driver, to memory: the code option, M values as
# levels (9 is none, so the default level), a point as a one-record
# segment, a projected layer transformed.
drv = gdal.GetDriverByName("TLG")
out = drv.Create("/vsimem/made.tlg", 0, 0, 0, gdal.GDT_Unknown, options=["CODE=1003"])
wgs84 = osr.SpatialReference()
wgs84.ImportFromEPSG(4326)
wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
lines = out.CreateLayer("lines", wgs84, ogr.wkbLineStringM)
f = ogr.Feature(lines.GetLayerDefn())
f.SetGeometry(ogr.CreateGeometryFromWkt("LINESTRING M (1 2 3,1.5 2.5 2,2 3 9)"))
check(lines.CreateFeature(f) == 0, "feature written")
f = ogr.Feature(lines.GetLayerDefn())
f.SetGeometry(ogr.CreateGeometryFromWkt("POINT M (-3 -4 0)"))
check(lines.CreateFeature(f) == 0, "point written")
mercator = osr.SpatialReference()
mercator.ImportFromEPSG(3857)
projected = out.CreateLayer("projected", mercator, ogr.wkbLineString, options=["CODE=2001"])
f = ogr.Feature(projected.GetLayerDefn())
f.SetGeometry(ogr.CreateGeometryFromWkt("LINESTRING (0 0,111319.49079327357 0)"))
check(projected.CreateFeature(f) == 0, "projected feature written")
check(gdal.VSIStatL("/vsimem/made.tlg") is None, "nothing in place before closing")
out = None
fp = gdal.VSIFOpenL("/vsimem/made.tlg", "rb")
made = gdal.VSIFReadL(1, 1000, fp) if fp else b""
if fp:
    gdal.VSIFCloseL(fp)
want = struct.pack("<18h", 1003, 120, 60, 2, 150, 90, 1, 180, 120, 1003, -240, -180,
                   2001, 0, 0, 1, 0, 60)
check(made == want, "written bytes %r" % made)
back = ogr.Open("/vsimem/made.tlg")
check(back is not None and back.GetLayer(0).GetFeatureCount() == 3, "written file read back")
back = None
gdal.Unlink("/vsimem/made.tlg")

print("python_gdal_test: %d checks passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
