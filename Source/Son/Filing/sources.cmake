list(APPEND TVX_READER_SOURCES ${TVX_DIR}/SonFormat.cpp ${TVX_DIR}/SonSlots.cpp
     ${TVX_DIR}/SonOpen.cpp ${TVX_DIR}/SonHeaders.cpp ${TVX_DIR}/SonBlocks.cpp
     ${TVX_DIR}/SonRead.cpp ${TVX_DIR}/SonSegments.cpp ${TVX_DIR}/SonFilter.cpp
     ${TVX_DIR}/SonWrite.cpp ${TVX_DIR}/SonCreate.cpp ${TVX_DIR}/SonEdit.cpp)
