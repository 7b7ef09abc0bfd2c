list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/SonFilingTest.cpp ${TVX_DIR}/SONReaderTest.cpp)
list(APPEND TVX_SAMPLE_SOURCES ${TVX_DIR}/SonSample.cpp)
