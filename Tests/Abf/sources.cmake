list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/AbfReaderTest.cpp ${TVX_DIR}/AbfStimulusTest.cpp
     ${TVX_DIR}/AbfQueriesTest.cpp)
list(APPEND TVX_BUILDER_SOURCES ${TVX_DIR}/../Builders/AbfBuilder.cpp)
list(APPEND TVX_SAMPLE_SOURCES ${TVX_DIR}/../Builders/AbfSample.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/AbfExportTest.cpp)
