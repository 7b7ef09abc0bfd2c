list(APPEND TVX_READER_SOURCES ${TVX_DIR}/PatchMasterTrees.cpp ${TVX_DIR}/PatchMasterOpen.cpp
     ${TVX_DIR}/PatchMasterReader.cpp ${TVX_DIR}/PatchMasterTraces.cpp
     ${TVX_DIR}/PatchMasterStimulus.cpp)
list(APPEND TVX_WINDOWS_SOURCES ${TVX_DIR}/PatchMasterImportDialog.cpp
     ${TVX_DIR}/PatchMasterSystemTime.cpp)
