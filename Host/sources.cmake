# TVX_HOST_SOURCES: the worksheet stand-in and the dialog driver; TVX_HOST_PROGRAM: the program.
list(APPEND TVX_HOST_SOURCES ${TVX_DIR}/DialogDriver.cpp ${TVX_DIR}/HostWorksheet.cpp)
list(APPEND TVX_HOST_PROGRAM ${TVX_DIR}/HostMain.cpp)
