list(APPEND TVX_TEST_SOURCES ${TVX_DIR}/PreviewGeometryTest.cpp)
list(APPEND TVX_WINDOWS_TEST_SOURCES ${TVX_DIR}/DialogDriverTest.cpp ${TVX_DIR}/TestDialogs.rc
     ${TVX_DIR}/SectionDialogTest.cpp ${TVX_DIR}/ImportDialogTest.cpp
     ${TVX_DIR}/RememberedSettingsTest.cpp ${TVX_DIR}/HelpTest.cpp
     ${TVX_DIR}/NarrowFormsTest.cpp)

# The stand-in web browser of the Help tests: it records the command line it was started with.
if(WIN32)
  add_executable(tvx_record_command ${TVX_DIR}/RecordCommand.cpp)
  target_include_directories(tvx_record_command PRIVATE ${CMAKE_SOURCE_DIR}/Source)
  target_link_options(tvx_record_command PRIVATE -static)
endif()
