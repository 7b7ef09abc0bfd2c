list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/ATFParserTest.cpp ${TVX_DIR}/ATFReaderTest.cpp)
list(APPEND TVX_BUILDER_SOURCES ${TVX_DIR}/../Builders/AtfText.cpp)
list(APPEND TVX_SAMPLE_SOURCES ${TVX_DIR}/AtfSamples.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/../Excel/AtfExportTest.cpp)
