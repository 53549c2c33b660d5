# The PNG suites share ImageMagick-oracle and PNG-building helpers.
foreach(suite test_png_codec test_png_branch test_bounded_cost)
  if(TARGET ${suite})
    target_sources(${suite} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/PngTestSupport.cpp)
  endif()
endforeach()
