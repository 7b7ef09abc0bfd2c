list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/PatchMasterReaderTest.cpp
     ${TVX_DIR}/PatchMasterStimulusTest.cpp)
list(APPEND TVX_SAMPLE_SOURCES ${TVX_DIR}/PatchMasterSamples.cpp)
