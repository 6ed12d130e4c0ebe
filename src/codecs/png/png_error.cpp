// Error and warning reporting. png_error never leaves its caller: it applies
// the error-number handling, calls the client's error function when one is
// set and returns. A message no client function takes goes to the engine
// log; the codec never writes to a stream of the host's.
#include <cstdio>
#include <cstring>

#include "codecs/png/png_internal.h"
#include "diagnostics/logger.h"

namespace zol {
namespace {

// The engine log's line for a message no client function took; "#nnn text"
// messages show their number separately. Never reads past the message's
// terminator.
void defaultMessage(png_const_charp message, const char* kind) {
    Logger& log = engineLog();
    if (message[0] == '#') {
        int offset = 0;
        char number[16];
        for (offset = 0; offset < 15; offset++) {
            number[offset] = message[offset + 1];
            if (message[offset] == ' ' || message[offset + 1] == '\0') break;
        }
        if (offset > 1 && offset < 15 && message[offset] == ' ') {
            number[offset - 1] = '\0';
            log.Printf("libpng %s no. %s: %s", kind, number, message + offset);
        } else {
            log.Printf("libpng %s: %s, offset=%d", kind, message, offset);
        }
    } else {
        log.Printf("libpng %s: %s", kind, message);
    }
}

bool isNonAlpha(int c) { return c < 65 || c > 122 || (c > 90 && c < 97); }

// "NAME: message", with non-letters of the chunk name shown as [hex].
void formatBuffer(png_structp png_ptr, char* buffer, png_const_charp message) {
    static const char digits[] = "0123456789ABCDEF";
    int out = 0;
    for (int i = 0; i < 4; ++i) {
        int c = png_ptr->chunk_name[i];
        if (isNonAlpha(c)) {
            buffer[out++] = '[';
            buffer[out++] = digits[(c & 0xf0) >> 4];
            buffer[out++] = digits[c & 0x0f];
            buffer[out++] = ']';
        } else {
            buffer[out++] = char(c);
        }
    }
    if (message == nullptr) {
        buffer[out] = 0;
    } else {
        buffer[out++] = ':';
        buffer[out++] = ' ';
        std::strncpy(buffer + out, message, 63);
        buffer[out + 63] = 0;
    }
}

}  // namespace

void png_error(png_structp png_ptr, png_const_charp error_message) {
    if (error_message == nullptr) error_message = "";
    if (png_ptr == nullptr) {
        defaultMessage(error_message, "error");
        return;
    }
    png_ptr->error_count++;
    char msg[16];
    if (png_ptr->flags & (PNG_FLAG_STRIP_ERROR_NUMBERS | PNG_FLAG_STRIP_ERROR_TEXT)) {
        if (*error_message == '#') {
            int offset;
            for (offset = 1; offset < 15; offset++)
                if (error_message[offset] == ' ' || error_message[offset] == '\0') break;
            if (png_ptr->flags & PNG_FLAG_STRIP_ERROR_TEXT) {
                int i;
                for (i = 0; i < offset - 1; i++) msg[i] = error_message[i + 1];
                msg[i] = '\0';
                error_message = msg;
            } else {
                error_message += offset;
            }
        } else if (png_ptr->flags & PNG_FLAG_STRIP_ERROR_TEXT) {
            msg[0] = '0';
            msg[1] = '\0';
            error_message = msg;
        }
    }
    if (png_ptr->error_fn != nullptr) {
        png_ptr->error_fn(png_ptr, error_message);
    } else {
        defaultMessage(error_message, "error");
    }
}

void png_warning(png_structp png_ptr, png_const_charp warning_message) {
    if (warning_message == nullptr) warning_message = "";
    int offset = 0;
    if (png_ptr != nullptr && (png_ptr->flags & (PNG_FLAG_STRIP_ERROR_NUMBERS | PNG_FLAG_STRIP_ERROR_TEXT))) {
        if (*warning_message == '#') {
            for (offset = 1; offset < 15; offset++)
                if (warning_message[offset] == ' ' || warning_message[offset] == '\0') break;
        }
    }
    if (png_ptr != nullptr && png_ptr->warning_fn != nullptr)
        png_ptr->warning_fn(png_ptr, warning_message + offset);
    else
        defaultMessage(warning_message + offset, "warning");
}

void png_chunk_error(png_structp png_ptr, png_const_charp error_message) {
    char msg[18 + 64];
    formatBuffer(png_ptr, msg, error_message);
    png_error(png_ptr, msg);
}

void png_chunk_warning(png_structp png_ptr, png_const_charp warning_message) {
    char msg[18 + 64];
    formatBuffer(png_ptr, msg, warning_message);
    png_warning(png_ptr, msg);
}

void png_set_error_fn(png_structp png_ptr, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warning_fn) {
    if (png_ptr == nullptr) return;
    png_ptr->error_ptr = error_ptr;
    png_ptr->error_fn = error_fn;
    png_ptr->warning_fn = warning_fn;
}

png_voidp png_get_error_ptr(png_structp png_ptr) { return png_ptr ? png_ptr->error_ptr : nullptr; }

void png_set_strip_error_numbers(png_structp png_ptr, png_uint_32 strip_mode) {
    if (png_ptr == nullptr) return;
    png_ptr->flags &= ~(PNG_FLAG_STRIP_ERROR_NUMBERS | PNG_FLAG_STRIP_ERROR_TEXT);
    png_ptr->flags |= strip_mode & (PNG_FLAG_STRIP_ERROR_NUMBERS | PNG_FLAG_STRIP_ERROR_TEXT);
}

}  // namespace zol
