# giflib (Debian libgif-dev) serves the GIF suites as an independent decoder: tests only.
target_link_libraries(test_gif_oracle PRIVATE gif)
