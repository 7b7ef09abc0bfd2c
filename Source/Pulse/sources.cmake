list(APPEND TVX_READER_SOURCES ${TVX_DIR}/PulseOpen.cpp ${TVX_DIR}/PulseQueries.cpp
     ${TVX_DIR}/PulseTraces.cpp ${TVX_DIR}/PulseStimulus.cpp)
list(APPEND TVX_WINDOWS_SOURCES ${TVX_DIR}/PulseImportDialog.cpp)
