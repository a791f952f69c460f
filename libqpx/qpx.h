/* libqpx: QPX pictures and QPL picture libraries for other programs.
 *
 * A QPX file holds one picture made for a CGA, Hercules, EGA or VGA screen mode; a QPL file
 * is a library of up to 50 named pictures. libqpx opens either kind, from a path or from
 * bytes in memory, tells which it is by its content, lists a library's pictures and decodes
 * one of them. A decode draws the picture through the picture library onto an emulated
 * video adapter of its own and takes the screen from it, exactly as `qpx render` does: the
 * same pixels, in the mode the picture records (or another), on the mode's own colours, the
 * catalogue's greys or colours given, with the picture's own palette block loaded on top
 * unless asked not to.
 *
 * Threads: the library keeps no global state. A qpx_file may be used from several threads
 * at once (every call takes it as const, and each decode makes its own adapter); separate
 * files are independent. Nothing is ever written to standard output or standard error.
 *
 * Errors: every call that can fail gives back a qpx_status, QPX_OK on success. When the
 * caller passes a qpx_error, a failure also fills it with the code and a message in one
 * line (UTF-8 where it names a file by its bytes); pass NULL to ignore the message.
 *
 * Untrusted input: a file may say anything. It is read whole, at most QPX_MAX_FILE_BYTES,
 * and every read of it stays inside the bytes read; a damaged picture gives an error, never
 * a read or write outside a buffer.
 *
 * Example (a library's first picture as RGBA):
 *
 *     qpx_file *file;
 *     qpx_error error;
 *     if (qpx_open_path("ORLAVE.QPL", &file, &error) != QPX_OK) {
 *         fprintf(stderr, "%s\n", error.message);
 *         return 1;
 *     }
 *     qpx_decode_options options;
 *     qpx_decode_options_init(&options);
 *     options.format = QPX_FORMAT_RGBA;
 *     qpx_image *image;
 *     if (qpx_decode(file, 0, &options, &image, &error) == QPX_OK) {
 *         ... image->width, image->height, image->pixels ...
 *         qpx_image_free(image);
 *     }
 *     qpx_close(file);
 */
#ifndef QPX_H
#define QPX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QPX_API __attribute__((visibility("default")))
#else
#define QPX_API
#endif

/* ---- version ---------------------------------------------------------------------------- */

/* The version of this header. The major number changes when the interface changes in a way
 * that breaks programs built against an earlier one (the shared library's soname is
 * libqpx.so.MAJOR); the minor number when something is added. */
#define QPX_VERSION_MAJOR 0
#define QPX_VERSION_MINOR 1
#define QPX_VERSION_PATCH 0
#define QPX_VERSION ((QPX_VERSION_MAJOR << 16) | (QPX_VERSION_MINOR << 8) | QPX_VERSION_PATCH)

/* The version of the library the program runs with, as QPX_VERSION makes it: a program can
 * compare it with the header's. */
QPX_API unsigned qpx_version(void);
/* The same as text, "MAJOR.MINOR.PATCH"; a static string. */
QPX_API const char *qpx_version_string(void);

/* ---- errors ----------------------------------------------------------------------------- */

typedef enum qpx_status {
    QPX_OK = 0,
    QPX_ERROR_ARGUMENT = 1,   /* a NULL pointer, or an option out of its range */
    QPX_ERROR_READ = 2,       /* the file could not be read: missing, a folder, not a
                                 regular file, unreadable, or larger than QPX_MAX_FILE_BYTES */
    QPX_ERROR_NOT_QPX = 3,    /* neither a picture nor a library, by its content */
    QPX_ERROR_NO_PICTURE = 4, /* no picture of that index or name, or an entry that no lookup
                                 by name reaches (misspelt, or shadowed by an earlier one) */
    QPX_ERROR_DAMAGED = 5,    /* the picture library refused the picture: a header, palette
                                 block or parcel could not be read in full, or it breaks the
                                 format */
    QPX_ERROR_NOT_DRAWN = 6,  /* drawn in mode 3 (Hercules graphics), where the picture
                                 library draws nothing; or the rectangle asked for lies
                                 outside the screen */
    QPX_ERROR_MEMORY = 7      /* memory ran out */
} qpx_status;

