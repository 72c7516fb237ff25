/*
 * ecgplug: reads, decodes and edits one compressed 12-lead ECG record held in a
 * host's memory. This header is the whole contract between a host and the library.
 *
 * The host owns a RecordContext block laid out as below, the record bytes inside it
 * (with room for 255 more bytes: the variable text rewrite grows the record) and a
 * WaveBlock of at least ECGPLUG_WAVEBLOCK_SIZE bytes. Offsets are unaligned: access
 * the fields with memcpy.
 *
 *   offset  32-bit build                 64-bit build
 *   0       host's own (162 bytes)        host's own (162 bytes)
 *   162     waveBlock, 4-byte pointer     waveBlock, 8-byte pointer (162..169)
 *   166     host's own (4 bytes)          upper half of waveBlock
 *   170     recordLength, int32           recordLength, int32
 *   174     host's own (4 bytes)          host's own (4 bytes)
 *   178     record bytes                  record bytes
 *
 * Answers. Both functions answer a signed 32-bit number: a byte count, a size or
 * 1; 0 is the only failure signal. A null buffer asks for an item's size. Nothing
 * is written beyond bufferSize bytes of the buffer; a negative bufferSize counts
 * as 0. A null ctx answers 0. Only the low 16 bits of `item` count. docs/items.md
 * lists every item: its layouts, value form, size and unit.
 *
 * Calls that move record bytes in place:
 *  - Every call, whatever its item, removes a leading 128-byte "HDR" prefix
 *    before it answers: the record moves down by 128 bytes, its last 128 bytes
 *    keep their old contents, recordLength keeps its value. Later calls see and
 *    answer for the moved record. Without memory for the move a message box
 *    (on Linux standard error) says "not enough memory" and the record stays.
 *  - Write item 3602 rewrites the variable text field 255 bytes wide, moves
 *    everything behind it up by 255 minus the old length, and raises
 *    recordLength, totalLength and sectionLength by as much. The library cannot
 *    check the room behind the record: leave ECGPLUG_RECORD_GROWTH (255) bytes.
 *  - Other writes store in place and leave the checksum as it was; ask write
 *    item 5001 after editing.
 *
 * Threads. The library keeps no state between calls and takes no locks. Calls
 * on different RecordContexts (and WaveBlocks) may run on different threads at
 * the same time; calls on the same RecordContext must never overlap.
 *
 * Item 3836 (either export) decodes the waveforms into the block that the
 * context's waveBlock points to, never into `buffer`. With a null buffer it is
 * a size query that decodes nothing and answers ECGPLUG_WAVEBLOCK_SIZE;
 * otherwise bufferSize must reach ECGPLUG_WAVEBLOCK_SIZE. It answers
 * ECGPLUG_WAVEBLOCK_SIZE after a decode, and 0 (the WaveBlock untouched) when
 * the waveform section does not decode. Items 3700-3711 (one rhythm lead),
 * 3720 (all reference beats) and 3730-3741 (one reference beat) copy out of
 * that block; they do not decode.
 *
 * Units and lead order. Samples are signed 16-bit in host order, 500 per second.
 * Item 3722 answers the record's scale, 1.25: microvolts per unit of the rhythm;
 * the reference beats are at half that scale, 2.5 microvolts per unit. Lead
 * order of every decoded area: I, II, V1 to V6, III, aVR, aVL, aVF.
 *
 * Texts are the record's bytes as stored, in the host's code page; no
 * conversion is made. Text items answer their allowance, not the text's length
 * (item 3470 answers 41 for an empty text). The variable text: item 3601 answers
 * its length plus one, the size that holds it whole with its terminator; read
 * item 3602 answers the length itself for a null buffer and strips leading and
 * trailing spaces, so ask 3601 for the buffer size. Write item 3602 takes up to
 * 255 bytes as they are and always answers 0.
 */
#ifndef ECGPLUG_H
#define ECGPLUG_H

#include <stdint.h>

#if defined(_WIN32)
#define ECGPLUG_CALL __cdecl
#else
#define ECGPLUG_CALL
#endif

#if defined(ECGPLUG_BUILDING_LIBRARY) && !defined(_WIN32)
#define ECGPLUG_API __attribute__((visibility("default")))
#else
#define ECGPLUG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's structure; only the three fields at the offsets below are used. */
typedef struct RecordContext RecordContext;

#define ECGPLUG_CTX_WAVEBLOCK_OFFSET 162
#define ECGPLUG_CTX_RECORD_LENGTH_OFFSET 170
#define ECGPLUG_CTX_RECORD_OFFSET 178
/* Room the host must leave behind the record for the variable text rewrite. */
#define ECGPLUG_RECORD_GROWTH 255

/* Items answered by both exports. */
#define ECGPLUG_ITEM_VALIDITY 5000     /* 1 when the record has a known layout */
#define ECGPLUG_ITEM_DECODE 3836       /* decode the waveforms into the WaveBlock */
/* Write items with a special role. */
#define ECGPLUG_ITEM_CHECKSUM 5001     /* recompute the record checksum */
#define ECGPLUG_ITEM_VARIABLE_TEXT 3602 /* rewrite the variable text field */
/* Read item: the variable text's length plus one (the buffer that holds it). */
#define ECGPLUG_ITEM_VARIABLE_TEXT_SIZE 3601

/* WaveBlock: a directory of 13 entries {int32 byteLength; int32 offset}, the
 * reference beats (12 leads x 600 int16, lead-major) and the rhythm (12 leads x
 * 5000 int16, lead after lead). Lead order: I, II, the six chest leads in stream
 * order, III, aVR, aVL, aVF. A decode writes ECGPLUG_WAVEBLOCK_USED bytes. */
#define ECGPLUG_WAVEBLOCK_SIZE 302505
#define ECGPLUG_WAVEBLOCK_USED 134504
#define ECGPLUG_WAVE_DIRECTORY_ENTRIES 13
#define ECGPLUG_WAVE_REFERENCE_OFFSET 104
#define ECGPLUG_WAVE_REFERENCE_BYTES 14400
#define ECGPLUG_WAVE_RHYTHM_OFFSET 14504
#define ECGPLUG_WAVE_LEADS 12
#define ECGPLUG_WAVE_RHYTHM_SAMPLES 5000
#define ECGPLUG_WAVE_REFERENCE_SAMPLES 600
#define ECGPLUG_WAVE_SAMPLE_RATE 500

/* item: low 16 bits are the item code; index: element selector of some read
 * items; buffer: destination (get) or source (set), null for a size query;
 * bufferSize: bytes available at buffer. */
ECGPLUG_API int32_t ECGPLUG_CALL efGetData(RecordContext* ctx, uint32_t item, int32_t index,
                                           void* buffer, int32_t bufferSize);
ECGPLUG_API int32_t ECGPLUG_CALL efSetData(RecordContext* ctx, uint32_t item, int32_t index,
                                           void* buffer, int32_t bufferSize);

/* For hosts that look the exports up at run time (GetProcAddress, dlsym). */
typedef int32_t(ECGPLUG_CALL* efDataFunction)(RecordContext* ctx, uint32_t item, int32_t index,
                                              void* buffer, int32_t bufferSize);

#ifdef __cplusplus
}
#endif

#endif /* ECGPLUG_H */
