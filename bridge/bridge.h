/* The boundary between the host program and the application library: plain C, no Qt
 * types. Qt objects cross as void*. */
#ifndef BRIVANE_BRIDGE_H
#define BRIVANE_BRIDGE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BV_ABI_VERSION 1

#if defined(_WIN32)
#define BV_EXPORT __declspec(dllexport)
#else
#define BV_EXPORT __attribute__((visibility("default")))
#endif

/* Reply bytes handed back by bv_host.send; released with bv_host.free_reply. */
typedef struct bv_reply {
    unsigned char* data;
    size_t size;
} bv_reply;

typedef struct bv_host {
    int abi_version;             /* BV_ABI_VERSION of the host */
    const char* product_version; /* "2.2.7+27" */
    const char* data_dir;        /* absolute, UTF-8 */
    const char* assets_dir;      /* absolute, UTF-8 */
    int argc;                    /* arguments without the program path */
    const char* const* argv;     /* UTF-8; an argument that could not be converted is "" */
    void* main_window;           /* QWidget* of the host's top-level window */
    void* ctx;                   /* passed back to the functions below */
    /* Sends one encoded method call on a named channel; the reply envelope comes back
     * in *reply (empty = not implemented). Main thread only. */
    void (*send)(void* ctx, const char* channel, const unsigned char* msg, size_t size,
                 bv_reply* reply);
    void (*free_reply)(void* ctx, bv_reply* reply);
    /* Destroys the main window (after the current event): the application is destroyed,
     * the notification-area icon removed, and the host leaves its loop with exit code 0. */
    void (*destroy_window)(void* ctx);
} bv_host;

/* Entry points the application library exports. */
typedef int (*bv_abi_version_fn)(void);
typedef void* (*bv_create_fn)(const bv_host* host);
typedef void* (*bv_view_fn)(void* app); /* QWidget*, or NULL when it cannot be made */
/* The user asked to close the main window: non-zero when the application handles it
 * itself, zero to let the host destroy the window. */
typedef int (*bv_close_requested_fn)(void* app);
typedef void (*bv_destroy_fn)(void* app);

#define BV_SYM_ABI_VERSION "bv_abi_version"
#define BV_SYM_CREATE "bv_create"
#define BV_SYM_VIEW "bv_view"
#define BV_SYM_CLOSE_REQUESTED "bv_close_requested"
#define BV_SYM_DESTROY "bv_destroy"

#define BV_CHANNEL_DOWNLOADS "brivstore/downloads"

#ifdef __cplusplus
}
#endif

#endif