#define QPX_ERROR_MESSAGE_BYTES 512

typedef struct qpx_error {
    qpx_status code;
    /* One line without a final newline, NUL-terminated; cut short to fit. */
    char message[QPX_ERROR_MESSAGE_BYTES];
} qpx_error;

/* A short fixed description of a status ("the file is damaged", ...); a static string. */
QPX_API const char *qpx_status_text(qpx_status status);

/* ---- opening ---------------------------------------------------------------------------- */

/* Files larger than this are refused: no picture or library comes near it. */
#define QPX_MAX_FILE_BYTES (64u << 20)

/* An open picture or library: its bytes, read once, and what its content says it is. */
typedef struct qpx_file qpx_file;

/* Opens the file at `path` (any name: the content tells the kind). Only a regular file is
 * read; a FIFO or device is refused without waiting on it. On success *file is the new
 * handle, to be closed with qpx_close; on failure *file is NULL. */
QPX_API qpx_status qpx_open_path(const char *path, qpx_file **file, qpx_error *error);
/* The same for `size` bytes in memory, which are copied: the caller's buffer may go as soon
 * as the call returns. */
QPX_API qpx_status qpx_open_memory(const void *bytes, size_t size, qpx_file **file,
                                   qpx_error *error);
/* Closes a handle; NULL is allowed. Images decoded from it stay valid. */
QPX_API void qpx_close(qpx_file *file);

/* ---- what the file is ------------------------------------------------------------------- */

typedef enum qpx_kind {
    QPX_KIND_PICTURE = 1, /* a QPX picture file: one picture, index 0 */
    QPX_KIND_LIBRARY = 2  /* a QPL library: its directory's entries */
} qpx_kind;

QPX_API qpx_kind qpx_file_kind(const qpx_file *file);
/* How the kind was told, as `qpx info` says it ("it has the mark QPX", ...); valid while
 * the file is open. */
QPX_API const char *qpx_file_kind_reason(const qpx_file *file);
/* 0 when the kind is certain (a picture's mark QPX), 1 when it is a guess from a header or
 * directory that makes sense (a library has no mark). */
QPX_API int qpx_file_kind_is_guess(const qpx_file *file);
/* The pictures: 1 for a picture file; for a library its directory's entries in use, in
 * directory order (at most 50), including any that cannot be decoded. */
QPX_API int qpx_picture_count(const qpx_file *file);

/* ---- pictures --------------------------------------------------------------------------- */

typedef struct qpx_picture_info {
    char name[9];      /* a library entry's name without its filling blanks,
                          NUL-terminated (code page 437 bytes); "" for a picture file */
    uint32_t offset;   /* where the picture starts in the library; 0 in a picture file */
    int recorded_mode; /* the screen mode the picture records, 0 when none */
    int mode;          /* the mode a decode uses by default: recorded_mode, else 12 */
    int left, top;     /* the picture's rectangle at its home position, inclusive */
    int right, bottom;
    int width, height; /* right - left + 1, bottom - top + 1 */
    int packed_pixels; /* 1: rows of 4-bit pixels */
    int has_palette;   /* 1: the picture has a palette block */
} qpx_picture_info;

/* Fills `info` for picture `index` (0 .. qpx_picture_count - 1). For a library entry that
 * cannot be decoded (QPX_ERROR_NO_PICTURE or QPX_ERROR_DAMAGED) `name` and `offset` are
 * still filled and the rest is 0. */
QPX_API qpx_status qpx_picture_info_of(const qpx_file *file, int index, qpx_picture_info *info,
                                       qpx_error *error);
