/* The interface between the program and its layout plug-ins: plain C, so that a plug-in
   needs nothing but this header and its own standard library.

   A plug-in exports InitializeTemplate, RenderPage and FinalizeTemplate (a library without
   any of them is not loaded) and may export TemplateGetInfo. The program calls them from
   one thread. A plug-in catches everything it raises and keeps no pointer it was given after
   the call returns. */
#ifndef HOURVANE_TEMPLATE_ABI_H
#define HOURVANE_TEMPLATE_ABI_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Left, top, right, bottom in device units of the page. */
typedef struct THVRect
{
    int32_t Left;
    int32_t Top;
    int32_t Right;
    int32_t Bottom;
} THVRect;

/* The drawing commands of the callback. */
enum
{
    HVCMD_TEXT = 0,        /* Text at (X, Y); Value > 0: into a box Value wide, Param aligns */
    HVCMD_TEXT_WIDTH = 1,  /* Result: width of Text */
    HVCMD_TEXT_HEIGHT = 2, /* Result: height of Text */
    HVCMD_FONT = 3,        /* Text face, Y height in layout units, Param colour, Value style */
    HVCMD_MOVE_TO = 4,
    HVCMD_LINE_TO = 5,
    HVCMD_PEN = 6,     /* Param colour, Value width */
    HVCMD_LINE = 7,    /* from (X, Y) to (Param, Value) */
    HVCMD_PICTURE = 8, /* Text file, box Param x Value, Result in: alignment, out: height */
    HVCMD_BRUSH = 9,   /* Param colour, Value 0 clear, 1 solid */
    HVCMD_FILL = 10    /* the rectangle (X, Y)-(Param, Value) */
};

/* Colours are 0x00BBGGRR. Texts are zero-terminated UTF-16. */
typedef void (*THVDrawCallback)(int32_t command, int32_t x, int32_t y, int32_t param, int32_t value,
                                const char16_t* text, int32_t* result);

/* Once per rendering, before page 0: the template data as XML text. */
typedef void (*THVInitializeTemplate)(const char16_t* data);
/* Draws one page; non-zero: more pages follow. The design is 410 units wide; Scale turns
   units into device units. */
typedef uint8_t (*THVRenderPage)(int32_t pageIndex, const THVRect* printRect,
                                 const THVRect* pageRect, double scale, THVDrawCallback callback);
/* After the last page. */
typedef void (*THVFinalizeTemplate)(void);
/* Information string Index (0 fallback font, 3 field list, 4 field kinds) into Buffer, at
   most Capacity code units including the final zero. */
typedef void (*THVTemplateGetInfo)(int32_t index, char16_t* buffer, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
