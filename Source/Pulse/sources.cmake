list(APPEND TVX_READER_SOURCES ${TVX_DIR}/PulseOpen.cpp ${TVX_DIR}/PulseQueries.cpp
     ${TVX_DIR}/PulseTraces.cpp ${TVX_DIR}/PulseStimulus.cpp)