/* The index of the library's picture that a lookup by `name` finds, as the picture library
 * looks names up (the first entry, case-blind for a-z, of the first 8 characters);
 * QPX_ERROR_NO_PICTURE when none. A picture file has no names: always NO_PICTURE. */
QPX_API qpx_status qpx_find_picture(const qpx_file *file, const char *name, int *index,
                                    qpx_error *error);

/* ---- decoding --------------------------------------------------------------------------- */

typedef enum qpx_format {
    QPX_FORMAT_INDEXED = 0, /* a byte per pixel, the raw pixel value; colours in `palette` */
    QPX_FORMAT_RGBA = 1,    /* 4 bytes per pixel: red, green, blue, 255 */
    QPX_FORMAT_RGB = 2      /* 3 bytes per pixel: red, green, blue, as qpx render --rgb */
} qpx_format;

typedef enum qpx_palette_choice {
    QPX_PALETTE_DEFAULT = 0, /* the mode's own colours (qpx --palette default) */
    QPX_PALETTE_GREY = 1,    /* the catalogue's 16 greys (qpx --palette grey) */
    QPX_PALETTE_GIVEN = 2    /* `colours`, as a palette file of qpx --palette FILE */
} qpx_palette_choice;

typedef enum qpx_area {
    QPX_AREA_PICTURE = 0, /* the picture's rectangle, cut to the screen */
    QPX_AREA_SCREEN = 1   /* the whole screen of the mode, as qpx render writes it */
} qpx_area;

/* The choices are ints, so that any value a caller sets is one that can be refused. */
typedef struct qpx_decode_options {
    int mode;    /* 0: the mode the picture records (else 12); or 1 2 3 7 8 9 12 13 */
    int format;  /* a qpx_format */
    int area;    /* a qpx_area */
    int palette; /* a qpx_palette_choice */
    /* With QPX_PALETTE_GIVEN: `colour_count` colours (1 to 256), 3 bytes each, red, green,
     * blue from 0 to 255, for raw values 0, 1, ...; each is taken to the nearest of the
     * adapter's 64 levels. Borrowed for the call. */
    const uint8_t *colours;
    int colour_count;
    /* 1: the picture's palette block is not loaded (qpx --no-palette); 0, the default: it is,
     * on top of the colours chosen above. */
    int no_picture_palette;
} qpx_decode_options;

/* The defaults: mode 0, indexed, the picture's rectangle, the mode's own colours, the
 * picture's palette block loaded. */
QPX_API void qpx_decode_options_init(qpx_decode_options *options);

typedef struct qpx_image {
    int width, height;
    int left, top;    /* where the image's first pixel lies on the screen */
    int screen_width; /* the mode's screen (the image is all of it with QPX_AREA_SCREEN) */
    int screen_height;
    int mode;        /* the screen mode it was drawn in */
    int format;      /* the qpx_format asked for */
    size_t stride;   /* bytes from one row to the next: width times 1, 3 or 4 */
    uint8_t *pixels; /* height rows, top to bottom; owned by the image */
    /* The colour the screen shows for each raw value, red, green, blue, alpha (255), for
     * `palette_size` values (2, 4, 16 or 256): an indexed PNG of qpx render holds these. */
    int palette_size;
    uint8_t palette[256 * 4];
    void *reserved; /* the library's own, for qpx_image_free: leave it as it is */
} qpx_image;

/* Decodes picture `index` of the file (`options` NULL: the defaults) into a new image, to be
 * freed with qpx_image_free; on failure *image is NULL. */
QPX_API qpx_status qpx_decode(const qpx_file *file, int index, const qpx_decode_options *options,
                              qpx_image **image, qpx_error *error);
/* NULL is allowed. */
QPX_API void qpx_image_free(qpx_image *image);

#ifdef __cplusplus
}
#endif

#endif /* QPX_H */
