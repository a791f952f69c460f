/* libpixbufloader-qpx.so: QPX pictures and QPL libraries for gdk-pixbuf, so that every GTK
 * image viewer, file dialog and thumbnailer opens them.
 *
 * A picture opens as `qpx render FILE --rgb` draws it, and a library as its first picture
 * (`qpx render FILE NAME --rgb` of its first entry): the whole screen of the mode the picture
 * records, on the mode's own colours with the picture's palette block loaded. The pixels are
 * libqpx's (qpx.h), the same code on an emulated adapter of its own.
 *
 * A library opens as one still picture, not as an animation of its pages: gdk-pixbuf's
 * animations are frames shown one after another on a timer, and viewers play them as such,
 * with no way to stay on a page or to go back one, while file dialogs and thumbnailers take
 * the first frame anyway. A library's pages are turned in `qpx view`, which the desktop
 * offers for both types.
 *
 * gdk-pixbuf feeds the module the file's bytes in pieces (a GdkPixbufLoader, and
 * gdk_pixbuf_new_from_file through one); they are kept until the last, as libqpx decodes from
 * the whole file. */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmodule.h>
#include <qpx.h>
#include <string.h>

typedef struct QpxLoad {
    GdkPixbufModuleSizeFunc sizeFunc;
    GdkPixbufModulePreparedFunc preparedFunc;
    GdkPixbufModuleUpdatedFunc updatedFunc;
    gpointer userData;
    GByteArray *bytes; /* the file so far; owned */
} QpxLoad;

static gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc,
                          GdkPixbufModulePreparedFunc preparedFunc,
                          GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData,
                          GError **error) {
    (void)error;
    QpxLoad *load = g_new0(QpxLoad, 1);
    load->sizeFunc = sizeFunc;
    load->preparedFunc = preparedFunc;
    load->updatedFunc = updatedFunc;
    load->userData = userData;
    load->bytes = g_byte_array_new();
    return load;
}

static gboolean LoadIncrement(gpointer context, const guchar *buffer, guint sizeBytes,
                              GError **error) {
    QpxLoad *load = context;
    /* libqpx refuses a file larger than this, so the bytes need not be kept past it. */
    if (load->bytes->len + (guint64)sizeBytes > QPX_MAX_FILE_BYTES) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "larger than %u MB: not a QPX picture or QPL library",
                    QPX_MAX_FILE_BYTES >> 20);
        return FALSE;
    }
    g_byte_array_append(load->bytes, buffer, sizeBytes);
    return TRUE;
}

static GdkPixbufError PixbufErrorOf(qpx_status status) {
    switch (status) {
    case QPX_ERROR_MEMORY:
        return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case QPX_ERROR_NOT_QPX:
    case QPX_ERROR_DAMAGED:
    case QPX_ERROR_NO_PICTURE:
        return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    default:
        return GDK_PIXBUF_ERROR_FAILED;
    }
}

static void FreeImage(guchar *pixels, gpointer image) {
    (void)pixels;
    qpx_image_free(image);
}

/* A pixbuf of the image's own rows of red, green and blue (the screen has no transparency),
 * which then owns the image. */
static GdkPixbuf *PixbufOf(qpx_image *image, GError **error) {
    GdkPixbuf *pixbuf =
        gdk_pixbuf_new_from_data(image->pixels, GDK_COLORSPACE_RGB, FALSE, 8, image->width,
                                 image->height, (int)image->stride, FreeImage, image);
    if (pixbuf == NULL) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    "no memory for a picture of %d x %d", image->width, image->height);
        qpx_image_free(image);
    }
    return pixbuf;
}

static gboolean Fail(const qpx_error *qpxError, GError **error) {
    g_set_error(error, GDK_PIXBUF_ERROR, PixbufErrorOf(qpxError->code), "QPX: %s",
                qpxError->message);
    return FALSE;
}

/* The picture the file opens as: a picture file's one, a library's first. */
static gboolean DecodeAndHandOver(const QpxLoad *load, GError **error) {
    qpx_file *file = NULL;
    qpx_error qpxError;
    if (qpx_open_memory(load->bytes->data, load->bytes->len, &file, &qpxError) != QPX_OK)
        return Fail(&qpxError, error);
    if (qpx_picture_count(file) == 0) {
        qpx_close(file);
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "QPX: the library holds no picture");
        return FALSE;
    }
    qpx_decode_options options;
    qpx_decode_options_init(&options);
    options.format = QPX_FORMAT_RGB;
    options.area = QPX_AREA_SCREEN;
    qpx_image *image = NULL;
    const qpx_status status = qpx_decode(file, 0, &options, &image, &qpxError);
    qpx_close(file);
    if (status != QPX_OK)
        return Fail(&qpxError, error);

    /* The size is said first; a caller that asks for none (gdk_pixbuf_get_file_info) wants
     * no pixels. A size other than the picture's is gdk-pixbuf's to scale to. */
    int width = image->width, height = image->height;
    if (load->sizeFunc != NULL) {
        load->sizeFunc(&width, &height, load->userData);
        if (width == 0 || height == 0) {
            qpx_image_free(image);
            return TRUE;
        }
    }
    GdkPixbuf *pixbuf = PixbufOf(image, error);
    if (pixbuf == NULL)
        return FALSE;
    if (load->preparedFunc != NULL)
        load->preparedFunc(pixbuf, NULL, load->userData);
    if (load->updatedFunc != NULL)
        load->updatedFunc(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                          load->userData);
    g_object_unref(pixbuf);
    return TRUE;
}

static gboolean StopLoad(gpointer context, GError **error) {
    QpxLoad *load = context;
    const gboolean done = DecodeAndHandOver(load, error);
    g_byte_array_unref(load->bytes);
    g_free(load);
    return done;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info);

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module) {
    module->begin_load = BeginLoad;
    module->load_increment = LoadIncrement;
    module->stop_load = StopLoad;
}

/* How gdk-pixbuf knows a picture by its first bytes when it cannot ask the shared MIME
 * database (which knows them by packaging/desktop/orlave-qpx.xml, and which gdk-pixbuf asks first
 * where it is built with GIO): the mark QPX, then byte 5, the last parcel's number, 0 to 9.
 * The rest of that rule (the rectangle's coordinates below 1024) needs masks of bits, which
 * these patterns do not have. A library has no mark and is known by its name alone. */
static GdkPixbufModulePattern signature[] = {
    {"QPXxxz", "   xxz", 100},
    {"QPXxx\x01", "   xx ", 100},
    {"QPXxx\x02", "   xx ", 100},
    {"QPXxx\x03", "   xx ", 100},
    {"QPXxx\x04", "   xx ", 100},
    {"QPXxx\x05", "   xx ", 100},
    {"QPXxx\x06", "   xx ", 100},
    {"QPXxx\x07", "   xx ", 100},
    {"QPXxx\x08", "   xx ", 100},
    {"QPXxx\x09", "   xx ", 100},
    {NULL, NULL, 0},
};
static gchar *mimeTypes[] = {"image/x-qpx", "application/x-qpl", NULL};
static gchar *extensions[] = {"qpx", "qpl", NULL};

G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info) {
    info->name = "qpx";
    info->signature = signature;
    info->description = "QPX picture or QPL picture library";
    info->mime_types = mimeTypes;
    info->extensions = extensions;
    /* libqpx keeps no global state: separate loads may run on separate threads. */
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
}
