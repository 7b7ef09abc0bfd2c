list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/SonFilingTest.cpp ${TVX_DIR}/SONReaderTest.cpp
     ${TVX_DIR}/SonWriteTest.cpp)
list(APPEND TVX_SAMPLE_SOURCES ${TVX_DIR}/SonSample.cpp ${TVX_DIR}/SonWrittenSample.cpp)
