list(APPEND TVX_BUILDER_SOURCES ${TVX_DIR}/../Builders/KorvaneBuilder.cpp)
list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/KorvaneReaderTest.cpp ${TVX_DIR}/KorvaneDamageTest.cpp)
list(APPEND TVX_SAMPLE_SOURCES ${TVX_DIR}/KorvaneSamples.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/../Excel/KorvaneExportTest.cpp)
