/* The stb implementations the demo uses (PNG decoding from memory, Ogg
   Vorbis decoding). On Linux they come from the system's libstb; the
   Windows build compiles them in. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <stb_vorbis.h>
