# vornalt_read_test_lists_whole(<directory>)
#
# ctest reads a test program's list of tests through the file gtest_discover_tests gives the
# directory (TEST_INCLUDE_FILES). With DISCOVERY_MODE PRE_TEST that file writes the list anew,
# in pieces, when the program was built after it. Two ctest runs started together in one build
# folder would write one list at once and read it half written: tests missing, tests twice, tests
# without their properties (the fixture real_home among them, so its compare would run while they
# still start). Here each such file of the directory and the folders below it is read under a
# lock of its own, held until its list is read: a second run waits for the first one's list and
# finds it whole and up to date.
function(vornalt_read_test_lists_whole directory)
  get_property(files DIRECTORY ${directory} PROPERTY TEST_INCLUDE_FILES)
  set(locked "")
  foreach(file IN LISTS files)
    string(REGEX REPLACE "\\.cmake$" "" base "${file}")
    # In a function: ctest has no lock that ends with a file (GUARD FILE ends it with a crash).
    file(CONFIGURE OUTPUT "${base}_whole.cmake" CONTENT
      "function(vornalt_read_whole)\n  file(LOCK \"${base}.lock\" GUARD FUNCTION)\n  include(\"${file}\")\nendfunction()\nvornalt_read_whole()\n")
    list(APPEND locked "${base}_whole.cmake")
  endforeach()
  set_property(DIRECTORY ${directory} PROPERTY TEST_INCLUDE_FILES "${locked}")
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    vornalt_read_test_lists_whole(${folder})
  endforeach()
endfunction()
