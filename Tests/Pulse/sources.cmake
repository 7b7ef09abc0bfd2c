list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/PulseReaderTest.cpp ${TVX_DIR}/PulseStimulusTest.cpp)
list(APPEND TVX_SAMPLE_SOURCES ${TVX_DIR}/PulseSamples.cpp)
