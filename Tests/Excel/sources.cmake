list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/SonExportTest.cpp ${TVX_DIR}/DamagedFileTest.cpp ${TVX_DIR}/ExportRecordings.cpp
     ${TVX_DIR}/RepeatedImportTest.cpp ${TVX_DIR}/SheetFailureTest.cpp
     ${TVX_DIR}/AllocationFailureTest.cpp ${TVX_DIR}/LinkedExport.cpp
     ${TVX_DIR}/LibraryImportsTest.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/LibraryExport.cpp ${TVX_DIR}/StoredSettings.cpp ${TVX_DIR}/PatchMasterExportTest.cpp
     ${TVX_DIR}/PulseExportTest.cpp ${TVX_DIR}/SeriesDialogTest.cpp)
