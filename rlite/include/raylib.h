/* rlite: the part of the raylib 5.0 C interface that Vossamir uses,
 * with the same names, types and signatures. */
#ifndef RAYLIB_H
#define RAYLIB_H

#include <stdarg.h>

#define RAYLIB_VERSION_MAJOR 5
#define RAYLIB_VERSION_MINOR 0
#define RAYLIB_VERSION_PATCH 0
#define RAYLIB_VERSION "5.0"

#ifndef RLAPI
#define RLAPI
#endif

#if defined(__cplusplus)
// C++ has no standard compound literal, so here the braces follow the bare type name: RED becomes
// Color{ 230, 41, 55, 255 }, while C gets (Color){ 230, 41, 55, 255 }.
#define CLITERAL(type) type
#else
#include <stdbool.h>
#define CLITERAL(type) (type)
#endif

// Initialisers here are positional, so the field order must stay red, green, blue, alpha; an alpha
// of 255 is opaque and 0 fully transparent.
typedef struct Color {
    unsigned char r;
    unsigned char g;
    unsigned char b;
    unsigned char a;
} Color;

// One colour a line, aligned.
// clang-format off
#define LIGHTGRAY  CLITERAL(Color){ 200, 200, 200, 255 }
#define GRAY       CLITERAL(Color){ 130, 130, 130, 255 }
#define DARKGRAY   CLITERAL(Color){ 80, 80, 80, 255 }
#define YELLOW     CLITERAL(Color){ 253, 249, 0, 255 }
#define GOLD       CLITERAL(Color){ 255, 203, 0, 255 }
#define ORANGE     CLITERAL(Color){ 255, 161, 0, 255 }
#define PINK       CLITERAL(Color){ 255, 109, 194, 255 }
#define RED        CLITERAL(Color){ 230, 41, 55, 255 }
#define MAROON     CLITERAL(Color){ 190, 33, 55, 255 }
#define GREEN      CLITERAL(Color){ 0, 228, 48, 255 }
#define LIME       CLITERAL(Color){ 0, 158, 47, 255 }
#define DARKGREEN  CLITERAL(Color){ 0, 117, 44, 255 }
#define SKYBLUE    CLITERAL(Color){ 102, 191, 255, 255 }
#define BLUE       CLITERAL(Color){ 0, 121, 241, 255 }
#define DARKBLUE   CLITERAL(Color){ 0, 82, 172, 255 }
#define PURPLE     CLITERAL(Color){ 200, 122, 255, 255 }
#define VIOLET     CLITERAL(Color){ 135, 60, 190, 255 }
#define DARKPURPLE CLITERAL(Color){ 112, 31, 126, 255 }
#define BEIGE      CLITERAL(Color){ 211, 176, 131, 255 }
#define BROWN      CLITERAL(Color){ 127, 106, 79, 255 }
#define DARKBROWN  CLITERAL(Color){ 76, 63, 47, 255 }
#define WHITE      CLITERAL(Color){ 255, 255, 255, 255 }
#define BLACK      CLITERAL(Color){ 0, 0, 0, 255 }
#define BLANK      CLITERAL(Color){ 0, 0, 0, 0 }
#define MAGENTA    CLITERAL(Color){ 255, 0, 255, 255 }
#define RAYWHITE   CLITERAL(Color){ 245, 245, 245, 255 }
// clang-format on

typedef enum {
    // The values count up with severity from 0 to LOG_NONE at 7, so a threshold can be a plain
    // comparison; inserting a level in the middle would renumber those after it.
    LOG_ALL = 0,
    LOG_TRACE,
    LOG_DEBUG,
    LOG_INFO,
    LOG_WARNING,
    LOG_ERROR,
    LOG_FATAL,
    LOG_NONE
} TraceLogLevel;

typedef enum {
    // The left button must stay 0, because the game passes a literal 0 to IsMouseButtonPressed.
    MOUSE_BUTTON_LEFT    = 0,
    MOUSE_BUTTON_RIGHT   = 1,
    MOUSE_BUTTON_MIDDLE  = 2,
    MOUSE_BUTTON_SIDE    = 3,
    MOUSE_BUTTON_EXTRA   = 4,
    MOUSE_BUTTON_FORWARD = 5,
    MOUSE_BUTTON_BACK    = 6
} MouseButton;

/* Key codes are the window system's (GLFW) codes. */
typedef enum {
    KEY_NULL          = 0,
    KEY_SPACE         = 32,
    KEY_ESCAPE        = 256,
    KEY_ENTER         = 257,
    KEY_F12           = 301,
    // Left and right modifiers have codes of their own, so a test for either Ctrl key has to check
    // both 341 and 345.
    KEY_LEFT_SHIFT    = 340,
    KEY_LEFT_CONTROL  = 341,
    KEY_LEFT_ALT      = 342,
    KEY_RIGHT_SHIFT   = 344,
    KEY_RIGHT_CONTROL = 345,
    KEY_RIGHT_ALT     = 346
} KeyboardKey;

// The arguments arrive as a va_list matching the printf-style text; a callback that walks them
// twice needs va_copy first.
typedef void (*TraceLogCallback)(int logLevel, const char *text, va_list args);

#if defined(__cplusplus)
extern "C" {
#endif

/* Window and frame loop */
RLAPI void InitWindow(int width, int height, const char *title);
RLAPI void CloseWindow(void);
RLAPI bool WindowShouldClose(void);
// InitWindow returns nothing, so callers learn of a failure here and must ask before they draw.
RLAPI bool IsWindowReady(void);
RLAPI void SetTargetFPS(int fps);
RLAPI void SetExitKey(int key);
RLAPI double GetTime(void);

/* Drawing */
RLAPI void BeginDrawing(void);
// Ends the frame that BeginDrawing opened; the icon maker collects its finished picture after this
// call and before CloseWindow.
RLAPI void EndDrawing(void);
RLAPI void ClearBackground(Color color);
RLAPI void DrawRectangle(int posX, int posY, int width, int height, Color color);
RLAPI void DrawText(const char *text, int posX, int posY, int fontSize, Color color);
RLAPI int MeasureText(const char *text, int fontSize);

/* Input */
RLAPI int GetMouseX(void);
RLAPI int GetMouseY(void);
// True for the press itself, not while the button is held. Both of the game's blocks ask in the
// same frame, so asking must not use the press up.
RLAPI bool IsMouseButtonPressed(int button);
RLAPI bool IsMouseButtonDown(int button);
RLAPI bool IsKeyPressed(int key);
RLAPI bool IsKeyDown(int key);

/* Log */
RLAPI void TraceLog(int logLevel, const char *text, ...);
// May be called before InitWindow, as the icon maker does with LOG_WARNING to keep the start-up
// messages quiet.
RLAPI void SetTraceLogLevel(int logLevel);
RLAPI void SetTraceLogCallback(TraceLogCallback callback);

#if defined(__cplusplus)
}
#endif

#endif /* RAYLIB_H */
