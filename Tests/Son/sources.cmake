list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/SonFilingTest.cpp ${TVX_DIR}/SONReaderTest.cpp)
