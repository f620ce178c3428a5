# rotate_crop_warnings: the warning set every target of the project builds with.
add_library(rotate_crop_warnings INTERFACE)
target_compile_options(rotate_crop_warnings INTERFACE -Wall -Wextra -Wshadow -Wsign-conversion)
if(ROTATE_CROP_WERROR)
  target_compile_options(rotate_crop_warnings INTERFACE -Werror)
endif()
