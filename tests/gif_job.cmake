target_link_libraries(test_gif_job PRIVATE gif)
