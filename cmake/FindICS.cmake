# Finds libics (Debian: libics-dev) and defines the imported target ICS::ics.
find_path(ICS_INCLUDE_DIR libics.h)
find_library(ICS_LIBRARY NAMES ics)
find_package(ZLIB REQUIRED)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(ICS REQUIRED_VARS ICS_LIBRARY ICS_INCLUDE_DIR)
if(ICS_FOUND AND NOT TARGET ICS::ics)
  add_library(ICS::ics UNKNOWN IMPORTED GLOBAL)
  set_target_properties(ICS::ics PROPERTIES
    IMPORTED_LOCATION "${ICS_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ICS_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
