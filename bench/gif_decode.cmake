# giflib: encodes the generated pictures and is the decoder Kestrune's reader is measured
# against (DGifSlurp), in the same run.
target_link_libraries(bench_gif_decode PRIVATE gif)
