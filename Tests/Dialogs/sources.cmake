list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/PreviewGeometryTest.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/DialogDriverTest.cpp ${TVX_DIR}/TestDialogs.rc
     ${TVX_DIR}/SectionDialogTest.cpp ${TVX_DIR}/ImportDialogTest.cpp)
