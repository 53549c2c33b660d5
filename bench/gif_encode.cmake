# The GIF encoding benchmark measures giflib's encoder beside Kestrune's.
target_link_libraries(bench_gif_encode PRIVATE gif)
