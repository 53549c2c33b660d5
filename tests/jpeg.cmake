# The JPEG suites share picture and oracle helpers.
add_library(kestrune_jpeg_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/JpegTestSupport.cpp)
target_link_libraries(kestrune_jpeg_test_support PUBLIC kestrune_test_support)
foreach(suite test_jpeg_image test_jpeg_job test_bounded_cost)
  if(TARGET ${suite})
    target_link_libraries(${suite} PRIVATE kestrune_jpeg_test_support)
  endif()
endforeach()
