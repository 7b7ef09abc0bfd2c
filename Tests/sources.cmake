list(APPEND TVX_NATIVE_SOURCES ${TVX_DIR}/Native/PosixSystem.cpp)
list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/Common/TextTest.cpp ${TVX_DIR}/Common/FileTest.cpp
     ${TVX_DIR}/Common/ByteViewTest.cpp ${TVX_DIR}/Common/TreeFileTest.cpp
     ${TVX_DIR}/Common/TruncateTest.cpp ${TVX_DIR}/Common/SampleFormatTest.cpp)
list(APPEND TVX_BUILDER_SOURCES ${TVX_DIR}/Builders/ByteWriter.cpp ${TVX_DIR}/Builders/TempFile.cpp
     ${TVX_DIR}/Builders/PatchMasterBuilder.cpp ${TVX_DIR}/Builders/PulseBuilder.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/Common/WorksheetWriterTest.cpp
     ${TVX_DIR}/Common/ImportRoadTest.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/Common/FileDialogTest.cpp
     ${TVX_DIR}/Host/HostWorksheetTest.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/Common/SettingsTest.cpp)
list(APPEND TVX_NATIVE_SOURCES ${TVX_DIR}/Native/PosixNarrowFile.cpp)
list(APPEND TVX_BUILDER_SOURCES ${TVX_DIR}/Builders/SonBuilder.cpp)
