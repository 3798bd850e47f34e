# GoogleTest and GoogleMock compiled for the target from the sources Debian ships in package
# googletest, for cross builds: the host's libgtest/libgmock cannot be linked into target
# programs. Defines the targets find_package(GTest) defines: GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main, as static libraries built only when a test links them.
set(EXTRUN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")

function(extrun_gtest_from_source)
  if(NOT EXISTS ${EXTRUN_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR
      "No GoogleTest sources in ${EXTRUN_GTEST_SOURCE_DIR}: install Debian's googletest")
  endif()
  # Read by GoogleTest's option() calls (policy CMP0077); local to this function.
  set(BUILD_GMOCK ON)
  set(INSTALL_GTEST OFF)
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory(${EXTRUN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

extrun_gtest_from_source()
