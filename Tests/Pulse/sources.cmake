list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/PulseReaderTest.cpp ${TVX_DIR}/PulseStimulusTest.cpp)
