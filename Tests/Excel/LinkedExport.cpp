/*
 * Gives a test the export it names as a function linked into the program, with no module loaded.
 */
#include "LinkedExport.h"

#include <map>

extern "C" int __stdcall XLABFFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLATFFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLKorvaneFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLSONFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLPatchMasterFileLoad(IDispatch** sheet);
extern "C" int __stdcall XLPulseFileLoad(IDispatch** sheet);

FileLoad LinkedExport(const std::string& exportName) {
  static const std::map<std::string, FileLoad> exports = {
      {"XLABFFileLoad", XLABFFileLoad},
      {"XLATFFileLoad", XLATFFileLoad},
      {"XLKorvaneFileLoad", XLKorvaneFileLoad},
      {"XLSONFileLoad", XLSONFileLoad},
      {"XLPatchMasterFileLoad", XLPatchMasterFileLoad},
      {"XLPulseFileLoad", XLPulseFileLoad}};
  // Throws std::out_of_range for a name outside the table, where CallLibraryExport would return
  // -999 for an export it cannot find.
  return exports.at(exportName);
}
