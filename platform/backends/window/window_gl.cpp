/*
 * Draws the window's picture with OpenGL 3.3, through function pointers looked up at run time.
 * Control starts in make, which creates the context and has prepare load the functions, link one
 * program for the look and one for plain frames, and create the textures; a failure at any of
 * these steps comes back as text. Each draw then goes through begin, which clears the framebuffer
 * and sets the viewport, uploads what it needs, sets its program's uniforms, draws one triangle
 * and swaps. Calls act on the context that prepare made current, so drawing and destruction belong
 * on that same thread.
 */
#include "platform/backends/window/window_gl.h"

#include <SDL_opengl.h>

#include <vector>

#include "platform/look/crt_shader.h"

namespace platform {

// The OpenGL functions used here, each asked of SDL by name (none is linked: a system's OpenGL
// library is found at run time, or the look is drawn by the processor).
struct window_gl::functions {
// The one list of functions, expanded twice: into the members below and into the lookups in load,
// so a new function needs an entry only here. The last group takes its pointer types from the
// header's declarations; decltype does not evaluate them, so nothing has to be linked.
#define FRACTAL_TREE_GL_FUNCTIONS(F)                                                                                   \
    F(PFNGLCREATESHADERPROC, glCreateShader)                                                                           \
    F(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                           \
    F(PFNGLCOMPILESHADERPROC, glCompileShader)                                                                         \
    F(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                             \
    F(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                                   \
    F(PFNGLDELETESHADERPROC, glDeleteShader)                                                                           \
    F(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                                         \
    F(PFNGLATTACHSHADERPROC, glAttachShader)                                                                           \
    F(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                             \
    F(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                           \
    F(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                                 \
    F(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                                         \
    F(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                               \
    F(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                                               \
    F(PFNGLUNIFORM1IPROC, glUniform1i)                                                                                 \
    F(PFNGLUNIFORM1FPROC, glUniform1f)                                                                                 \
    F(PFNGLUNIFORM2FPROC, glUniform2f)                                                                                 \
    F(PFNGLUNIFORM2IPROC, glUniform2i)                                                                                 \
    F(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                                     \
    F(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                                     \
    F(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                               \
    F(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                                         \
    F(decltype(&::glGenTextures), glGenTextures)                                                                       \
    F(decltype(&::glDeleteTextures), glDeleteTextures)                                                                 \
    F(decltype(&::glBindTexture), glBindTexture)                                                                       \
    F(decltype(&::glTexImage2D), glTexImage2D)                                                                         \
    F(decltype(&::glTexParameteri), glTexParameteri)                                                                   \
    F(decltype(&::glPixelStorei), glPixelStorei)                                                                       \
    F(decltype(&::glViewport), glViewport)                                                                             \
    F(decltype(&::glClearColor), glClearColor)                                                                         \
    F(decltype(&::glClear), glClear)                                                                                   \
    F(decltype(&::glDrawArrays), glDrawArrays)                                                                         \
    F(decltype(&::glFinish), glFinish)
// Null until load has run, which lets the destructor tell what it may call.
#define FRACTAL_TREE_GL_MEMBER(type, name) type name = nullptr;
    FRACTAL_TREE_GL_FUNCTIONS(FRACTAL_TREE_GL_MEMBER)

    // False where the driver lacks one.
    bool load() {
        bool all = true;
// The lookup stands before `&& all`, so it runs for each name even after one was missing. Turned
// round, the first missing function would leave the ones after it null.
#define FRACTAL_TREE_GL_LOAD(type, name)                                                                               \
    all = (name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name))) != nullptr && all;
        FRACTAL_TREE_GL_FUNCTIONS(FRACTAL_TREE_GL_LOAD)
        return all;
    }
};

namespace {

constexpr const char* shader_version = "#version 330 core";

// Whether OpenGL says that `made` (a shader or a program) was made; otherwise its words, after
// `what`, go to `why`. `status_of` and `log_of` are the pair of calls for its kind.
template <typename StatusOf, typename LogOf>
bool made_well(GLuint made, StatusOf status_of, LogOf log_of, GLenum status, const char* what, std::string& why) {
    GLint done = 0;
    status_of(made, status, &done);
    if (done) return true;
    // Zeroed, and one byte longer than log_of is told, so the text is terminated even if the
    // driver writes nothing.
    char log[1024] = {};
    log_of(made, sizeof log - 1, nullptr, log);
    // With `what` in front, `why` is not empty even when the driver's log is. That matters because
    // make takes an empty string from prepare for success.
    why = std::string(what) + log;
    return false;
}

// A compiled shader, or 0 and the compiler's words in `why`.
unsigned compiled(const window_gl::functions& gl, GLenum kind, const std::string& source, std::string& why) {
    const GLuint shader = gl.glCreateShader(kind);
    const char* text = source.c_str();
    // A null array of lengths means the text ends at its null character. OpenGL copies it, so
    // `source` need not outlive the call.
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    if (made_well(shader, gl.glGetShaderiv, gl.glGetShaderInfoLog, GL_COMPILE_STATUS,
                  "its shader did not compile: ", why))
        return shader;
    gl.glDeleteShader(shader);
    return 0;
}

// A program the caller must delete, or 0 with the words of the first step that failed in `why`.
// The fragment shader is not tried after a failed vertex shader.
unsigned linked(const window_gl::functions& gl, const std::string& fragment, std::string& why) {
    const unsigned vertex_shader = compiled(gl, GL_VERTEX_SHADER, picture_vertex_shader(shader_version), why);
    const unsigned fragment_shader = vertex_shader ? compiled(gl, GL_FRAGMENT_SHADER, fragment, why) : 0;
    if (!fragment_shader) {
        if (vertex_shader) gl.glDeleteShader(vertex_shader);
        return 0;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex_shader);
    gl.glAttachShader(program, fragment_shader);
    gl.glLinkProgram(program);
    // Deleting an attached shader only marks it: it goes when its program does. Both can therefore
    // be let go here, whether or not the link succeeded.
    gl.glDeleteShader(vertex_shader);
    gl.glDeleteShader(fragment_shader);
    if (made_well(program, gl.glGetProgramiv, gl.glGetProgramInfoLog, GL_LINK_STATUS,
                  "its shaders did not link: ", why))
        return program;
    gl.glDeleteProgram(program);
    return 0;
}

// A new texture, left bound to the active unit. It has no image until a draw uploads one.
unsigned texture(const window_gl::functions& gl) {
    GLuint made = 0;
    gl.glGenTextures(1, &made);
    gl.glBindTexture(GL_TEXTURE_2D, made);
    // The default minifying filter reads mipmaps, and none are uploaded: without this line the
    // texture would be incomplete and could not be sampled.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return made;
}

}  // namespace

std::variant<std::unique_ptr<window_gl>, std::string> window_gl::make(SDL_Window* window) {
    // The version and profile are read when a context is created, so they must be set before that
    // call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return std::string("no OpenGL 3.3 context: ") + SDL_GetError();
    std::unique_ptr<window_gl> made(new window_gl(window, context));
    // On failure `made` is destroyed on return, and its destructor releases the context and
    // whatever prepare had created by then.
    if (std::string why = made->prepare(); !why.empty()) return why;
    return made;
}

// Takes over the context, which the destructor deletes, but not the window, which must outlive
// this object.
window_gl::window_gl(SDL_Window* window, SDL_GLContext context)
    : window_(window), context_(context), gl_(std::make_unique<functions>()) {}

window_gl::~window_gl() {
    // The driver's own threads may still be drawing the last frames: they finish before the
    // context, and the window under it, go (the context is this thread's current one).
    if (gl_->glFinish) gl_->glFinish();
    // The pointers are tested because prepare may have stopped before load, or load may have
    // missed some. Names still 0 need no test, since OpenGL ignores 0 in these deletions.
    if (gl_->glDeleteTextures) {
        const GLuint textures[] = {lit_, glow_, picture_};
        gl_->glDeleteTextures(3, textures);
    }
    if (gl_->glDeleteProgram) {
        gl_->glDeleteProgram(look_program_);
        gl_->glDeleteProgram(sharp_program_);
    }
    if (gl_->glDeleteVertexArrays) gl_->glDeleteVertexArrays(1, &vertices_);
    if (gl_->glFinish) gl_->glFinish();
    SDL_GL_DeleteContext(context_);
}

// Returns an empty string on success. The context is made current first because the lookups, the
// swap interval and the GL calls below depend on the current one.
std::string window_gl::prepare() {
    if (SDL_GL_MakeCurrent(window_, context_) != 0)
        return std::string("its OpenGL context cannot be made current: ") + SDL_GetError();
    if (!gl_->load()) return "its OpenGL lacks functions the look needs";
    // Frames at the program's own pace, never held for the display's refresh.
    SDL_GL_SetSwapInterval(0);
    std::string why;
    look_program_ = linked(*gl_, crt_fragment_shader(shader_version), why);
    if (!look_program_) return why;
    sharp_program_ = linked(*gl_, sharp_fragment_shader(shader_version), why);
    if (!sharp_program_) return why;
    // A core profile cannot draw without a vertex array bound. This one stays empty: no buffer or
    // attribute is set, so the vertex shader has to make the corners itself.
    gl_->glGenVertexArrays(1, &vertices_);
    lit_ = texture(*gl_);
    glow_ = texture(*gl_);
    picture_ = texture(*gl_);
    return {};
}

// Asked anew at each call, so a resize is seen by the next draw. On a high-density display it can
// be larger than the window's size in screen units.
std::pair<int, int> window_gl::drawable_size() const {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    return {width, height};
}

// The place counts from the top and OpenGL from the bottom. In an 800 x 701 framebuffer the
// picture is 800 x 600 with top 50, so its lower edge is at 701 - 50 - 600 = 51.
void window_gl::begin(const picture_place& place) {
    const auto [width, height] = drawable_size();
    gl_->glViewport(0, 0, width, height);
    gl_->glClearColor(0, 0, 0, 1);
    // The clear is not limited by the viewport, so it reaches the bars around the picture. It is
    // needed for each frame, as a swap leaves the back buffer's contents undefined.
    gl_->glClear(GL_COLOR_BUFFER_BIT);
    // The picture's rectangle, its lower left corner counted from the framebuffer's bottom.
    gl_->glViewport(place.left, height - place.top - place.height, place.width, place.height);
    gl_->glBindVertexArray(vertices_);
}

void window_gl::draw_look(const look_light& look, const picture_place& place) {
    begin(place);
    // Compared by address, not by content. light_ keeps the uploaded light alive, so a later light
    // cannot get the same address and be passed over.
    if (look.light != light_) {
        gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (const auto& [name, values] : {std::pair{lit_, &look.light->lit}, std::pair{glow_, &look.light->glow}}) {
            gl_->glBindTexture(GL_TEXTURE_2D, name);
            // Floating-point texels keep values above 1, which a normalized format would clamp.
            // Each array must hold lit_width * lit_height * 3 floats.
            gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB32F, lit_width, lit_height, 0, GL_RGB, GL_FLOAT, values->data());
        }
        light_ = look.light;
    }
    const int height = drawable_size().second;
    // glUniform calls set the program in use, so this comes before them.
    gl_->glUseProgram(look_program_);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, lit_);
    gl_->glActiveTexture(GL_TEXTURE1);
    gl_->glBindTexture(GL_TEXTURE_2D, glow_);
    // A sampler takes the number of a texture unit, not a texture's name. A uniform name the
    // program lacks gives location -1, which is ignored without an error.
    gl_->glUniform1i(gl_->glGetUniformLocation(look_program_, "lit"), 0);
    gl_->glUniform1i(gl_->glGetUniformLocation(look_program_, "glow"), 1);
    // The same lower left corner as begin's viewport, in framebuffer pixels; the two must change
    // together.
    gl_->glUniform2f(gl_->glGetUniformLocation(look_program_, "origin"), static_cast<float>(place.left),
                     static_cast<float>(height - place.top - place.height));
    gl_->glUniform2i(gl_->glGetUniformLocation(look_program_, "size"), place.width, place.height);
    gl_->glUniform1f(gl_->glGetUniformLocation(look_program_, "strength"), static_cast<float>(look.strength));
    gl_->glDrawArrays(GL_TRIANGLES, 0, 3);
    gl_->glActiveTexture(GL_TEXTURE0);
    SDL_GL_SwapWindow(window_);
}

void window_gl::draw_frame(const rgba_frame& frame, const picture_place& place) {
    begin(place);
    const int height = drawable_size().second;
    gl_->glUseProgram(sharp_program_);
    gl_->glActiveTexture(GL_TEXTURE0);
    gl_->glBindTexture(GL_TEXTURE_2D, picture_);
    // This setting persists in the context and draw_look sets it to 1, so each upload sets its
    // own. Rows of four-byte pixels need no padding at 4.
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Uploaded at each call, unlike the light, and the texture takes the frame's size each time.
    // The pixels must hold width * height * 4 bytes.
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width, frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      frame.pixels.data());
    gl_->glUniform1i(gl_->glGetUniformLocation(sharp_program_, "picture"), 0);
    gl_->glUniform2f(gl_->glGetUniformLocation(sharp_program_, "origin"), static_cast<float>(place.left),
                     static_cast<float>(height - place.top - place.height));
    gl_->glUniform2i(gl_->glGetUniformLocation(sharp_program_, "size"), place.width, place.height);
    gl_->glDrawArrays(GL_TRIANGLES, 0, 3);
    SDL_GL_SwapWindow(window_);
}

}  // namespace platform
