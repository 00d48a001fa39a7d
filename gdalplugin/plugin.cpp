// The entry points GDAL looks for when it loads ogr_TLG.so from its plugin
// folder (or GDAL_DRIVER_PATH): RegisterOGRTLG by the file's name, and
// GDALRegisterMe as the general one.
#include "gdalplugin/tlg_driver.h"

#define TLG_EXPORT extern "C" __attribute__((visibility("default")))

TLG_EXPORT void RegisterOGRTLG() { tlg::RegisterDriver(); }
TLG_EXPORT void GDALRegisterMe() { tlg::RegisterDriver(); }
