# The encoder and writer suites that decode with giflib as an independent oracle.
foreach(suite test_gif_enc_rle test_gif_writer_roundtrip)
  if(TARGET ${suite})
    target_link_libraries(${suite} PRIVATE gif)
  endif()
endforeach()
