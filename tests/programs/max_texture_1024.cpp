// Linked into a test build of the program that runs as if its OpenGL took
// textures of at most 1024 x 1024: the program's own calls of glGetIntegerv
// are wrapped at link time and read 1024 for GL_MAX_TEXTURE_SIZE, and every
// texture image that it uploads is written to stderr.
#include <GL/gl.h>

#include <cstdio>

extern "C" {
void __real_glGetIntegerv(GLenum name, GLint* values);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels);

void __wrap_glGetIntegerv(GLenum name, GLint* values) {
    __real_glGetIntegerv(name, values);
    if (name == GL_MAX_TEXTURE_SIZE) {
        values[0] = 1024;
    }
}

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const void* pixels) {
    std::fprintf(stderr, "texture image: level %d, %d x %d\n", level, width, height);
    __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type,
                        pixels);
}
}
