// The single-file stb reader and writer, compiled once (third-party code: built without our warning set).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FILE_NAME_CONVERSION
#include <stb/stb_image_write.h>
