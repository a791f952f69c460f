/* Opens a picture through gdk-pixbuf COUNT times, as an image viewer opens a file, for
 * bench/pixbuf-open.sh: the first open also loads the format's loader, as in a viewer.
 *
 *   pixbuf_open COUNT FILE */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 3 || atoi(argv[1]) < 1) {
        fprintf(stderr, "usage: pixbuf_open COUNT FILE\n");
        return 2;
    }
    const int count = atoi(argv[1]);
    for (int i = 0; i < count; ++i) {
        GError *error = NULL;
        GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(argv[2], &error);
        if (pixbuf == NULL) {
            fprintf(stderr, "pixbuf_open: %s: %s\n", argv[2], error->message);
            g_error_free(error);
            return 1;
        }
        g_object_unref(pixbuf);
    }
    return 0;
}
