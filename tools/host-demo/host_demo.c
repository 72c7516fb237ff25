/* A minimal host: loads one record file into a RecordContext, asks whether it is
 * valid and prints a few of its fields. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ecgplug.h"

/* Returns a zeroed block with the file's bytes at the record offset and their count in the length
   field, or NULL with the file closed and nothing left allocated. The caller frees the block. */
static unsigned char* loadContext(const char* path, int32_t* length) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) != 0) { fclose(file); return NULL; }
    long size = ftell(file);
    /* The limit is 65535 below the largest int32_t, so the size fits the 32-bit length field. */
    if (size < 0 || size > 0x7FFF0000L || fseek(file, 0, SEEK_SET) != 0) { fclose(file); return NULL; }
    unsigned char* ctx = calloc(1, ECGPLUG_CTX_RECORD_OFFSET + (size_t)size + ECGPLUG_RECORD_GROWTH);
    if (ctx == NULL || fread(ctx + ECGPLUG_CTX_RECORD_OFFSET, 1, (size_t)size, file) != (size_t)size) {
        free(ctx);
        fclose(file);
        return NULL;
    }
    fclose(file);
    *length = (int32_t)size;
    /* memcpy stores the number without assuming that the field is aligned within the byte block. */
    memcpy(ctx + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, length, sizeof *length);
    return ctx;
}

static void printText(RecordContext* ctx, const char* label, uint32_t item) {
    char text[64] = "";
    if (efGetData(ctx, item, 0, text, (int32_t)sizeof text) > 0) printf("%-16s %s\n", label, text);
    else printf("%-16s (none)\n", label);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s RECORD\n", argv[0]);
        return 2;
    }
    int32_t length = 0;
    unsigned char* memory = loadContext(argv[1], &length);
    if (memory == NULL) {
        fprintf(stderr, "error: cannot read %s\n", argv[1]);
        return 1;
    }
    RecordContext* ctx = (RecordContext*)memory;
    /* Asked before the other items, because this call also removes an "HDR" prefix. The length
       printed below is still the file's, as loadContext counted it. */
    int32_t valid = efGetData(ctx, ECGPLUG_ITEM_VALIDITY, 0, NULL, 0);
    printf("%-16s %s\n", "file", argv[1]);
    printf("%-16s %d bytes\n", "record length", length);
    printf("%-16s %s\n", "valid record", valid ? "yes" : "no");
    if (!valid) {
        free(memory);
        return 1;
    }
    printText(ctx, "id (3001)", 3001);
    printText(ctx, "name (3470)", 3470);
    printText(ctx, "text (3002)", 3002);
    unsigned char date[8];
    /* Unless the answer is the full 8 bytes, the date line is left out. */
    if (efGetData(ctx, 3009, 0, date, sizeof date) == 8) {
        /* The year is stored low byte first: bytes 228 and 7 give 228 + 7 * 256 = 2020. */
        unsigned year = (unsigned)(date[0] | date[1] << 8);
        printf("%-16s %u, bytes %u %u %u %u\n", "date (3009)", year, date[2], date[3], date[4], date[5]);
    }
    char variable[256] = "";
    if (efGetData(ctx, 3602, 0, variable, (int32_t)sizeof variable) > 0) printf("%-16s %s\n", "variable text", variable);
    /* ctx points into the same block, so this one call releases the context and the record. */
    free(memory);
    return 0;
}
