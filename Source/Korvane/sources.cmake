list(APPEND TVX_READER_SOURCES ${TVX_DIR}/KorvaneAccess.cpp ${TVX_DIR}/KorvaneReader.cpp
     ${TVX_DIR}/KorvaneSampleBlocks.cpp ${TVX_DIR}/KorvaneLayoutReader.cpp
     ${TVX_DIR}/KorvaneMarkerReader.cpp ${TVX_DIR}/KorvaneV1Reader.cpp
     ${TVX_DIR}/KorvaneV2Reader.cpp ${TVX_DIR}/KorvaneV4Reader.cpp ${TVX_DIR}/KorvaneV5Reader.cpp)
list(APPEND TVX_WINDOWS_SOURCES ${TVX_DIR}/KorvaneImportDialog.cpp)
