#pragma once
/* The specials rewriter library: turns graphics specials (bmp:, wmf:, eps:, psfile=) into
   PostScript, tells the size of an image file and loads an image for display.
   C interface; every other symbol of the library is hidden. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives PostScript text; length -1 means up to the terminating zero. Non-zero on success. */
typedef int (*WynWriteFunction)(const char* text, int length);
/* Receives one message (a zero-terminated line of text). */
typedef void (*WynConsoleFunction)(const char* text);

/* A page image to paint a bitmap into. Rows are stored top-down; 1-bit rows hold the leftmost
   pixel in the high bit with 1 meaning white, 8-bit pixels are greys, 24-bit pixels are red,
   green, blue bytes. The image is painted with its top-left corner at (x, y). */
typedef struct WynRaster {
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t bytesPerRow;
    uint8_t* pixels;
    int32_t x;
    int32_t y;
} WynRaster;

/* One special to handle. */
typedef struct WynSpecialRequest {
    uint32_t size;           /* sizeof(WynSpecialRequest) */
    const char* special;     /* the special's text */
    WynRaster* raster;       /* image to paint a bitmap into, or NULL */
    WynWriteFunction write;  /* where PostScript goes, or NULL */
    int32_t resolution;      /* output resolution in dots per inch */
    int32_t unused;
    int32_t magnification;   /* the document's magnification in thousandths */
} WynSpecialRequest;

/* 1 when the special was recognised and handled, 0 otherwise. */
int DoWYNSpecial(const WynSpecialRequest* request);
/* Sets the function all messages go to; returns it. */
WynConsoleFunction SetConsole(WynConsoleFunction console);
/* Sets insertion mode (the previewer's streaming of a page); returns the flag. */
unsigned char SetInsertionMode(unsigned char flag);
/* 1 and the image's width and height in pixels (size[0], size[1]), or 0. */
int GetInfo(const char* path, int32_t* size);
/* The image as a packed device-independent bitmap (a 40-byte info header, the palette, the
   rows bottom-up, each padded to 4 bytes) in memory the caller frees with free(); NULL on
   any failure. */
void* GetBitmap(const char* path);

#ifdef __cplusplus
}
#endif
