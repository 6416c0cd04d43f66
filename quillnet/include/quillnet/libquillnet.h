/*
 * libquillnet: the C interface of the tunnel library.
 *
 * Texts
 *   Every text passed in is a NUL-terminated UTF-8 text that stays valid only for the call;
 *   the library copies what it keeps. Every non-null text the library returns belongs to the
 *   caller, who releases it with FreeString exactly once.
 *
 * Calls
 *   Setup(base, work, temp, 0, 0)  once per process; null on success, else an error text.
 *                                  Empty folder texts are accepted (the working folder is then
 *                                  the current folder).
 *   SetMemoryLimit(1)              right after Setup.
 *   NewService(config, -1, opts)   checks the configuration (a JSON object) and creates a
 *                                  service: a handle > 0, or -1 with the reason kept for
 *                                  LibquillnetGetLastError. opts->log_callback, when set,
 *                                  receives the service's log lines from any thread, also from
 *                                  inside NewService, ServiceStart and ServiceClose.
 *   ServiceStart(handle)           null when the service runs, else an error text.
 *   ServiceClose(handle)           null on success, else an error text; the handle is invalid
 *                                  afterwards in both cases.
 *
 * This build is the stand-in used for development and tests. It never writes the
 * configuration anywhere (it holds node credentials).
 *
 * Control file (stand-in only)
 *   Before each of Setup, NewService, ServiceStart and ServiceClose the stand-in reads the
 *   file named by the environment variable QUILLNET_CONTROL or, when that is unset or empty,
 *   the file "quillnet-control.json" in its working folder (for Setup: the working folder it
 *   is given). A missing file changes nothing. The file is a JSON object keyed by function
 *   name; each entry may hold "fail" (the error text the call then fails with),
 *   "delay_ms" (how long the call sleeps before doing its work) and "needs_network_admin"
 *   (true: the call fails, as the real library's would, in a thread without the network-admin
 *   capability), for example:
 *     {"ServiceStart": {"delay_ms": 300, "fail": "tun device busy"}}
 *   A Setup made to fail still takes its working folder; a ServiceClose made to fail still
 *   closes the service.
 *   A file that is not such an object is ignored with a line on standard error.
 */
#ifndef QUILLNET_LIBQUILLNET_H
#define QUILLNET_LIBQUILLNET_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QUILLNET_API __attribute__((visibility("default")))
#else
#define QUILLNET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one NUL-terminated UTF-8 log text; the text is valid only during the call. */
typedef void (*QuillnetLogCallback)(const char* text);

/* The options record handed to NewService: 104 bytes, everything but the callback zero. */
typedef struct QuillnetOptions {
    uint8_t reserved_head[16];
    QuillnetLogCallback log_callback;
    uint8_t reserved_tail[80];
} QuillnetOptions;

#ifdef __cplusplus
static_assert(sizeof(QuillnetOptions) == 104, "options record is 104 bytes");
static_assert(offsetof(QuillnetOptions, log_callback) == 16, "log callback at offset 16");
#else
_Static_assert(sizeof(QuillnetOptions) == 104, "options record is 104 bytes");
_Static_assert(offsetof(QuillnetOptions, log_callback) == 16, "log callback at offset 16");
#endif

QUILLNET_API char* Setup(const char* base_folder, const char* working_folder,
                         const char* temporary_folder, int64_t reserved_a, int64_t reserved_b);
QUILLNET_API void SetMemoryLimit(int64_t level);
QUILLNET_API int64_t NewService(const char* configuration, int32_t reserved,
                                const QuillnetOptions* options);
QUILLNET_API char* LibquillnetGetLastError(void);
QUILLNET_API char* ServiceStart(int64_t handle);
QUILLNET_API char* ServiceClose(int64_t handle);
QUILLNET_API void FreeString(char* text);

/* Stand-in only, for tests: texts returned and not yet released, and FreeString calls with
 * a pointer the library never returned (or returned and already took back). */
QUILLNET_API int64_t QuillnetOutstandingTexts(void);
QUILLNET_API int64_t QuillnetForeignFrees(void);

#ifdef __cplusplus
}
#endif

#endif
