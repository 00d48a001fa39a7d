/*
 * Connects map data files to GDAL: it describes the driver, decides from a name and the first
 * bytes whether a file is its own, and hands the real work on. Open runs Identify and then
 * OpenMap, which builds the reading data set; Create goes straight to WriteDataset::Create. Both
 * cut off a "TLG:" prefix first, so the code behind them sees plain file names. PlausibleStart is
 * the content test used both for identifying a file and for opening a prefixed name.
 */
#include "gdalplugin/tlg_driver.h"

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_priv.h>

#include <string>

#include "gdalplugin/tlg_help.h"
#include "gdalplugin/tlg_read.h"
#include "gdalplugin/tlg_write.h"
#include "mapdata/map_record.h"
#include "tools/tlgmake/errors.h"
#include "tools/tlgmake/tlg_to_text.h"


namespace tlg {
namespace {

// Open and Create skip this prefix with a literal 4, its length, so a prefix of another length
// needs changes there too.
constexpr const char* kPrefix = "TLG:";

bool Prefixed(const char* name) { return STARTS_WITH_CI(name, kPrefix); }

// Ends in ".tlg", or in ".tlg.gz" read through /vsigzip/.
bool HasExtension(const char* name) {
  std::string s = name;
  // Only ".gz" is cut: "/vsigzip/a.tlg.gz" is tested as "/vsigzip/a.tlg", while a bare "a.tlg.gz"
  // keeps its ending and is refused.
  if (STARTS_WITH(name, "/vsigzip/") && s.size() > 3 && EQUAL(s.c_str() + s.size() - 3, ".gz"))
    s.resize(s.size() - 3);
  return s.size() > 4 && EQUAL(s.c_str() + s.size() - 4, ".tlg");
}

// A prefixed name is claimed on the name alone, because the header bytes GDAL collected belong to
// the name with its prefix, not to the file behind it. Open makes the content test for that case.
int Identify(GDALOpenInfo* info) {
  if (!(info->nOpenFlags & GDAL_OF_VECTOR)) return FALSE;
  if (Prefixed(info->pszFilename)) return TRUE;
  if (!HasExtension(info->pszFilename) || info->bIsDirectory || info->fpL == nullptr)
    return FALSE;
  return PlausibleStart(info->pabyHeader, static_cast<size_t>(info->nHeaderBytes));
}

GDALDataset* Open(GDALOpenInfo* info) {
  // Opened for update too (as ogrinfo -sql asks), but read only: its layer
  // refuses every change.
  if (!Identify(info)) return nullptr;
  if (!Prefixed(info->pszFilename)) return OpenMap(info->pszFilename);
  const std::string path = info->pszFilename + 4;
  // Opens the file under its real name to get its first bytes. The user asked for this driver by
  // prefix, so a failure is reported here, whereas an unprefixed file that does not fit is passed
  // over silently.
  GDALOpenInfo inner(path.c_str(), GA_ReadOnly);
  if (inner.bIsDirectory || inner.fpL == nullptr ||
      !PlausibleStart(inner.pabyHeader, static_cast<size_t>(inner.nHeaderBytes))) {
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s", Shown(path).c_str(),
             inner.fpL == nullptr ? "cannot be opened" : "not a map data file");
    return nullptr;
  }
  return OpenMap(path);
}

GDALDataset* Create(const char* name, int /*x*/, int /*y*/, int bands, GDALDataType /*type*/,
                    char** options) {
  if (bands != 0) {
    CPLError(CE_Failure, CPLE_NotSupported, "TLG: map data files hold no rasters");
    return nullptr;
  }
  return WriteDataset::Create(Prefixed(name) ? name + 4 : name, options);
}

// The limits repeat those enforced by FeatureSettings and WriteDataset::Create; change both
// together.
constexpr const char* kCreationOptions =
    "<CreationOptionList>"
    "<Option name='CODE' type='int' min='6' max='32767' default='1000' "
    "description='header code of each line'/>"
    "<Option name='LEVEL' type='int' min='1' max='5' default='1' "
    "description='level of each point'/>"
    "<Option name='CODE_FIELD' type='string' "
    "description='integer field giving each feature&apos;s header code'/>"
    "<Option name='LEVEL_FIELD' type='string' "
    "description='integer field giving each feature&apos;s point level'/>"
    "<Option name='LEVELS' type='string-select' "
    "description='AUTO: levels from simplifying each line at 32, 16, 8 and 4 minutes'>"
    "<Value>AUTO</Value></Option>"
    "<Option name='MAX_LEVEL' type='int' min='1' max='5' default='5' "
    "description='leave out points above this level (ends are kept)'/>"
    "</CreationOptionList>";

// No defaults are stated, since an option left out takes the data set's setting. LEVELS and
// MAX_LEVEL are absent because they configure the one sink that the layers share.
constexpr const char* kLayerCreationOptions =
    "<LayerCreationOptionList>"
    "<Option name='CODE' type='int' min='6' max='32767' "
    "description='header code of each line of this layer'/>"
    "<Option name='LEVEL' type='int' min='1' max='5' "
    "description='level of each point of this layer'/>"
    "<Option name='CODE_FIELD' type='string' "
    "description='integer field giving each feature&apos;s header code'/>"
    "<Option name='LEVEL_FIELD' type='string' "
    "description='integer field giving each feature&apos;s point level'/>"
    "</LayerCreationOptionList>";

}  // namespace

bool PlausibleStart(const unsigned char* bytes, size_t n) {
  if (n == 0) return true;
  if (n < static_cast<size_t>(kMapRecordSize)) return false;
  // Steps over whole records only; a last one cut off by the end of the header is not judged.
  for (size_t at = 0; at + kMapRecordSize <= n; at += kMapRecordSize)
    if (!Plausible(DecodeMapRecord(bytes + at))) return false;
  return true;
}

void RegisterDriver() {
  if (!GDAL_CHECK_VERSION("TLG driver")) return;
  // GDAL may call both exported entry points; the second call finds the name taken and stops.
  if (GDALGetDriverByName("TLG") != nullptr) return;
  auto* d = new GDALDriver();
  d->SetDescription("TLG");
  d->SetMetadataItem(GDAL_DCAP_VECTOR, "YES");
  d->SetMetadataItem(GDAL_DMD_LONGNAME, "Terralog map data file");
  d->SetMetadataItem(GDAL_DMD_EXTENSION, "tlg");
  d->SetMetadataItem(GDAL_DMD_HELPTOPIC, TERRALOG_TLG_HELP);
  d->SetMetadataItem(GDAL_DMD_CONNECTION_PREFIX, kPrefix);
  d->SetMetadataItem(GDAL_DCAP_VIRTUALIO, "YES");
  d->SetMetadataItem(GDAL_DCAP_CREATE, "YES");
  d->SetMetadataItem(GDAL_DCAP_MEASURED_GEOMETRIES, "YES");
  d->SetMetadataItem(GDAL_DCAP_CURVE_GEOMETRIES, "YES");
  d->SetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES,
                     "Integer Integer64 Real String Date Time DateTime Binary IntegerList "
                     "Integer64List RealList StringList");
  d->SetMetadataItem(GDAL_DMD_CREATIONOPTIONLIST, kCreationOptions);
  d->SetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST, kLayerCreationOptions);
  d->pfnIdentify = Identify;
  d->pfnOpen = Open;
  d->pfnCreate = Create;
  // The driver manager owns the driver from here on, so it is not deleted.
  GetGDALDriverManager()->RegisterDriver(d);
}

}  // namespace tlg
